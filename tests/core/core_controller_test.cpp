/*
 * Runs CoreController, the profile update and CoreAction against a core process behind a local
 * socket, with files in a temporary home. The base fixture builds the service and the controller;
 * one fixture on top adds an HTTP server and a profile file already in place, another adds a state
 * container and a trace of status changes and hook calls. A controller has to be preloaded before
 * init, and startedController does both. Tests mostly run a task to its end with runTask, and use
 * waitUntil where they must look at a state in between.
 */
#include "common/app_path.h"
#include "common/file_ext.h"
#include "common/common_print.h"
#include "net/request.h"
#include "actions/core_action.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "support/local_http_server.h"
#include "core/profile_update.h"
#include "core/state_error.h"
#include "core/tandem_lib.h"
#include "common/timing.h"
#include "l10n/locale.h"
#include "l10n/app_localizations.h"
#include "models/enums.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "support/fake_scheduler.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

using namespace std::chrono_literals;

namespace marigold {
namespace {

using test::LocalHttpServer;
using test::runTask;
using test::waitUntil;

const QString kCore = QStringLiteral(MARIGOLD_BIN_DIR "/TesseraCore");
// Names the environment variable that points to a file of faults for the core. The environment
// outlives a single test, so SetUp and TearDown both clear it.
constexpr auto kFaultsVariable = "TESSERA_CORE_FAULTS";
const QByteArray kGoodProfile = "mixed-port: 7890\nrules:\n  - MATCH,DIRECT\n";
// The group lists a proxy that is defined nowhere, so the core refuses the profile with a message
// that contains this name.
const QByteArray kRefusedProfile = "proxy-groups:\n  - {name: G, type: select, proxies: [nowhere]}\n";

// A file that cannot be opened gives a marker instead of empty bytes, so a comparison can tell a
// missing file from an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Returns void because ASSERT_TRUE leaves a function with a bare return. That ends only this
// function: after a failed open the calling test goes on, already marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives its bytes, then fails the next read.
class FailingReader : public QIODevice {
public:
    explicit FailingReader(QByteArray bytes) : _bytes(std::move(bytes)) {}

protected:
    // Hands out the buffer from the front, in pieces of at most maxSize, and reports an error
    // where a file would report its end. A copy therefore receives real data before it fails, and
    // has something to clean up.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (_bytes.isEmpty()) {
            setErrorString(QStringLiteral("input/output error"));
            // QIODevice takes -1 as a failed read; 0 would only say that no bytes came.
            return -1;
        }
        const qint64 n = std::min<qint64>(maxSize, _bytes.size());
        std::memcpy(data, _bytes.constData(), size_t(n));
        _bytes.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }
    // Bytes are dropped once they are read, so there is no position to go back to.
    [[nodiscard]] bool isSequential() const override { return true; }

private:
    QByteArray _bytes;
};

// Runs the task and returns the text of the E it throws, or a marker if it ends normally, so one
// comparison shows both that it failed and why. Exceptions of other types are not caught here and
// reach the test.
template<typename E, typename T>
QString errorOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const E &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}

class CoreControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some tests compare localized messages, so the language is fixed instead of being taken
        // from the machine.
        AppLocalizations::load(*localeForString(QStringLiteral("en")));
        runTask(lib.init());
        qunsetenv(kFaultsVariable);
    }

    void TearDown() override
    {
        // A destructor cannot await, so the asynchronous shutdown runs here, while the whole
        // fixture is still alive. A test that made no controller has no service.
        if (service)
            runTask(service->destroy());
        qunsetenv(kFaultsVariable);
    }

    // Makes the service and a controller on it and waits for the transport, but neither preloads
    // nor initialises, so tests of the connection itself can begin here. The fixture owns both
    // objects, and the returned reference is good until the fixture goes.
    CoreController &makeController(const QString &corePath = kCore, const QByteArray &faults = {})
    {
        if (!faults.isEmpty()) {
            const QString file = home.path() + QStringLiteral("/faults.json");
            writeFile(file, faults);
            // Set before the service is made, so that the variable is in place by the time a core
            // is launched.
            qputenv(kFaultsVariable, file.toUtf8());
        }
        // The process id and this counter give each service a socket path of its own, so parallel
        // runs and earlier tests in the same process do not collide.
        static int counter = 0;
        CoreService::Options options;
        options.socketPath =
            QStringLiteral("/tmp/marigold-ctl-test-%1-%2.sock").arg(QCoreApplication::applicationPid()).arg(++counter);
        options.corePath = corePath;
        options.lib = &lib;
        options.events = &events;
        options.scheduler = scheduler;
        service = std::make_unique<CoreService>(options);
        EXPECT_TRUE(waitUntil([&] { return service->transport().readyCompleter().isCompleted(); }));
        controller = std::make_unique<CoreController>(*service);
        return *controller;
    }

    // Starting point for tests that need a core ready for requests. preload answers with an error
    // text, so an empty one means success, and init follows only then.
    CoreController &startedController(const QByteArray &faults = {})
    {
        CoreController &c = makeController(kCore, faults);
        EXPECT_EQ(runTask(c.preload()), QString());
        EXPECT_TRUE(runTask(c.init(12)));
        return c;
    }

    [[nodiscard]] QString profilesPath() const { return appPath().profilesPath(); }
    // Lists what is in the profiles folder under a name that starts with a dot, folders included.
    // The update tests expect nothing there after a success or a failure. Without the Hidden flag
    // QDir would leave such names out and the check would pass for nothing.
    [[nodiscard]] QStringList leftovers() const
    {
        return QDir(profilesPath()).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The order of the members matters, since they are destroyed from the last to the first: the
    // controller goes before the service it refers to, and the service before the events, lib and
    // clock it has pointers to.
    test::TempHome home;
    // The service's clock when set, else the event loop's.
    test::FakeScheduler clock;
    // Has to be pointed at clock before makeController is called, because the value is copied into
    // the options there.
    Scheduler *scheduler = nullptr;
    TandemLib lib;
    CoreEventManager events;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
};

