/*
 * Carries out the exit, answers a close request by hiding or exiting, and flips the settings
 * behind the desktop switches. handleExit arms the watchdog and drives _exit, where a failed step
 * skips the clean-up after it but not the end of the process. The switches write only to container
 * cells. Tasks that touch the container after a wait take a life guard first.
 */
#include "actions/system_action.h"

#include "common/common_print.h"
#include "common/exit_watchdog.h"
#include "common/timing.h"
#include "common/utils.h"
#include "core/core_controller.h"
#include "models/config.h"
#include "platform/mac_os.h"
#include "platform/system.h"
#include "platform/system_proxy_plugin.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/setup_providers.h"
#include "state/container.h"
#include "storage/preferences.h"

namespace marigold {

namespace {

// A clean-up step that may be absent or fail; true when it ran to its end or is absent.
QCoro::Task<bool> ranCleanly(std::function<QCoro::Task<void>()> step)
{
    if (!step)
        co_return true;
    bool clean = true;
    // A failure becomes false instead of an exception, so _exit still waits for the steps it has
    // started and reaches the end of the process.
    try {
        co_await step();
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("exit step failed: %1").arg(QString::fromUtf8(e.what())));
        clean = false;
    } catch (...) {
        clean = false;
    }
    co_return clean;
}

} // namespace

SystemAction::SystemAction(StateContainer &container, CoreController *controller)
    : _container(container)
    , _controller(controller)
    , _startWatchdog(startExitWatchdog)
{
    _desktop.restoreDns = [] { return macOS().updateDns(true); };
    _desktop.stopSystemProxy = []() -> QCoro::Task<void> { co_await proxy().stopProxy(); };
}

SystemAction::~SystemAction() = default;

SystemAction &systemAction(StateContainer &container)
{
    return container.action<SystemAction>(kSystemActionProvider);
}

QCoro::Task<void> SystemAction::handleExit()
{
    // A quit from the host while a tray exit runs joins it: one clean-up, one watchdog.
    if (_exiting) {
        // Copies of a Completer share one state, so completing the first call's local releases
        // everyone waiting on a copy.
        Completer<void> running = *_exiting;
        co_await running;
        co_return;
    }
    Completer<void> done;
    // Set before the first wait, so a call arriving during the clean-up finds it. It is not reset
    // afterwards: an exit that has begun stays begun.
    _exiting = done;
    // Armed before any step runs, so that the time limit also covers a step that hangs.
    if (_startWatchdog)
        _startWatchdog(kExitWatchdog);
    co_await _exit();
    done.complete();
}

QCoro::Task<void> SystemAction::_exit()
{
    // Started together, then waited for together.
    QCoro::Task<bool> dns = ranCleanly(_desktop.restoreDns);
    QCoro::Task<bool> systemProxy = ranCleanly(_desktop.stopSystemProxy);
    QCoro::Task<bool> tray = ranCleanly(_desktop.destroyTray);
    // The steps overlap, so steps of 1 s, 0.5 s and 0.2 s take about 1 s rather than 1.7 s of the
    // watchdog's time.
    const bool dnsClean = co_await std::move(dns);
    const bool proxyClean = co_await std::move(systemProxy);
    const bool trayClean = co_await std::move(tray);
    // Combined only after all three waits; awaiting inside the && would skip the remaining steps
    // once one had failed.
    bool clean = dnsClean && proxyClean && trayClean;
    if (clean)
        clean = co_await ranCleanly(_desktop.closeWindow);
    if (clean) {
        // The core goes on purpose: its disconnect is no crash to report.
        _container.set(coreStatusProvider, CoreStatus::disconnected);
        CoreController &controller = _controller ? *_controller : coreController();
        clean = co_await ranCleanly([&controller] { return controller.destroy(); });
    }
    // Logged only when each step succeeded, so a log without this line points to a failed step.
    if (clean)
        commonPrint().log(QStringLiteral("exit"));
    co_await systemUtil().exit();
}

QCoro::Task<void> SystemAction::handleBackOrExit()
{
    if (_container.read(backBlockProvider))
        co_return;
    if (_container.read(appSettingProvider).minimizeOnExit) {
        const LifeGuard life = _life.guard();
        // Whatever the store answers, the window hides: the proxy keeps running.
        (void)co_await preferences().saveConfig(_container.read(configProvider));
        if (!life.alive())
            co_return;
        co_await systemUtil().back();
        co_return;
    }
    co_await handleExit();
}

QCoro::Task<void> SystemAction::updateVisible()
{
    if (!_desktop.isWindowVisible)
        co_return;
    // A copy, because setDesktop may replace the parts, or the action may go, while the visibility
    // is awaited.
    const Desktop desktop = _desktop;
    const bool visible = co_await desktop.isWindowVisible();
    if (visible) {
        if (desktop.hideWindow)
            co_await desktop.hideWindow();
    } else if (desktop.showWindow) {
        co_await desktop.showWindow();
    }
}

// Like the two switches below, this inverts the stored value instead of taking a target, so
// calling it twice restores the setting.
void SystemAction::updateAutoLaunch()
{
    _container.update(appSettingProvider, [](AppSettingProps props) {
        props.autoLaunch = !props.autoLaunch;
        return props;
    });
}

void SystemAction::updateSystemProxy()
{
    _container.update(networkSettingProvider, [](NetworkProps props) {
        props.systemProxy = !props.systemProxy;
        return props;
    });
}

void SystemAction::updateTun()
{
    _container.update(patchVozidConfigProvider, [](PatchVozidConfig patch) {
        patch.tun.enable = !patch.tun.enable;
        return patch;
    });
}

void SystemAction::updateTray()
{
    if (!_desktop.updateTray)
        return;
    const FixedList<Traffic> &traffics = _container.read(trafficsProvider);
    // Before any traffic is recorded the list is empty and last() would be invalid, so a default
    // Traffic is shown.
    const Traffic latest = traffics.isEmpty() ? Traffic{} : traffics.list().last();
    detachTask(_desktop.updateTray(latest, _container.read(trayStateProvider)), QStringLiteral("updateTray"));
}

QCoro::Task<void> SystemAction::updateLocalIp()
{
    // If the action is destroyed during the pause, the cell stays empty, as nothing writes the
    // address afterwards.
    _container.set(localIpProvider, std::optional<QString>());
    const LifeGuard life = _life.guard();
    co_await sleepFor(kLocalIpPause, _container.scheduler());
    if (!life.alive())
        co_return;
    _container.set(localIpProvider, std::optional<QString>(utils().getLocalIpAddress()));
}

} // namespace marigold
