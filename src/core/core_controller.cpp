/*
 * Gives the rest of the program typed calls to the core: each request goes to the CoreService, and
 * text replies are turned into models here. Start-up has an order: init() first puts the geo
 * databases into the home folder and then initializes the core, so a failed copy stops it before
 * the core is asked. Many methods merely forward, while others settle what an empty or unusable
 * reply means, which differs from call to call: a default value, nullopt, a delay of -1 or an
 * exception. Access to the shared controller goes through coreController().
 */
#include "core/core_controller.h"

#include "common/app_path.h"
#include "common/background_task.h"
#include "common/common_print.h"
#include "common/errors.h"
#include "common/file_ext.h"
#include "common/json_ext.h"
#include "core/core_service.h"
#include "core/proxy_groups_task.h"
#include "models/enums.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace marigold {

namespace {

// Expects non-empty text: the callers below deal with an empty reply first, since empty text is
// not valid JSON.
template<typename T>
T decodeObject(const QString &text)
{
    return fromJson<T>(parseJson(text));
}

std::unique_ptr<QIODevice> openGeoAsset(const QString &name)
{
    // The ":/" prefix names a Qt resource built into the program. The device is returned unopened;
    // initGeo opens it and reports a failure.
    return std::make_unique<QFile>(QStringLiteral(":/assets/data/") + name);
}

} // namespace

// Each name serves twice in initGeo: as the asset to read and as the file to write in the home
// folder.
const QStringList &CoreController::geoFileNames()
{
    static const QStringList names{QStringLiteral("GEOIP.metadb"), QStringLiteral("GEOIP.dat"),
                                   QStringLiteral("GEOSITE.dat"), QStringLiteral("ASN.mmdb")};
    return names;
}

// Geo files come from the built-in resources unless _geoSource is given another opener; initGeo
// goes through that member and does not call openGeoAsset directly.
CoreController::CoreController(CoreService &service) : _interface(service), _geoSource(openGeoAsset) {}

QCoro::Task<void> CoreController::initGeo()
{
    const QString home = appPath().homeDirPath();
    try {
        // On a worker: real geo databases run to tens of megabytes. The closure is
        // a named local: g++ 12 mishandles temporaries inside a co_await expression.
        // Each copy is written whole or not at all, so a file that exists is
        // complete and one cut short is copied again on the next start.
        auto copyMissing = [home, open = _geoSource] {
            // Comes before the copies because they need the folder; mkpath also succeeds when it
            // already exists.
            if (!QDir().mkpath(home))
                throw FileError(QStringLiteral("Cannot create folder ") + home);
            for (const QString &name : geoFileNames()) {
                const QString target = QDir(home).filePath(name);
                // Presence is the whole test, so a file already there stays as it is even when its
                // contents differ from the bundled one.
                if (QFileInfo::exists(target))
                    continue;
                const std::unique_ptr<QIODevice> source = open(name);
                if (!source->open(QIODevice::ReadOnly))
                    throw FileError(QStringLiteral("Cannot read ") + name + QStringLiteral(": ") + source->errorString());
                copyAtomically(*source, name, target);
            }
            return true;
        };
        // The closure holds its own copies of the home path and the opener and does not capture
        // this, so the worker reads no controller members. Its true result is not used; what
        // matters is whether it throws.
        co_await runInBackground(std::move(copyMissing));
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("Failed to initialize geo data: %1").arg(QString::fromUtf8(e.what())),
                          LogLevel::error);
        // Logging does not settle the failure: the same exception goes on to the caller, which
        // keeps init() from starting the core without its geo files.
        throw;
    }
}

QCoro::Task<bool> CoreController::init(int version)
{
    // Must finish before the core is initialized, because the home folder passed below is where
    // the geo files were just placed.
    co_await initGeo();
    const InitParams params{appPath().homeDirPath(), version};
    co_return co_await _interface.init(params);
}

QCoro::Task<bool> CoreController::isInit()
{
    co_return co_await _interface.isInit();
}

QCoro::Task<QString> CoreController::preload()
{
    co_return co_await _interface.preload();
}

QCoro::Task<void> CoreController::shutdown(bool wait)
{
    co_await _interface.shutdown(wait);
}

QCoro::Task<void> CoreController::destroy()
{
    co_await _interface.destroy();
}

bool CoreController::isCompleted() const
{
    return _interface.completer().isCompleted();
}

QCoro::Task<void> CoreController::requestGc()
{
    co_await _interface.forceGc();
}

QCoro::Task<QString> CoreController::validateConfig(QString path)
{
    co_return co_await _interface.validateConfig(std::move(path));
}

QCoro::Task<QString> CoreController::updateConfig(UpdateParams params)
{
    co_return co_await _interface.updateConfig(std::move(params));
}

QCoro::Task<QString> CoreController::setupConfig(SetupParams params, std::function<QCoro::Task<void>()> callback)
{
    const QString message = co_await _interface.setupConfig(std::move(params));
    // An empty message means success, so the callback is skipped when the core reports a problem.
    // It is awaited before the message is returned, so the caller resumes after its work is done,
    // and an exception from it reaches the caller in place of the message.
    if (message.isEmpty() && callback)
        co_await callback();
    co_return message;
}

// Returns an object that has a "rules" key in every case; a failed reply throws CoreReplyError
// instead.
QCoro::Task<Json> CoreController::getConfig(qint64 profileId)
{
    Result<Json> result = co_await _interface.getConfig(appPath().getProfilePath(profileId));
    if (!result.isSuccess())
        throw CoreReplyError(result.message);
    // A successful reply without data, or with data that is not an object, counts as an empty
    // configuration and ends up as {"rules": null}.
    Json config = Json::object();
    if (result.data && result.data->is_object())
        config = std::move(*result.data);
    // The core names the rule list "rule"; everything after it reads "rules".
    auto rule = config.find("rule");
    // The value is moved out before the erase, which invalidates the iterator. {"mode": "x",
    // "rule": ["A"]} becomes {"mode": "x", "rules": ["A"]}, and a "rules" entry already present is
    // overwritten.
    Json rules = rule == config.end() ? Json(nullptr) : std::move(*rule);
    config.erase("rule");
    config["rules"] = std::move(rules);
    co_return config;
}