TEST_F(CoreControllerTest, InitGeoWritesOnlyMissingFiles)
{
    const QString homeDir = appPath().homeDirPath();
    const QStringList names = CoreController::geoFileNames();
    ASSERT_EQ(names, (QStringList{"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}));
    // Three of the four files are in place before the start, so ASN.mmdb is the only one left to
    // copy.
    for (const QString &name : names.mid(0, 3))
        writeFile(homeDir + QLatin1Char('/') + name, "mine");

    CoreController &c = startedController();
    for (const QString &name : names.mid(0, 3))
        EXPECT_EQ(readFile(homeDir + QLatin1Char('/') + name), "mine") << name.toStdString();
    const QByteArray asset = readFile(QStringLiteral(":/assets/data/ASN.mmdb"));
    EXPECT_FALSE(asset.isEmpty());
    EXPECT_EQ(readFile(homeDir + QStringLiteral("/ASN.mmdb")), asset);

    // A later init copies nothing, even over a changed file.
    writeFile(homeDir + QStringLiteral("/ASN.mmdb"), "changed");
    EXPECT_TRUE(runTask(c.isInit()));
    runTask(c.initGeo());
    EXPECT_EQ(readFile(homeDir + QStringLiteral("/ASN.mmdb")), "changed");
}

TEST_F(CoreControllerTest, AGeoCopyCutShortLeavesNoFileAndTheNextStartCopiesItWhole)
{
    QStringList lines;
    commonPrint().attach([&](LogLevel level, const QString &line, const QDateTime &) {
        if (level == LogLevel::error)
            lines << line;
    });
    const QString homeDir = appPath().homeDirPath();
    const QString target = homeDir + QStringLiteral("/GEOSITE.dat");
    const QByteArray asset = readFile(QStringLiteral(":/assets/data/GEOSITE.dat"));
    ASSERT_FALSE(asset.isEmpty());
    CoreController &c = makeController();
    // The source fails after half of its bytes, as a failing disk would.
    c.setGeoSource([asset](const QString &name) -> std::unique_ptr<QIODevice> {
        // The other files come whole from the resources, so only GEOSITE.dat can make init fail.
        if (name != QLatin1String("GEOSITE.dat"))
            return std::make_unique<QFile>(QStringLiteral(":/assets/data/") + name);
        return std::make_unique<FailingReader>(asset.left(asset.size() / 2));
    });
    EXPECT_EQ(runTask(c.preload()), QString());
    EXPECT_EQ(errorOf<FileError>(c.init(12)), QStringLiteral("Cannot read GEOSITE.dat: input/output error"));
    // The listener holds a reference to the local list, so it is taken off as soon as the failure
    // has been logged.
    commonPrint().detach();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[APP] Failed to initialize geo data: Cannot read GEOSITE.dat")));
    EXPECT_FALSE(runTask(c.isInit())); // nothing was sent to the core
    // Neither the target nor a hidden partial copy beside it may stay. A cut file under the final
    // name would count as present, and the next start would leave it as it is.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QDir(homeDir).entryList({QStringLiteral(".GEOSITE*")}, QDir::Files | QDir::Hidden), QStringList());

    // The next start finds the file missing and copies it whole.
    c.setGeoSource({[](const QString &name) -> std::unique_ptr<QIODevice> {
        return std::make_unique<QFile>(QStringLiteral(":/assets/data/") + name);
    }});
    EXPECT_TRUE(runTask(c.init(12)));
    EXPECT_EQ(readFile(target), asset);
}

TEST_F(CoreControllerTest, RepliesBecomeRecordsAndNeutralValues)
{
    CoreController &c = startedController();
    // Profile 7 is complete, 8 has no rules and 9 opens a list that it never closes, so it is not
    // valid YAML.
    writeFile(appPath().getProfilePath(7), "proxies: []\nrules:\n  - MATCH,DIRECT\n");
    writeFile(appPath().getProfilePath(8), "mixed-port: 7890\n");
    writeFile(appPath().getProfilePath(9), "proxies: [unclosed\n");

    const Json config = runTask(c.getConfig(7));
    EXPECT_FALSE(config.contains("rule"));
    EXPECT_EQ(config["rules"], Json::array({"MATCH,DIRECT"}));
    const Json noRules = runTask(c.getConfig(8));
    EXPECT_FALSE(noRules.contains("rule"));
    // A profile without rules still has the key, with null as its value, so a caller must be ready
    // for null and not only for a list.
    EXPECT_TRUE(noRules.contains("rules") && noRules["rules"].is_null());
    EXPECT_NE(errorOf<CoreReplyError>(c.getConfig(9)), QStringLiteral("<no error>"));

    EXPECT_GT(runTask(c.getMemory()), 0);
    EXPECT_EQ(runTask(c.getTraffic(false)), (Traffic{0, 0}));
    EXPECT_EQ(runTask(c.validateConfig(appPath().getProfilePath(7))), QString());
    EXPECT_TRUE(runTask(c.getExternalProviders()).isEmpty());
    // An unknown provider gives an empty result, not an exception.
    EXPECT_FALSE(runTask(c.getExternalProvider(QStringLiteral("none"))));
}

TEST_F(CoreControllerTest, MemoryReplyThatIsNoNumberGivesZero)
{
    // The fault makes the core answer getMemory with an error, so the reply holds no number to
    // convert.
    CoreController &c = startedController(R"({"methods": {"getMemory": {"error": true}}})");
    EXPECT_EQ(runTask(c.getMemory()), 0);
}

// Profile download against a local server, validated by the stand-in core.
class ProfileUpdateTest : public CoreControllerTest {
protected:
    void SetUp() override
    {
        // The base part comes first: it loads the language and clears the faults variable before
        // startedController launches a core below.
        CoreControllerTest::SetUp();
        // The handler reads body at the time of each request, so a test changes what the next
        // download brings just by assigning to it.
        server.server().Get("/sub", [this](const httplib::Request &, httplib::Response &res) {
            res.set_header("Content-Disposition", "attachment; filename*=UTF-8''My%20Sub.yaml");
            res.set_header("Subscription-Userinfo", "upload=1; download=2; total=30; expire=1700000000;");
            res.set_content(body, "text/yaml");
        });
        server.server().Get("/gone", [](const httplib::Request &, httplib::Response &res) { res.status = 404; });
        // Sends the client wherever the "to" parameter says, which lets a test lead an http
        // address to another scheme.
        server.server().Get("/redirect", [](const httplib::Request &req, httplib::Response &res) {
            res.set_redirect(req.get_param_value("to"));
        });
        // A reply that does not end on its own: comment lines of 64 KiB until
        // the client goes away (or, as a bound, 160 MiB have gone out). Sent
        // as is: compressed, the toolkit's own ratio check would stop it.
        server.server().Get("/endless", [](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink &sink) {
                // One "#", 65,534 letters and the line break make 65,536 bytes, a whole comment
                // line of 64 KiB.
                const std::string line = "#" + std::string((64 << 10) - 2, 'x') + "\n";
                for (int sent = 0; sent < kEndlessChunks; ++sent) {
                    // A failed write means that the client has hung up; returning false then ends
                    // the reply instead of filling a dead connection.
                    if (!sink.is_writable() || !sink.write(line.data(), line.size()))
                        return false;
                }
                sink.done();
                return true;
            });
        });
        // The routes are complete before the server starts, so no request can arrive ahead of its
        // handler.
        server.start();
        Request::Options options;
        options.proxyState = [] { return ProxyRuleState{}; };
        request = std::make_unique<Request>(std::move(options));
        startedController();
        profile.id = 42;
        profile.url = server.url(QStringLiteral("/sub?token=abc"));
        target = appPath().getProfilePath(42);
        // This is the content that the tests of failed updates expect to find unchanged
        // afterwards.
        writeFile(target, "old: true\n");
    }

    // Returns the task of an update with the fixture's profile, for runTask or errorOf to finish.
    // The default check says that the session is still the current one. The profile is read at the
    // call, so tests change its fields beforehand.
    QCoro::Task<Profile> update(SessionCheck check = [] { return true; })
    {
        return ProfileExtension::update(profile, std::move(check), controller.get(), request.get());
    }

    LocalHttpServer server;
    // 160 × 16 chunks of 64 KiB are 160 MiB, well past the 64 MiB at which the client has to give
    // up.
    static constexpr int kEndlessChunks = 160 * 16;
    std::string body = kGoodProfile.toStdString();
    std::unique_ptr<Request> request;
    Profile profile;
    QString target;
};

TEST_F(ProfileUpdateTest, DownloadReplacesTheFileInOneStepWithLabelAndQuotaFromTheHeaders)
{
    QFile oldHandle(target);
    ASSERT_TRUE(oldHandle.open(QIODevice::ReadOnly));
    // One second is taken off, so a time stored in whole seconds would still not count as earlier.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    const Profile updated = runTask(update());
    EXPECT_EQ(updated.label, QStringLiteral("My Sub.yaml"));
    EXPECT_EQ(updated.subscriptionInfo, (SubscriptionInfo{1, 2, 30, 1700000000}));
    ASSERT_TRUE(updated.lastUpdateDate);
    EXPECT_GE(*updated.lastUpdateDate, before);
    EXPECT_EQ(readFile(target), kGoodProfile);
    // The old file was replaced, not rewritten: a reader that had it open still sees it whole.
    EXPECT_EQ(oldHandle.readAll(), "old: true\n");
    EXPECT_TRUE(leftovers().isEmpty());

    // A label that is already set wins over the name in the header, and loses the spaces around
    // it.
    profile.label = QStringLiteral("  Home  ");
    EXPECT_EQ(runTask(update()).label, QStringLiteral("Home"));
}

TEST_F(ProfileUpdateTest, TheSameBytesAgainLeaveTheFileUntouchedAndUnchecked)
{
    // The first update stores the served bytes, so the second one meets a file that already equals
    // its download.
    runTask(update());
    struct stat first {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &first), 0);
    // Counts the checks; a check of the same bytes would pass.
    class Counting : public ConfigValidator {
    public:
        explicit Counting(CoreController &core) : _core(core) {}
        QCoro::Task<QString> validateConfig(QString path) override
        {
            ++checks;
            return _core.validateConfig(std::move(path));
        }
        int checks = 0;

    private:
        CoreController &_core;
    } validator(*controller);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    // The counting validator takes the controller's place here and passes each call on to it, so a
    // counted check is still a real one.
    const Profile again = runTask(ProfileExtension::update(profile, [] { return true; }, &validator, request.get()));
    struct stat second {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &second), 0);
    // Renaming a new file over the old one would put another inode behind the path; the same
    // number shows that no replacement took place.
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(validator.checks, 0);
    EXPECT_TRUE(leftovers().isEmpty());
    // Still a successful update: the label, quota and time are fresh.
    EXPECT_EQ(again.subscriptionInfo, (SubscriptionInfo{1, 2, 30, 1700000000}));
    ASSERT_TRUE(again.lastUpdateDate);
    EXPECT_GE(*again.lastUpdateDate, before);

    // Changed bytes are checked and replace the file.
    body += "# changed\n";
    runTask(ProfileExtension::update(profile, [] { return true; }, &validator, request.get()));
    EXPECT_EQ(validator.checks, 1);
    EXPECT_EQ(readFile(target), QByteArray::fromStdString(body));
}

