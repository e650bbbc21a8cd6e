/*
 * Passes state changes on to the setup action and the core, and turns core events into state
 * changes. The constructor subscribes to settings, the current profile and the core status; the
 * event callbacks write back through the same container. The current profile's file has a path of
 * its own: a folder watch and a file watch both end in _validate(), whose timer applies the
 * profile after a quiet time. _watchGeneration, _profileWatchTimer and _lastStamp are shared by
 * these steps, so a timer left from an earlier profile does nothing and changes to other files in
 * the folder are ignored.
 */
#include "managers/core_manager.h"

#include "actions/dialog_service.h"
#include "actions/guards.h"
#include "actions/proxies_action.h"
#include "actions/setup_action.h"
#include "common/app_path.h"
#include "common/file_ext.h"
#include "common/timing.h"
#include "core/core_controller.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/setup_providers.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>

namespace marigold {

namespace {

// The parameters differ in nothing but the mode.
bool isOnlyModeChanged(const UpdateParams &previous, const UpdateParams &next)
{
    // Gives a copy of previous the mode of next and compares the whole, so a field added to
    // UpdateParams counts as long as its comparison covers it. Equal parameters also yield true;
    // the caller has to sort those out first.
    UpdateParams withMode = previous;
    withMode.mode = next.mode;
    return withMode == next;
}

} // namespace

CoreManager::CoreManager(StateContainer &container, CoreController &controller, CoreEventManager &events,
                         QObject *parent)
    : QObject(parent)
    , _container(container)
    , _controller(controller)
    , _events(events)
    , _isForeground([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
{
    _events.addListener(this);

    _watches.push_back(container.watch(networkSettingProvider, [this](const NetworkProps &previous, const NetworkProps &next) {
        // Only the step from off to on counts; switching the proxy off does nothing here.
        if (!previous.systemProxy && next.systemProxy)
            _checkEnabledSwitch();
    }));
    _watches.push_back(container.watch(vpnSettingProvider, [this](const VpnProps &previous, const VpnProps &next) {
        // The two switches count as one. Going from enable alone to enable plus systemProxy
        // triggers nothing, because was is already true.
        const bool was = previous.enable || previous.systemProxy;
        if (!was && (next.enable || next.systemProxy))
            _checkEnabledSwitch();
    }));

    const auto onProfile = [this](const std::optional<qint64> &previous, const std::optional<qint64> &next) {
        detachTask(guards().safeRun([this, next] { return _watchProfile(next); }),
                   QStringLiteral("watchProfile"));
        // The queued call has this as its context, so Qt drops it if the manager is destroyed
        // before the event loop gets there.
        if (previous != next) {
            // After the change has reached every other watcher.
            QMetaObject::invokeMethod(
                this, [this] { setupAction(_container).fullSetup(); }, Qt::QueuedConnection);
        }
    };
    _watches.push_back(container.watch(currentProfileIdProvider, onProfile));
    // Treats the stored profile as a change from none: with a profile set, its file is watched and
    // a full setup is queued. With no profile both sides are empty, so no setup follows.
    onProfile(std::nullopt, container.read(currentProfileIdProvider));

    _watches.push_back(container.watch(updateParamsProvider, [this](const UpdateParams &previous, const UpdateParams &next) {
        if (previous == next)
            return;
        // A change of mode alone passes false, any other change passes true.
        setupAction(_container).updateConfigDebounce(!isOnlyModeChanged(previous, next));
    }));

    // The log switch reaches each core as it connects (a restarted one too)
    // and a connected one as it changes; sent earlier, it would only wait for
    // a core, and give up with an error line after 10 s.
    const auto onLogs = [this] {
        if (_container.read(coreStatusProvider) != CoreStatus::connected)
            return;
        if (_container.read(appSettingProvider).openLogs)
            _controller.startLog();
        else
            _controller.stopLog();
    };
    _watches.push_back(container.watch(appSettingProvider, [onLogs](const AppSettingProps &previous, const AppSettingProps &next) {
        // The provider carries all application settings, so a change of another one must not start
        // or stop the log again.
        if (previous.openLogs != next.openLogs)
            onLogs();
    }));
    _watches.push_back(container.watch(coreStatusProvider, [onLogs](CoreStatus previous, CoreStatus next) {
        if (previous != next && next == CoreStatus::connected)
            onLogs();
    }));
    // The status watch acts only on a step to connected; a core that is connected already gets its
    // log switch here.
    onLogs();
}

CoreManager::~CoreManager()
{
    // The watch, the timer and the subscriptions hold callbacks that capture this, so they are
    // dropped while the members they use still exist.
    ++_watchGeneration;
    _stopProfileWatch();
    _watches.clear();
    _events.removeListener(this);
}

void CoreManager::onLog(const Log &log)
{
    if (log.logLevel == LogLevel::error)
        dialogService().showNotifier(log.payload);
}

void CoreManager::onDelay(const Delay &delay)
{
    // The delay itself is stored at once; only the refresh of the groups waits for the quiet time.
    proxiesAction(_container).setDelay(delay);
    // The debounced callback captures the container instead of this, so it does not depend on the
    // manager still existing when it runs.
    StateContainer &container = _container;
    container.debouncer().call(
        FunctionTag::updateDelay, [&container] { proxiesAction(container).updateGroupsDebounce(); }, kGroupsQuiet);
}

void CoreManager::onRequest(const TrackerInfo &connection)
{
    Requests(_container).addRequest(connection);
}

void CoreManager::onLoaded(const QString &providerName)
{
    // The coroutine takes the name by value, since the caller's reference may be gone once it
    // suspends.
    detachTask(_storeLoadedProvider(_life.guard(), providerName), QStringLiteral("onLoaded"));
    StateContainer &container = _container;
    container.debouncer().call(
        FunctionTag::loadedProvider, [&container] { proxiesAction(container).updateGroupsDebounce(); },
        kGroupsQuiet);
}

void CoreManager::onCrash(const QString &message)
{
    // A crash while connecting belongs to a start or a restart, which report it themselves.
    if (_container.read(coreStatusProvider) != CoreStatus::connected)
        return;
    // Set before the shutdown begins, so a second crash event meanwhile fails the check above and
    // neither notifies nor shuts down again.
    _container.set(coreStatusProvider, CoreStatus::disconnected);
    if (_isForeground && _isForeground())
        dialogService().showNotifier(message);
    detachTask(_controller.shutdown(false), QStringLiteral("shutdown"));
    // The system proxy must not point at a core that is gone.
    detachTask(setupAction(_container).disableProxy(), QStringLiteral("disableProxy"));
}

// The core status at the moment of the switch decides: a connected core leads to
// checkLocalProfile(), any other status to disableProxy().
void CoreManager::_checkEnabledSwitch()
{
    SetupAction &setup = setupAction(_container);
    const bool connected = _container.read(coreStatusProvider) == CoreStatus::connected;
    detachTask(guards().safeRun([&setup, connected] {
        return connected ? setup.checkLocalProfile() : setup.disableProxy();
    }),
               QStringLiteral("checkEnabledSwitch"));
}

QCoro::Task<void> CoreManager::_storeLoadedProvider(LifeGuard life, QString name)
{
    const std::optional<ExternalProvider> provider = co_await _controller.getExternalProvider(std::move(name));
    // The manager may have been destroyed during the wait, and _container is a member, so the
    // guard comes first. An empty answer is handed on as it is.
    if (life.alive())
        Providers(_container).setProvider(provider);
}

QCoro::Task<void> CoreManager::_watchProfile(std::optional<qint64> profileId)
{
    // Raised even when no profile follows, which voids a re-apply still pending for the old one.
    // Nothing in this coroutine awaits, so it runs through in one go; a folder that cannot be
    // created surfaces as an exception in the task given to safeRun().
    ++_watchGeneration;
    _stopProfileWatch();
    if (!profileId)
        co_return;
    _profileFile = appPath().getProfilePath(*profileId);
    // The folder is watched as well as the file, because QFileSystemWatcher cannot watch a file
    // that does not exist yet. Its folder reports when it appears, and _rewatchFile() then adds
    // it.
    _profileFolder = QFileInfo(_profileFile).absolutePath();
    if (!QDir().mkpath(_profileFolder))
        throw FileError(QStringLiteral("Cannot create %1").arg(_profileFolder));
    // The baseline for _onFolderChanged(): folder events that leave the file in this state are
    // ignored.
    _lastStamp = FileStamp::of(_profileFile);
    _profileWatch = std::make_unique<QFileSystemWatcher>();
    connect(_profileWatch.get(), &QFileSystemWatcher::directoryChanged, this, [this] { _onFolderChanged(); });
    connect(_profileWatch.get(), &QFileSystemWatcher::fileChanged, this, [this] { _onFileChanged(); });
    // A watch that cannot be set up re-applies as a change would.
    if (!_profileWatch->addPath(_profileFolder))
        _validate();
    _rewatchFile();
}

void CoreManager::_stopProfileWatch()
{
    _profileWatch.reset();
    if (auto timer = std::exchange(_profileWatchTimer, nullptr))
        timer->cancel();
}

void CoreManager::_rewatchFile()
{
    // A file replaced by a rename is a new file: the old watch went with the old one.
    if (_profileWatch && QFileInfo::exists(_profileFile) && !_profileWatch->files().contains(_profileFile))
        _profileWatch->addPath(_profileFile);
}

void CoreManager::_onFolderChanged()
{
    _rewatchFile();
    // Other files come and go in the folder (other profiles, downloads in
    // progress); only a change of this profile's file counts.
    const FileStamp stamp = FileStamp::of(_profileFile);
    // Saving another profile next to this one leaves the stamp equal and ends here. If the folder
    // itself has gone, the change is passed on even with an equal stamp.
    if (stamp == _lastStamp && QFileInfo::exists(_profileFolder))
        return;
    _lastStamp = stamp;
    _validate();
}

void CoreManager::_onFileChanged()
{
    _rewatchFile();
    // Updating the stamp here lets a folder event for the same change find it equal and stop
    // there.
    _lastStamp = FileStamp::of(_profileFile);
    _validate();
}

void CoreManager::_validate()
{
    // Each call replaces the pending timer, so changes at 0, 100 and 200 ms lead to one apply at
    // 500 ms.
    if (auto timer = std::exchange(_profileWatchTimer, nullptr))
        timer->cancel();
    const int generation = _watchGeneration;
    _profileWatchTimer = _container.scheduler().callLater(kProfileQuiet, [this, generation] {
        _profileWatchTimer.reset();
        // The status is read when the timer fires, not when the file changed; without a connected
        // core the change is dropped here.
        if (generation != _watchGeneration || _container.read(coreStatusProvider) != CoreStatus::connected)
            return;
        SetupAction &setup = setupAction(_container);
        SetupAction::ApplyOptions options;
        // A file change started this apply, not the user, so it must not bring up an admin
        // request.
        options.allowAdminRequest = false;
        options.silence = true;
        detachTask(guards().safeRun([&setup, options] { return setup.applyProfile(options); }),
                   QStringLiteral("profile watch"));
    });
}

} // namespace marigold
