#pragma once

#include "common/file_ext.h"
#include "common/lifetime.h"
#include "core/core_event_manager.h"
#include "state/cell.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace marigold {

class CoreController;
class ScheduledCall;
class StateContainer;
CoreController &coreController();

// Binds the core to the application state while the application runs: the
// one listener of the core's events, and the watchers that hand changed
// settings, the current profile and its file to the setup action and the
// core.
class CoreManager : public QObject, public CoreEventListener {
    Q_OBJECT
public:
    // Quiet time after the last change of the current profile's file.
    static constexpr std::chrono::milliseconds kProfileQuiet = std::chrono::milliseconds(300);
    // A burst of delay results or provider loads refreshes the groups once.
    static constexpr std::chrono::milliseconds kGroupsQuiet = std::chrono::seconds(5);

    explicit CoreManager(StateContainer &container, CoreController &controller = coreController(),
                         CoreEventManager &events = coreEventManager(), QObject *parent = nullptr);
    ~CoreManager() override;

    // Whether the application is in front (a crash is shown only then); the
    // application's own state unless tests say otherwise.
    void setForeground(std::function<bool()> isForeground) { _isForeground = std::move(isForeground); }

    void onLog(const Log &log) override;
    void onDelay(const Delay &delay) override;
    void onRequest(const TrackerInfo &connection) override;
    void onLoaded(const QString &providerName) override;
    void onCrash(const QString &message) override;

    // Raised by every new watch of the profile file; a pending re-apply of an
    // older one does nothing.
    [[nodiscard]] int watchGeneration() const { return _watchGeneration; }

private:
    void _checkEnabledSwitch();
    QCoro::Task<void> _watchProfile(std::optional<qint64> profileId);
    QCoro::Task<void> _storeLoadedProvider(LifeGuard life, QString name);
    void _stopProfileWatch();
    void _onFolderChanged();
    void _onFileChanged();
    void _rewatchFile();
    void _validate();


    StateContainer &_container;
    CoreController &_controller;
    CoreEventManager &_events;
    std::function<bool()> _isForeground;
    std::vector<Subscription> _watches;

    int _watchGeneration = 0;
    std::unique_ptr<QFileSystemWatcher> _profileWatch;
    std::shared_ptr<ScheduledCall> _profileWatchTimer;
    QString _profileFile;
    QString _profileFolder;
    FileStamp _lastStamp;
    Lifetime _life;
};

} // namespace marigold
