#pragma once

#include "common/service.h"
#include "common/errors.h"
#include "core/profile_update.h"
#include "core/real_profile.h"
#include "models/core_message.h"
#include "models/core_records.h"
#include "models/proxy_state.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;

namespace marigold {

class CoreService;

// The core refused to read a profile; the message is the core's own text.
struct CoreReplyError : Error {
    explicit CoreReplyError(const QString &message) : Error(message, message) {}
};

// What the rest of the client uses of the core: typed operations that give
// records and neutral values, the geo data set-up, and start and stop.
class CoreController : public ConfigValidator, public ProfileConfigReader {
public:
    // The geo data files, copied from the assets into the home folder.
    static const QStringList &geoFileNames();

    // Made on first use of the one controller; making it makes the core service.
    explicit CoreController(CoreService &service);

    // Opens the source of one geo file by name (the built-in assets unless
    // tests set another); called on a worker thread.
    using GeoSource = std::function<std::unique_ptr<QIODevice>(const QString &name)>;

    // Copies the geo files that are missing; never overwrites one.
    QCoro::Task<void> initGeo();
    void setGeoSource(GeoSource source) { _geoSource = std::move(source); }
    QCoro::Task<bool> init(int version);
    QCoro::Task<bool> isInit();
    // The empty text once the core is started and connected, else what went wrong.
    QCoro::Task<QString> preload();
    QCoro::Task<void> shutdown(bool wait);
    QCoro::Task<void> destroy();
    // True while a core is connected.
    [[nodiscard]] bool isCompleted() const;
    QCoro::Task<void> requestGc();

    QCoro::Task<QString> validateConfig(QString path) override;
    QCoro::Task<QString> updateConfig(UpdateParams params);
    // On success the callback, when given, runs before the text is returned.
    QCoro::Task<QString> setupConfig(SetupParams params, std::function<QCoro::Task<void>()> callback = {});
    // The profile as the core reads it, its rule list under "rules".
    QCoro::Task<Json> getConfig(qint64 profileId) override;
    QCoro::Task<QList<Group>> getProxiesGroups(QString defaultTestUrl, DelayMap delayMap,
                                               OrderedMap<QString> selectedMap, ProxiesSortType sortType);
    QCoro::Task<QString> changeProxy(ChangeProxyParams params);
    QCoro::Task<Traffic> getTraffic(bool onlyStatisticsProxy);
    QCoro::Task<Traffic> getTotalTraffic(bool onlyStatisticsProxy);
    void resetTraffic();
    QCoro::Task<Delay> getDelay(QString testUrl, QString proxyName);
    QCoro::Task<void> closeConnections();
    QCoro::Task<void> resetConnections();
    QCoro::Task<QList<ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name);
    void startLog();
    void stopLog();
    QCoro::Task<bool> startListener();
    QCoro::Task<bool> stopListener();
    // Bytes in use; 0 when the core gives nothing or no number.
    QCoro::Task<qint64> getMemory();
    QCoro::Task<void> crash();
    QCoro::Task<QString> deleteFile(QString path);

    [[nodiscard]] CoreService &service() { return _interface; }

private:
    CoreService &_interface;
    GeoSource _geoSource;
};

template<>
ServiceSlot<CoreController> &serviceSlot<CoreController>();

// The one controller of the run.
CoreController &coreController();

} // namespace marigold
