/*
 * Builds the callbacks that the tray menu, the tray manager and the global hot keys run, and hands
 * the system action its tray steps. The callbacks keep a plain pointer to the state container and
 * look their action up when they fire, so the container must outlive them. Steps that are
 * coroutines are started through detachTask with a label, because the callers take plain functions
 * and await nothing. attachTray goes the other way: it writes into the system action's desktop.
 */
#include "app/desktop_commands.h"

#include "actions/common_action.h"
#include "actions/profiles_action.h"
#include "actions/proxies_action.h"
#include "actions/setup_action.h"
#include "actions/system_action.h"
#include "common/timing.h"
#include "managers/window_manager.h"
#include "platform/render.h"

namespace marigold {

namespace {

// The desktop is read at each call, so a step plugged in after this callback was made is still
// found. While none is set, the call does nothing.
std::function<void()> showWindow(StateContainer &container)
{
    return [state = &container] {
        if (const auto &show = systemAction(*state).desktop().showWindow)
            detachTask(show(), QStringLiteral("show window"));
    };
}

// Unlike showWindow, this copies the step when the callback is made, so a later change to the
// source is not seen. An empty step gives a callback that does nothing, where calling it would
// throw.
std::function<void()> detached(const std::function<QCoro::Task<void>()> &step, const QString &label)
{
    return [step, label] {
        if (step)
            detachTask(step(), label);
    };
}

} // namespace

TrayCommands trayCommands(StateContainer &container, const WindowActions &windowActions)
{
    StateContainer *state = &container;
    TrayCommands commands;
    commands.showWindow = showWindow(container);
    commands.updateStart = [state] { commonAction(*state).updateStart(); };
    commands.updateSpeedStatistics = [state] { commonAction(*state).updateSpeedStatistics(); };
    commands.changeMode = [state](Mode mode) { setupAction(*state).changeMode(mode); };
    // Both at once: the profile remembers the node, the core switches to it.
    commands.selectProxy = [state](const QString &group, const QString &proxy) {
        // Recorded before the core call is started, and nothing here takes it back if that call
        // fails.
        profilesAction(*state).updateCurrentSelectedMap(group, proxy);
        detachTask(proxiesAction(*state).changeProxy(group, proxy), QStringLiteral("tray node"));
    };
    commands.updateTun = [state] { systemAction(*state).updateTun(); };
    commands.updateSystemProxy = [state] { systemAction(*state).updateSystemProxy(); };
    commands.updateAutoLaunch = [state] { systemAction(*state).updateAutoLaunch(); };
    commands.exit = detached(windowActions.handleExit, QStringLiteral("tray exit"));
    return commands;
}

TrayManager::Actions trayManagerActions(StateContainer &container)
{
    StateContainer *state = &container;
    TrayManager::Actions actions;
    actions.updateTray = [state] { systemAction(*state).updateTray(); };
    actions.showWindow = showWindow(container);
    actions.renderActive = [] { render().active(); };
    return actions;
}

HotKeyManager::Actions hotKeyActions(StateContainer &container, const WindowActions &windowActions)
{
    StateContainer *state = &container;
    HotKeyManager::Actions actions;
    actions.run = [state](HotAction action) {
        // There is no default case: an action added to HotAction without a case here does nothing
        // when its key is pressed.
        switch (action) {
        case HotAction::start:
            commonAction(*state).updateStart();
            return;
        case HotAction::view:
            detachTask(systemAction(*state).updateVisible(), QStringLiteral("hot key view"));
            return;
        case HotAction::mode:
            commonAction(*state).updateMode();
            return;
        case HotAction::proxy:
            systemAction(*state).updateSystemProxy();
            return;
        case HotAction::tun:
            systemAction(*state).updateTun();
            return;
        }
    };
    actions.closeWindow = detached(windowActions.handleBackOrExit, QStringLiteral("close window"));
    return actions;
}

void attachTray(StateContainer &container, const std::shared_ptr<Tray> &tray)
{
    SystemAction &system = systemAction(container);
    // Changes a copy and stores it back, so the window steps already plugged into the desktop are
    // kept; a fresh Desktop would drop them.
    SystemAction::Desktop desktop = system.desktop();
    const std::weak_ptr<Tray> weak = tray;
    // The weak pointer keeps the system action from holding the tray alive. The lock is taken
    // before the first wait and then holds the tray until its update has finished.
    desktop.updateTray = [weak](Traffic traffic, TrayState state) -> QCoro::Task<void> {
        if (const auto tray = weak.lock())
            co_await tray->update(traffic, std::move(state));
    };
    desktop.destroyTray = [weak]() -> QCoro::Task<void> {
        if (const auto tray = weak.lock())
            co_await tray->destroy();
    };
    system.setDesktop(std::move(desktop));
}

} // namespace marigold
