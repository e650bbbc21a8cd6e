/*
 * Builds the config of the current profile, hands it to the core, and starts and stops the proxy
 * around it. A start passes through updateStatus, _startPass, applyProfile and _setupConfig;
 * _handleStart travels along as preloadInvoke and opens the listeners. Starts, stops and
 * disableProxy renew _life, which is how a pass that is still waiting learns that it is outdated.
 * updateConfigDebounce takes a shorter way and sends only the update parameters. Failures of the
 * wrapped steps go through _disableOnFailure to disableProxy, which also forgets the applied
 * build, so the next apply builds afresh.
 */
#include "actions/setup_action.h"

#include "actions/common_action.h"
#include "actions/core_action.h"
#include "actions/dialog_service.h"
#include "actions/guards.h"
#include "actions/proxies_action.h"
#include "common/app_path.h"
#include "common/background_task.h"
#include "common/common_print.h"
#include "common/file_ext.h"
#include "common/timing.h"
#include "core/core_controller.h"
#include "core/real_profile.h"
#include "core/state_error.h"
#include "l10n/app_localizations.h"
#include "platform/render.h"
#include "platform/system.h"
#include "providers/account_providers.h"
#include "providers/group_providers.h"
#include "providers/list_providers.h"
#include "providers/network_detection.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/setup_providers.h"
#include "state/async_value.h"