// The arguments are taken by value so that they live in the coroutine's own frame: they are still
// needed after the wait for the proxies, when references to a caller's temporaries could dangle.
QCoro::Task<QList<Group>> CoreController::getProxiesGroups(QString defaultTestUrl, DelayMap delayMap,
                                                           OrderedMap<QString> selectedMap, ProxiesSortType sortType)
{
    ComputeGroupsState state;
    state.proxiesData = co_await _interface.getProxies();
    state.sortType = sortType;
    state.delayMap = std::move(delayMap);
    state.selectedMap = std::move(selectedMap);
    state.defaultTestUrl = std::move(defaultTestUrl);
    co_return co_await toGroupsTask(std::move(state));
}

QCoro::Task<QString> CoreController::changeProxy(ChangeProxyParams params)
{
    co_return co_await _interface.changeProxy(std::move(params));
}

QCoro::Task<Traffic> CoreController::getTraffic(bool onlyStatisticsProxy)
{
    const QString text = co_await _interface.getTraffic(onlyStatisticsProxy);
    // An empty reply reads as default traffic, so the caller gets a value and not a parse error.
    // Text that is not empty has to decode.
    if (text.isEmpty())
        co_return Traffic{};
    co_return decodeObject<Traffic>(text);
}

QCoro::Task<Traffic> CoreController::getTotalTraffic(bool onlyStatisticsProxy)
{
    const QString text = co_await _interface.getTotalTraffic(onlyStatisticsProxy);
    // Same rule as in getTraffic: no text gives default totals.
    if (text.isEmpty())
        co_return Traffic{};
    co_return decodeObject<Traffic>(text);
}

void CoreController::resetTraffic()
{
    // A plain call, unlike its neighbours: nothing is awaited and the caller learns no outcome.
    _interface.resetTraffic();
}

QCoro::Task<Delay> CoreController::getDelay(QString testUrl, QString proxyName)
{
    // Both strings are passed without std::move because the failure branch below still needs them.
    const QString text = co_await _interface.asyncTestDelay(testUrl, proxyName);
    if (text.isEmpty()) {
        // -1 marks a test that gave no result. The proxy name and URL are filled in from the
        // request, so the caller can still tell which test it belongs to.
        Delay failed{proxyName, testUrl, -1};
        co_return failed;
    }
    co_return decodeObject<Delay>(text);
}

QCoro::Task<void> CoreController::closeConnections()
{
    co_await _interface.closeConnections();
}

QCoro::Task<void> CoreController::resetConnections()
{
    co_await _interface.resetConnections();
}

QCoro::Task<QList<ExternalProvider>> CoreController::getExternalProviders()
{
    const QString text = co_await _interface.getExternalProviders();
    // No text means no providers. This differs from a reply that parses to something other than a
    // list, which throws below.
    if (text.isEmpty())
        co_return QList<ExternalProvider>{};
    const Json json = co_await commonToJSON<Json>(text);
    if (!json.is_array())
        throw JsonReadError("external providers: expected a list");
    QList<ExternalProvider> providers;
    for (const Json &item : json)
        providers.append(fromJson<ExternalProvider>(item));
    co_return providers;
}

QCoro::Task<std::optional<ExternalProvider>> CoreController::getExternalProvider(QString name)
{
    const QString text = co_await _interface.getExternalProvider(std::move(name));
    // nullopt tells the caller that the core returned nothing for this name, as distinct from a
    // provider with empty fields.
    if (text.isEmpty())
        co_return std::nullopt;
    co_return decodeObject<ExternalProvider>(text);
}

void CoreController::startLog()
{
    _interface.startLog();
}

void CoreController::stopLog()
{
    _interface.stopLog();
}

QCoro::Task<bool> CoreController::startListener()
{
    co_return co_await _interface.startListener();
}

QCoro::Task<bool> CoreController::stopListener()
{
    co_return co_await _interface.stopListener();
}

QCoro::Task<qint64> CoreController::getMemory()
{
    const QString text = co_await _interface.getMemory();
    bool ok = false;
    // Surrounding white space is accepted, so " 1024 " gives 1024, while "12 MB" or a number too
    // large for 64 bits leaves ok false and gives 0.
    const qint64 bytes = text.trimmed().toLongLong(&ok);
    // A reply that is no number counts as unknown, like no reply at all.
    co_return ok ? bytes : 0;
}

QCoro::Task<void> CoreController::crash()
{
    co_await _interface.crash();
}

QCoro::Task<QString> CoreController::deleteFile(QString path)
{
    co_return co_await _interface.deleteFile(std::move(path));
}

template<>
ServiceSlot<CoreController> &serviceSlot<CoreController>()
{
    // The controller, and the core service it is built on, are obtained when this function runs
    // and not when the slot is constructed. The object is allocated once and never deleted, so no
    // destructor runs at exit while other static objects are being torn down.
    static ServiceSlot<CoreController> slot([]() -> CoreController & {
        static auto *shared = new CoreController(coreService());
        return *shared;
    });
    return slot;
}

CoreController &coreController()
{
    // Asks the slot on each call and keeps no reference of its own, so the slot alone decides
    // which controller is handed out.
    return serviceSlot<CoreController>().get();
}

} // namespace marigold