TEST_F(ProfileUpdateTest, RefusedDownloadsLeaveTheOldFile)
{
    struct Case {
        std::string body;
        // Left empty when the text comes from the core; the test then only looks for the name of
        // the missing proxy in it.
        QString message;
    };
    const Case cases[] = {
        {"", currentAppLocalizations().localProfileUnavailable()},
        {kRefusedProfile.toStdString(), QString()},
    };
    for (const Case &c : cases) {
        body = c.body;
        const QString message = errorOf<ProfileConfigException>(update());
        if (c.message.isEmpty())
            EXPECT_TRUE(message.contains(QStringLiteral("nowhere"))) << message.toStdString();
        else
            EXPECT_EQ(message, c.message);
        EXPECT_EQ(readFile(target), "old: true\n");
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(ProfileUpdateTest, SessionThatTurnsStaleAfterValidationChangesNothing)
{
    bool current = true;
    // The session ends while the core validates: the check comes after it.
    class StaleAfterValidation : public ConfigValidator {
    public:
        StaleAfterValidation(CoreController &core, bool &current) : _core(core), _current(current) {}
        QCoro::Task<QString> validateConfig(QString path) override
        {
            // The real answer is awaited before the flag is turned, so the update receives a
            // passed validation and finds the session over only when it asks again.
            const QString message = co_await _core.validateConfig(std::move(path));
            _current = false;
            co_return message;
        }

    private:
        CoreController &_core;
        bool &_current;
    } validator(*controller, current);
    // The check reads the flag by reference at each call, so it sees the change that the validator
    // makes while the update is running.
    const QString message = errorOf<StateError>(
        ProfileExtension::update(profile, [&] { return current; }, &validator, request.get()));
    EXPECT_EQ(message, QStringLiteral("Subscription session changed"));
    EXPECT_EQ(readFile(target), "old: true\n");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ProfileUpdateTest, FailedDownloadWritesNothing)
{
    profile.url = server.url(QStringLiteral("/gone"));
    // A 404 counts as a failed request with the general network message, and its body is not taken
    // for a profile.
    EXPECT_EQ(errorOf<RequestMessageError>(update()), currentAppLocalizations().networkException());
    EXPECT_EQ(readFile(target), "old: true\n");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ProfileUpdateTest, OnlyWebAddressesAreDownloaded)
{
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("local.yaml"));
    writeFile(local, kGoodProfile);
    const QString fileUrl = QUrl::fromLocalFile(local).toString();
    // The local file and the data address both hold a profile that the core would accept, so the
    // refusal has to come from the scheme. The last address starts as http and becomes a file
    // address through the redirect, so looking only at the first address would let it through.
    const QString urls[] = {
        fileUrl,
        QStringLiteral("data:text/plain;base64,") + QString::fromLatin1(kGoodProfile.toBase64()),
        QStringLiteral("qrc:/assets/data/ASN.mmdb"),
        QStringLiteral("ftp://127.0.0.1:%1/sub").arg(server.port()),
        server.url(QStringLiteral("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(fileUrl))),
    };
    for (const QString &url : urls) {
        profile.url = url;
        const QString message = errorOf<HttpClientError>(update());
        EXPECT_TRUE(message.contains(QStringLiteral("only http and https"))) << url.toStdString() << ": "
                                                                            << message.toStdString();
        EXPECT_EQ(readFile(target), "old: true\n");
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(ProfileUpdateTest, ReplyThatNeverEndsFailsAtTheSizeLimitAndStoresNothing)
{
    // How far the server gets before the client hangs up depends on buffers
    // and speed; what counts is that the client refused the reply and kept none of it.
    profile.url = server.url(QStringLiteral("/endless"));
    // The error has to come while the reply is still running; waiting for its end before measuring
    // would mean taking in all 160 MiB.
    const QString message = errorOf<HttpClientError>(update());
    EXPECT_TRUE(message.contains(QStringLiteral("larger than 64 MiB"))) << message.toStdString();
    EXPECT_EQ(readFile(target), "old: true\n");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ProfileUpdateTest, LocalFileCheck)
{
    // No download is involved here: the check reads the profile's stored file, which is first
    // refused, then good, then gone.
    writeFile(target, kRefusedProfile);
    EXPECT_TRUE(errorOf<ProfileConfigException>(ProfileExtension::validateLocalConfig(profile, controller.get()))
                    .contains(QStringLiteral("nowhere")));
    writeFile(target, kGoodProfile);
    runTask(ProfileExtension::validateLocalConfig(profile, controller.get()));
    // A missing file gives the same message as an empty download does.
    QFile::remove(target);
    EXPECT_EQ(errorOf<ProfileConfigException>(ProfileExtension::validateLocalConfig(profile, controller.get())),
              currentAppLocalizations().localProfileUnavailable());
}

// The core action with the real core: status, timing and the restart paths.
QCoro::Task<void> connectInto(CoreAction &action, bool &done)
{
    co_await action.connectCore();
    // Reached when connectCore returns, whether the connection was made or cancelled, so a test
    // can tell an ended call from one that still waits.
    done = true;
}

// The optional stays empty while the start is under way, which a plain bool could not show. Both
// arguments are references and have to outlive the task.
QCoro::Task<void> tryStartInto(CoreAction &action, std::optional<bool> &started)
{
    started = co_await action.tryStartCore();
}

class CoreActionTest : public CoreControllerTest {
protected:
    // Builds an action whose hooks do nothing but add a line to trace. Status changes go to the
    // same list, so one comparison checks the order of both. The hooks are in place before the
    // action is handed out.
    std::unique_ptr<CoreAction> makeAction(CoreController &c)
    {
        CoreAction::Hooks hooks;
        hooks.updateGroups = [this]() -> QCoro::Task<void> {
            trace << QStringLiteral("updateGroups");
            co_return;
        };
        hooks.applyProfile = [this]() -> QCoro::Task<void> {
            trace << QStringLiteral("applyProfile");
            co_return;
        };
        hooks.startProxy = [this]() -> QCoro::Task<void> {
            trace << QStringLiteral("startProxy");
            co_return;
        };
        hooks.showNotifier = [this](const QString &text) { trace << QStringLiteral("notify ") + text; };
        container.set(versionProvider, 12);
        // The watch begins before the action exists, so trace holds the action's changes from the
        // first one on. A status that a test sets earlier leaves no entry.
        statusWatch = container.watch(coreStatusProvider, [this](const CoreStatus &, const CoreStatus &next) {
            trace << enumName(next);
        });
        auto action = std::make_unique<CoreAction>(container, c);
        action->setHooks(std::move(hooks));
        return action;
    }

    // Keeps the action in the fixture, so it is still there for tasks that have not ended when the
    // test body returns.
    std::unique_ptr<CoreAction> &ownAction(CoreController &c)
    {
        heldAction = makeAction(c);
        return heldAction;
    }

    // Declared before heldAction, so the action is destroyed before the container it was built on.
    // Both go before the controller, which belongs to the base class.
    StateContainer container;
    std::unique_ptr<CoreAction> heldAction;
    QStringList trace;
    Subscription statusWatch;
};

TEST_F(CoreActionTest, ConnectTakesAtLeastTheMinimumAndInitialisesOnce)
{
    CoreController &c = makeController();
    CoreAction &action = *ownAction(c);
    QElapsedTimer timer;
    timer.start();
    runTask(action.connectCore());
    // Measured in real time: a core that answers sooner must not make the connection appear
    // shorter.
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connected);
    runTask(action.initCore());
    EXPECT_TRUE(runTask(c.isInit()));
    runTask(action.initCore()); // already initialised: only the groups
    // The single updateGroups comes from the second initCore; the first one initialises the core
    // and leaves no entry.
    EXPECT_EQ(trace, (QStringList{"connecting", "connected", "updateGroups"}));

    // Connected: nothing to start.
    EXPECT_FALSE(runTask(action.tryStartCore()));
    // The length is unchanged, so the refused start caused neither a status change nor a call to
    // startProxy.
    EXPECT_EQ(trace.size(), 3);
}

TEST_F(CoreActionTest, CoreThatCannotStartIsReportedAndLeftDisconnected)
{
    // No program exists at this path, so the launch fails. makeController still succeeds, because
    // it waits for the transport and not for a core.
    CoreController &c = makeController(home.path() + QStringLiteral("/no-such-core"));
    CoreAction &action = *ownAction(c);
    runTask(action.connectCore());
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::disconnected);
    ASSERT_EQ(trace.size(), 3);
    // The order counts: the status has fallen back to disconnected by the time the notice is
    // shown.
    EXPECT_EQ(trace[1], QStringLiteral("disconnected"));
    EXPECT_TRUE(trace[2].startsWith(QStringLiteral("notify "))) << trace.join(u'|').toStdString();
}

TEST_F(CoreActionTest, RestartPaths)
{
    CoreController &c = makeController();
    // Set before the watch is made, so this change does not show up in trace.
    container.set(coreStatusProvider, CoreStatus::disconnected);
    CoreAction &action = *ownAction(c);
    // Not connected: tryStartCore restarts and starts the proxy.
    EXPECT_TRUE(runTask(action.tryStartCore()));
    EXPECT_EQ(trace, (QStringList{"connecting", "connected", "startProxy"}));
    // Kept to prove later that the restart brought up another process instead of reusing this one.
    const qint64 first = service->processId();

    // Stopped proxy: the profile is applied again on the new core. Connecting
    // counts as up: the old core is stopped and waited for first.
    container.set(coreStatusProvider, CoreStatus::connecting);
    trace.clear();
    runTask(action.restartCore());
    EXPECT_EQ(trace, (QStringList{"disconnected", "connecting", "connected", "applyProfile"}));
    EXPECT_NE(service->processId(), first);
    EXPECT_TRUE(runTask(c.isInit()));

    // Running proxy: it is started again.
    trace.clear();
    // A value here means that the proxy is running, and it decides how a restart ends: with
    // startProxy when there is one, with applyProfile when it is empty.
    container.set(runTimeProvider, std::optional<qint64>(1));
    runTask(action.restartCore());
    EXPECT_EQ(trace, (QStringList{"disconnected", "connecting", "connected", "startProxy"}));

    // Disconnected after a crash: no wait for a disconnect that already came.
    container.set(runTimeProvider, std::optional<qint64>());
    // The core ends itself without a reply; the request ends with the service.
    detachTask(c.crash(), QStringLiteral("crash"));
    // Waits until the controller has noticed that the core is gone, so the restart meets a dead
    // core and not one that is still ending.
    ASSERT_TRUE(waitUntil([&] { return !c.isCompleted(); }));
    container.set(coreStatusProvider, CoreStatus::disconnected);
    trace.clear();
    QElapsedTimer timer;
    timer.start();
    runTask(action.restartCore());
    // Waiting for a disconnect that has already happened would use up the whole shutdown wait, so
    // a shorter time shows that the step was skipped.
    EXPECT_LT(timer.elapsed(), qint64(CoreService::kShutdownWait.count()));
    EXPECT_EQ(trace, (QStringList{"connecting", "connected", "applyProfile"}));
}

TEST_F(CoreActionTest, TwoRestartsRunOneAfterTheOther)
{
    CoreController &c = makeController();
    CoreAction &action = *ownAction(c);
    runTask(action.connectCore());
    trace.clear();
    bool firstDone = false;
    bool secondDone = false;
    // The coroutine reaches its captures through the lambda object, so run has to stay alive until
    // both tasks have ended. Calling a temporary lambda would leave them dangling after the first
    // suspension.
    auto run = [&](bool &done) -> QCoro::Task<void> {
        co_await action.restartCore();
        done = true;
    };
    // A QCoro task starts running when it is called, so the first restart is already under way
    // when the second is asked for.
    auto first = run(firstDone);
    auto second = run(secondDone);
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }, 20s));
    const QStringList once{"disconnected", "connecting", "connected", "applyProfile"};
    // Two complete sequences one after the other: the second restart is neither mixed into the
    // first nor dropped.
    EXPECT_EQ(trace, once + once);
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connected);
    EXPECT_TRUE(c.isCompleted());
}