namespace marigold {

namespace {

QString idText(const std::optional<qint64> &id)
{
    return id ? QString::number(*id) : QStringLiteral("null");
}

QCoro::Task<void> nothing()
{
    co_return;
}

// Keeps the loading flag up for as long as it lives. The flag is a cell of
// the action's container: once the action is gone, so is the flag.
struct LoadingScope {
    // Stays null on a silent pass, and the destructor then does nothing.
    Loading *loading = nullptr;
    LifeGuard life;
    LoadingScope() = default;
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;
    ~LoadingScope()
    {
        if (loading && life.alive())
            loading->stop();
    }
};

} // namespace

// Ends the record of a build under way when the build ends, however it ends.
struct SetupAction::BuildScope {
    SetupAction *action;
    LifeGuard life;
    // Tells this build from a later one: if build 5 is still waiting when build 6 takes over
    // _building, the end of 5 finds serial 6 and leaves the record alone.
    quint64 serial;
    BuildScope(SetupAction *a, LifeGuard l, quint64 s) : action(a), life(std::move(l)), serial(s) {}
    BuildScope(const BuildScope &) = delete;
    BuildScope &operator=(const BuildScope &) = delete;
    ~BuildScope()
    {
        if (life.alive() && action->_building && action->_building->serial == serial)
            action->_building.reset();
    }
};

SetupAction::SetupAction(StateContainer &container, CoreController &controller)
    : _container(container), _controller(controller)
{
    // Shown again: the run time and the speeds are brought up to date at once.
    _renderWatch = QObject::connect(&render(), &Render::pausedChanged, [this](bool paused) {
        // A set timer means the refresh loop is running; with the proxy stopped, showing the
        // window starts no loop.
        if (!paused && _refreshTimer) {
            // Replaces the timer set during the pause, which would otherwise wait out the idle
            // interval.
            _startRefresh();
            _refresh();
        }
    });
}

SetupAction::~SetupAction()
{
    // The lambda was connected without a context object, so Qt would go on calling it with a
    // dangling this. The timer's callback holds this as well.
    QObject::disconnect(_renderWatch);
    _stopRefresh();
}

SetupAction &setupAction(StateContainer &container)
{
    return container.action<SetupAction>(kSetupActionProvider);
}

bool SetupAction::_isLoggedIn()
{
    return _container.read(mariAccountStateProvider).isLoggedIn;
}

QCoro::Task<void> SetupAction::updateStatus(bool isStart, StatusOptions options)
{
    const LifeGuard life = _life.guard();
    if (!isStart) {
        co_await handleStop();
        if (!life.alive())
            co_return;
        _controller.resetTraffic();
        _resetTraffic();
        _container.set(runTimeProvider, std::optional<qint64>());
        addCheckIpNum(_container);
        co_return;
    }
    const MariAccountState &account = _container.read(mariAccountStateProvider);
    if (!account.initialized || !account.isLoggedIn) {
        co_await disableProxy();
        dialogService().showNotifier(currentAppLocalizations().loginRequiredMarigold());
        co_return;
    }
    // Any older pass ends at its next current() check. The guard taken above is outdated by this
    // too, so the handler below can ask only for alive().
    _life.renew();
    // A member and not an option of the pass: a pass that ends at a core restart leaves it set,
    // and the next one to get past the profile check uses it. handleStop and disableProxy clear
    // it.
    if (options.enableProxyModes)
        _pendingProxyModes = true;
    try {
        co_await _disableOnFailure(_startPass(options));
    } catch (...) {
        // disableProxy has already run for this failure, so only the message is left.
        if (life.alive())
            dialogService().showNotifier(currentAppLocalizations().localProfileUnavailable() + QStringLiteral(": ")
                                       + shownErrorText(std::current_exception()));
    }
}

// Awaits the step and, if it throws, disables the proxy before passing the same exception on. C++
// allows no co_await inside a handler, so the exception is kept and dealt with after the try
// block. QCoro tasks start when called: the step has already run up to its first wait on entry.
// Uses nest, as in updateStatus around applyProfile, so one failure can run disableProxy twice.
QCoro::Task<void> SetupAction::_disableOnFailure(QCoro::Task<void> step)
{
    const LifeGuard life = _life.guard();
    std::exception_ptr failure;
    try {
        co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (life.alive())
        co_await disableProxy();
    std::rethrow_exception(failure);
}

QCoro::Task<void> SetupAction::_startPass(StatusOptions options)
{
    const LifeGuard life = _life.guard();
    if (!options.isInit) {
        // A core that was not running is restarted; the restart starts the proxy itself.
        if (co_await coreAction(_container).tryStartCore() || !life.alive())
            co_return;
        if (!_container.read(initProvider))
            co_return;
    } else {
        // While this is false, initStatus only logs and returns.
        _initStatusPending = false;
    }
    co_await validateLocalProfile();
    if (!life.current())
        co_return;
    // After the check, so an unusable profile switches no proxy mode on; before applyProfile,
    // because _setupConfig reads the TUN setting that this changes.
    if (_pendingProxyModes) {
        _pendingProxyModes = false;
        _proxyModes(true);
    }
    if (!life.current())
        co_return;
    ApplyOptions apply;
    apply.allowAdminRequest = options.allowAdminRequest;
    // Without force, an unchanged config would end the setup before the core call, and
    // preloadInvoke, which opens the listeners, would go unused.
    apply.force = true;
    // A plain lambda that returns a task, not a coroutine itself: a coroutine lambda reads its
    // captures from the closure, which may be destroyed before it resumes. _handleStart gets its
    // own copy of the guard.
    apply.preloadInvoke = [this, life]() -> QCoro::Task<void> {
        if (life.current() && _isLoggedIn())
            return _handleStart(life);
        return nothing();
    };
    co_await applyProfile(std::move(apply));
}

QCoro::Task<void> SetupAction::_handleStart(LifeGuard life)
{
    // While suspended no listener is opened, yet the start time and the refresh loop below are
    // still set.
    if (!_container.read(suspendProvider)) {
        if (!co_await _controller.startListener())
            throw StateError("Unable to start proxy listeners");
    }
    if (!life.alive())
        co_return;
    if (!life.current() || !_isLoggedIn()) {
        // Stopped meanwhile: the listeners this pass opened close again.
        co_await _controller.stopListener();
        co_return;
    }
    // Kept if already set, so applying again while the proxy runs does not start the run time
    // over.
    if (!_startTime)
        _startTime = _container.nowMs();
    _refresh();
    _startRefresh();
}

QCoro::Task<void> SetupAction::handleStop()
{
    // Renewed before the wait, so a pass that resumes while the core closes its listeners already
    // finds itself outdated, and _handleStart closes what it opened.
    _life.renew();
    _pendingProxyModes = false;
    _startTime.reset();
    _stopRefresh();
    _container.set(runTimeProvider, std::optional<qint64>());
    co_await _controller.stopListener();
}

QCoro::Task<void> SetupAction::applyProfile(ApplyOptions options)
{
    const LifeGuard life = _life.guard();
    if (!_isLoggedIn()) {
        co_await disableProxy();
        co_return;
    }
    co_await _disableOnFailure(validateLocalProfile());
    if (!life.alive())
        co_return;
    // _afterSetup is handed over as a function, because it may run only once the core has accepted
    // the config; each early return in _setupConfig skips it.
    co_await _disableOnFailure(_setupConfig(std::move(options), [this] { return _afterSetup(); }));
}

// Settles the TUN rights, builds the config, writes it and sends it to the core, checking between
// the waits that the pass is still current. Unless forced, it has two ways to end early: equal
// inputs stop it before the build, and an equal result stops it before the file and the core are
// touched.
QCoro::Task<void> SetupAction::_setupConfig(ApplyOptions options, std::function<QCoro::Task<void>()> afterSetup)
{
    const LifeGuard life = _life.guard();
    const std::optional<Profile> current = _container.read(currentProfileProvider);
    const std::optional<qint64> profileId = current ? std::optional<qint64>(current->id) : std::nullopt;
    commonPrint().log(QStringLiteral("setup ===> ") + idText(profileId));

    const PatchVozidConfig patch = _container.read(patchVozidConfigProvider);
    // The last argument is true when the pass carries a start, so a core restarted for its rights
    // is told to start as well. None means this pass is over.
    const std::optional<bool> tun =
        co_await _requestAdmin(patch.tun.enable, options.allowAdminRequest, bool(options.preloadInvoke));
    if (!tun || !life.current())
        co_return;
    // The build gets a copy with the TUN state that was settled; the user's own setting stays as
    // it is.
    PatchVozidConfig realPatch = patch;
    realPatch.tun.enable = _container.read(realTunEnableProvider);

    const SetupState state = co_await readAsync(_container, setupStateProvider(profileId));
    if (!life.current())
        co_return;
    const BuildInputs inputs = _buildInputs(realPatch, state);
    if (!options.force && _alreadyBuilt(inputs)) {
        commonPrint().log(QStringLiteral("setup unchanged ===> ") + idText(profileId));
        co_return;
    }
    const quint64 serial = ++_buildSerial;
    _building = Building{inputs, life, serial};
    BuildScope building{this, life, serial};
    const RealProfile profile = co_await getProfile(realPatch, state);
    // The current profile can change without a renewed lifetime, so its id is compared too: a
    // build for profile 3 is dropped once profile 7 is current.
    if (!life.current() || _container.read(currentProfileIdProvider) != state.profileId)
        co_return;
    // Other inputs gave the result the core already has. Recording them lets the next unforced
    // apply stop before the build.
    if (!options.force && _lastSetupResult == profile.b) {
        _appliedInputs = inputs;
        co_return;
    }

    LoadingScope loading;
    if (!options.silence) {
        loading.loading = &loadingProvider(_container, LoadingTag::proxies);
        loading.life = life;
        loading.loading->start();
    }
    // Named first: g++ 12 destroys a closure with captures twice inside co_await.
    QCoro::Task<void> write =
        runInBackground([path = appPath().configFilePath(), text = profile.a] { safeWriteAsString(path, text); });
    co_await std::move(write);
    // The file may be written by now, but nothing is recorded as applied, so a later apply does
    // not take it for the core's config.
    if (!life.current())
        co_return;
    // An empty reply means success. The exception for any other reply makes applyProfile disable
    // the proxy.
    const QString refused = co_await _controller.setupConfig(_setupParams(), options.preloadInvoke);
    if (!refused.isEmpty())
        throw CoreReplyError(refused);
    if (!life.current())
        co_return;
    // Recorded only after the core accepted and while the pass is current. disableProxy clears
    // both, and an outdated pass that set them again would make the next unforced apply skip the
    // core.
    _lastSetupResult = profile.b;
    _appliedInputs = inputs;
    addCheckIpNum(_container);
    co_await afterSetup();
}

SetupAction::BuildInputs SetupAction::_buildInputs(const PatchVozidConfig &patch, const SetupState &state) const
{
    BuildInputs inputs;
    inputs.patch = patch;
    inputs.state = state;
    // The time of the last download changes with every sync, the file only
    // when the subscription did: its stamp stands for the profile.
    inputs.state.profileLastUpdateDate.reset();
    const NetworkProps &network = _container.read(networkSettingProvider);
    // Of the network settings only these two are compared; a changed systemProxy alone does not
    // make the inputs differ.
    inputs.routeMode = network.routeMode;
    inputs.appendSystemDns = network.appendSystemDns;
    inputs.overrideDns = _container.read(overrideDnsProvider);
    if (state.profileId)
        inputs.profileFile = FileStamp::of(appPath().getProfilePath(*state.profileId));
    return inputs;
}

bool SetupAction::_alreadyBuilt(const BuildInputs &inputs) const
{
    // An empty _appliedInputs, as disableProxy leaves it, equals no inputs.
    if (_appliedInputs == inputs)
        return true;
    // A build of the same inputs under way sends what this one would.
    return _building && _building->life.current() && _building->inputs == inputs;
}

QCoro::Task<void> SetupAction::_afterSetup()
{
    const LifeGuard life = _life.guard();
    co_await proxiesAction(_container).updateGroups();
    if (!life.alive())
        co_return;
    co_await Providers(_container).syncProviders(_controller.getExternalProviders());
}

SetupParams SetupAction::_setupParams()
{
    SetupParams params;
    params.selectedMap = _container.read(selectedMapProvider);
    params.testUrl = _container.read(appSettingProvider).testUrl;
    return params;
}

// Settles whether TUN may really run and stores that in realTunEnableProvider; none tells the
// caller to stop. Rights are asked for only if TUN is wanted and not yet real. Example: wanted
// true, real false, allowAdminRequest false gives false, so the setup goes on without TUN while
// the user's setting stays on.
QCoro::Task<std::optional<bool>> SetupAction::_requestAdmin(bool wanted, bool allowAdminRequest, bool restartWithStart)
{
    const LifeGuard life = _life.guard();
    const bool real = _container.read(realTunEnableProvider);
    if (wanted && !real) {
        if (!allowAdminRequest) {
            _container.set(realTunEnableProvider, false);
            co_return false;
        }
        const AuthorizeCode code = co_await systemUtil().authorizeCore();
        if (!life.current())
            co_return std::nullopt;
        switch (code) {
        case AuthorizeCode::error:
            // The pass goes on without TUN instead of failing.
            wanted = false;
            break;
        case AuthorizeCode::success:
            // The core runs privileged only once restarted; the restart applies
            // the profile again and this pass ends here.
            co_await coreAction(_container).restartCore(restartWithStart);
            co_return std::nullopt;
        // The wanted value stands, and TUN is recorded as real below.
        case AuthorizeCode::none:
            break;
        }
    }
    _container.set(realTunEnableProvider, wanted);
    co_return wanted;
}

// Goes further than handleStop: it also drops debounced work, switches the proxy modes and autoRun
// off, and forgets the applied build.
QCoro::Task<void> SetupAction::disableProxy()
{
    _life.renew();
    _pendingProxyModes = false;
    Debouncer &debouncer = _container.debouncer();
    // A timer set earlier would otherwise start or apply again after the proxy was disabled.
    for (const FunctionTag tag :
         {FunctionTag::updateStatus, FunctionTag::applyProfile, FunctionTag::updateConfig, FunctionTag::suspend})
        debouncer.cancel(tag);
    _startTime.reset();
    _stopRefresh();
    _container.set(runTimeProvider, std::optional<qint64>());
    _container.set(realTunEnableProvider, false);
    _proxyModes(false);
    _container.update(appSettingProvider, [](AppSettingProps s) {
        s.autoRun = false;
        return s;
    });
    // If these stayed, an unforced apply of the same inputs would count as done and never reach
    // the core.
    _lastSetupResult.reset();
    _appliedInputs.reset();
    _resetTraffic();
    // The only wait comes last, so all the state above is reset before another flow can run.
    if (_container.read(coreStatusProvider) == CoreStatus::connected)
        co_await _controller.stopListener();
}

// Changes only the stored settings; whether TUN really runs is settled in _requestAdmin.
void SetupAction::_proxyModes(bool on)
{
    _container.update(networkSettingProvider, [on](NetworkProps n) {
        n.systemProxy = on;
        return n;
    });
    _container.update(patchVozidConfigProvider, [on](PatchVozidConfig p) {
        p.tun.enable = on;
        return p;
    });
    _container.update(vpnSettingProvider, [on](VpnProps v) {
        v.enable = on;
        v.systemProxy = on;
        return v;
    });
}

void SetupAction::_resetTraffic()
{
    Traffics(_container).clear();
    _container.set(totalTrafficProvider, Traffic{});
}

// Reports an unusable or absent profile by throwing, which is what _disableOnFailure reacts to.
QCoro::Task<void> SetupAction::validateLocalProfile()
{
    const std::optional<Profile> profile = _container.read(currentProfileProvider);
    if (!profile)
        throw ProfileConfigException(currentAppLocalizations().localProfileUnavailable());
    co_await ProfileExtension::validateLocalConfig(*profile, &_controller);
}

// Unlike validateLocalProfile alone, a failure here disables the proxy before the exception
// reaches the caller.
QCoro::Task<void> SetupAction::checkLocalProfile()
{
    return _disableOnFailure(validateLocalProfile());
}

void SetupAction::applyProfileDebounce()
{
    _container.debouncer().call(FunctionTag::applyProfile, [this] {
        ApplyOptions options;
        // This delayed apply asks for no rights and raises no loading flag. It is not forced
        // either, so with nothing changed it ends early in _setupConfig.
        options.allowAdminRequest = false;
        options.silence = true;
        detachTask(guards().safeRun([this, options] { return applyProfile(options); }),
                   QStringLiteral("applyProfile"));
    });
}

void SetupAction::updateConfigDebounce(bool allowAdminRequest)
{
    _container.debouncer().call(FunctionTag::updateConfig, [this, allowAdminRequest] {
        detachTask(guards().safeRun([this, allowAdminRequest] { return _updateConfig(allowAdminRequest); }),
                   QStringLiteral("updateConfig"));
    });
}

QCoro::Task<void> SetupAction::_updateConfig(bool allowAdminRequest)
{
    const LifeGuard life = _life.guard();
    // A core that is not connected is treated like a signed-out user: the proxy is disabled, not
    // just the update skipped.
    if (!_isLoggedIn() || _container.read(coreStatusProvider) != CoreStatus::connected) {
        co_await disableProxy();
        co_return;
    }
    co_await checkLocalProfile();
    if (!life.current())
        co_return;
    co_await _disableOnFailure(_pushUpdate(life, allowAdminRequest));
}

// Sends the parameters to the running core without building or writing a config, so the record of
// the applied build stays as it was.
QCoro::Task<void> SetupAction::_pushUpdate(LifeGuard life, bool allowAdminRequest)
{
    UpdateParams params = _container.read(updateParamsProvider);
    const std::optional<bool> tun = co_await _requestAdmin(params.tun.enable, allowAdminRequest, false);
    if (!tun || !life.current())
        co_return;
    // The core is told the settled TUN state, which can be off although the setting is on.
    params.tun.enable = _container.read(realTunEnableProvider);
    const QString refused = co_await _controller.updateConfig(params);
    if (!refused.isEmpty())
        throw CoreReplyError(refused);
}

void SetupAction::fullSetup()
{
    if (!_container.read(initProvider))
        return;
    _container.set(delayDataSourceProvider, DelayMap{});
    ApplyOptions options;
    options.allowAdminRequest = false;
    // A full setup must reach the core even if inputs and result equal the last ones.
    options.force = true;
    detachTask(guards().safeRun([this, options] { return applyProfile(options); }), QStringLiteral("fullSetup"));
    // Reached when the apply above first waits, not when it ends. The new lists drop the old
    // entries.
    _container.set(logsProvider, FixedList<Log>(kProfileChangeCapacity));
    _container.set(requestsProvider, FixedList<TrackerInfo>(kProfileChangeCapacity));
}

QCoro::Task<void> SetupAction::initStatus()
{
    if (!_initStatusPending) {
        commonPrint().log(QStringLiteral("init status cancel"));
        co_return;
    }
    commonPrint().log(QStringLiteral("init status"));
    if (isStart() || _container.read(appSettingProvider).autoRun) {
        StatusOptions options;
        options.allowAdminRequest = false;
        options.isInit = true;
        co_await updateStatus(true, options);
        co_return;
    }
    // Without an automatic start the config still goes to the core, but no preloadInvoke is set,
    // so this pass does not run _handleStart.
    ApplyOptions options;
    options.allowAdminRequest = false;
    options.force = true;
    // Named first: g++ 12 destroys a closure with captures twice inside co_await.
    auto apply = [this, options] { return applyProfile(options); };
    co_await guards().safeRun(std::move(apply));
}

// The comparison is strict: with a start time of 1000 this is false at 1000 and true from 1001 on.
bool SetupAction::isStart() const
{
    return _startTime && *_startTime < _container.nowMs();
}

void SetupAction::changeMode(Mode mode)
{
    _container.update(patchVozidConfigProvider, [mode](PatchVozidConfig p) {
        p.mode = mode;
        return p;
    });
}

void SetupAction::tryCheckIp()
{
    // A check is asked for only if there is no result and none under way, so repeated calls do not
    // pile up.
    const NetworkDetectionState &state = _container.read(networkDetectionProvider);
    if (!state.ipInfo && !state.isLoading)
        addCheckIpNum(_container);
}

QCoro::Task<RealProfile> SetupAction::getProfile(PatchVozidConfig config, SetupState state)
{
    return buildRealProfile(&_controller, std::move(config), std::move(state), _container.read(networkSettingProvider),
                            _container.read(overrideDnsProvider));
}

void SetupAction::_refresh()
{
    CommonAction &common = commonAction(_container);
    common.updateRunTime();
    // Nothing shows the totals while nothing is drawn.
    detachTask(common.updateTraffic(!render().isPaused()), QStringLiteral("updateTraffic"));
}

// Each timer fires once and sets the next, so the interval is chosen anew every round and a pause
// slows the loop from the following tick. Calling it while a timer is pending replaces that timer,
// so two loops never run side by side.
void SetupAction::_startRefresh()
{
    _stopRefresh();
    const auto interval = render().isPaused() ? kIdleRefreshInterval : kRefreshInterval;
    _refreshTimer = _container.scheduler().callLater(interval, [this] {
        // This timer has fired; emptied first, it is not cancelled by the _stopRefresh inside
        // _startRefresh.
        _refreshTimer.reset();
        _startRefresh();
        _refresh();
    });
}

void SetupAction::_stopRefresh()
{
    // The member is emptied before the cancel, so a repeated call finds nothing to do.
    if (auto timer = std::exchange(_refreshTimer, nullptr))
        timer->cancel();
}

} // namespace marigold