// Start pressed while the first connection is still being made: the first
// start is cancelled at once, nothing waits for a disconnect that cannot come,
// and no notice is shown.
TEST_F(CoreActionTest, StartDuringTheFirstConnectCancelsItAtOnce)
{
    // Has to come before makeController, so that the service's waits run on the test clock and
    // time passes only through advance.
    scheduler = &clock;
    // The container gets the same clock, which puts the action's own waits in the hands of the
    // test as well.
    container.setTime(clock, [] { return qint64(0); });
    CoreController &c = makeController();
    CoreAction &action = *ownAction(c);
    std::optional<bool> started;
    bool firstDone = false;
    auto first = connectInto(action, firstDone);
    // The first core is still starting when Start is pressed.
    ASSERT_FALSE(c.isCompleted());
    auto second = tryStartInto(action, started);
    // Looked at straight after the call, without running the event loop, so the cancelling must
    // happen before tryStartCore first suspends.
    EXPECT_TRUE(firstDone); // cancelled, not left waiting
    // The clock is moved only after the second core is connected, so the connection itself is made
    // without any help from passing time.
    ASSERT_TRUE(waitUntil([&] { return c.isCompleted(); }));
    // Only the minimum connect time passes on the test clock: no 5 s wait.
    clock.advance(CoreAction::kMinConnectTime);
    ASSERT_TRUE(waitUntil([&] { return started.has_value(); }));
    EXPECT_TRUE(*started);
    // The early "disconnected" belongs to the cancelled connect. Nothing of the first attempt
    // comes after it: the second attempt runs through once and ends with the proxy.
    EXPECT_EQ(trace, (QStringList{"connecting", "disconnected", "connecting", "connected", "startProxy"}));
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connected);
    EXPECT_TRUE(runTask(c.isInit()));
    // The stopped first core sends nothing that reads as a failure later.
    clock.advance(CoreService::kShutdownWait + CoreService::kStartWait);
    // Gives events that the jump in time has queued a chance to arrive, so that a late failure
    // would show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(trace.join(u'|').contains(QStringLiteral("notify"))) << trace.join(u'|').toStdString();
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connected);
}

} // namespace
} // namespace marigold
