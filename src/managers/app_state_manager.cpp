/*
 * Connects state changes and application events to the actions they call for. The constructor sets
 * up subscriptions on the state container, a listener for the system's light or dark preference,
 * one for the application state and an event filter on the child widget. Suspending takes the
 * longest path: _onSuspendChanged debounces the change, then _applySuspend runs as a coroutine
 * that stops or restarts the core's listener. Work that runs later checks that the manager still
 * exists before using its members.
 */
#include "managers/app_state_manager.h"

#include "actions/guards.h"
#include "actions/proxies_action.h"
#include "actions/setup_action.h"
#include "actions/store_action.h"
#include "actions/theme_action.h"
#include "common/common_print.h"
#include "common/timing.h"
#include "core/core_controller.h"
#include "managers/permissions.h"
#include "platform/mac_os.h"
#include "platform/render.h"
#include "platform/system_appearance.h"
#include "providers/account_providers.h"
#include "providers/group_providers.h"
#include "providers/runtime_providers.h"
#include "providers/setup_providers.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaEnum>

namespace marigold {

AppStateManager::AppStateManager(StateContainer &container, Services services, QWidget *child, QObject *parent)
    : QObject(parent)
    , _container(container)
    , _services(std::move(services))
    , _child(child)
{
    // Services left null fall back to the shared instances. macOS gets no such default, so the DNS
    // subscription below has to test it.
    if (!_services.controller)
        _services.controller = &coreController();
    if (!_services.render)
        _services.render = &render();
    if (!_services.permissions)
        _services.permissions = &permissions(container);

    _subscriptions.push_back(container.watch(checkIpProvider, [this](const auto &previous, const auto &next) {
        // Runs only on a real change, and only when both a and c hold in the new value.
        if (previous != next && next.a && next.c && _services.startIpCheck)
            _services.startIpCheck();
    }));
    _subscriptions.push_back(watchConfigSaves(container));
    _subscriptions.push_back(container.watch(needUpdateGroupsProvider, [this](const auto &previous, const auto &next) {
        if (previous != next)
            proxiesAction(_container).updateGroupsDebounce();
    }));
    _subscriptions.push_back(container.watch(suspendProvider, [this](bool previous, bool next) {
        if (previous != next)
            _onSuspendChanged(next);
    }));
    _subscriptions.push_back(
        container.watch(autoSetSystemDnsStateProvider, [this](const VM2<bool, bool> &previous, const VM2<bool, bool> &next) {
            if (previous == next || !_services.macOS)
                return;
            // The argument is false only when both a and b are true; any other pair passes true.
            detachTask(_services.macOS->updateDns(!(next.a && next.b)), QStringLiteral("updateDns"));
        }));

    connect(&systemAppearance(), &SystemAppearance::prefersDarkChanged, this,
            [this] { themeAction(_container).updateBrightness(); });
    // Under a plain QCoreApplication, or with no application object, the cast gives null and
    // nothing is connected; onApplicationStateChanged is public and can still be called directly.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppStateManager::onApplicationStateChanged);
    if (_child) {
        // Without this attribute Qt sends the widget no hover events, and eventFilter listens for
        // HoverEnter and HoverMove.
        _child->setAttribute(Qt::WA_Hover);
        _child->installEventFilter(this);
    }
}

AppStateManager::~AppStateManager() = default;

void AppStateManager::_onSuspendChanged(bool suspended)
{
    // A proxy that is not running has no listener to close or reopen.
    if (!setupAction(_container).isStart())
        return;
    // The call can run after this manager is gone, so it carries a life guard and tests it before
    // touching a member.
    _container.debouncer().call(FunctionTag::suspend, [this, life = _life.guard(), suspended] {
        if (life.alive())
            detachTask(_applySuspend(life, suspended), QStringLiteral("suspend"));
    });
}

// The guard is taken by value so that it lives in the coroutine's frame, and the container and
// controller are copied to locals so that the steps around the waits need no member access.
QCoro::Task<void> AppStateManager::_applySuspend(LifeGuard life, bool suspended)
{
    StateContainer &container = _container;
    CoreController *controller = _services.controller;
    // The core, the profile and the start time stay; only the listeners close.
    if (suspended)
        co_await controller->stopListener();
    else
        co_await guards().safeRun([&container, controller]() -> QCoro::Task<void> {
            SetupAction &setup = setupAction(container);
            // Coming back from suspension while logged out turns the proxy off instead of
            // reopening the listener.
            if (!container.read(mariAccountStateProvider).isLoggedIn) {
                co_await setup.disableProxy();
                co_return;
            }
            co_await setup.checkLocalProfile();
            // Both conditions are read again after the wait: the proxy may have been stopped, or
            // suspended anew, while the profile was being checked, and the listener must then stay
            // closed.
            if (setup.isStart() && !container.read(suspendProvider))
                co_await controller->startListener();
        });
    // The manager may have been destroyed during the waits above, and _container is reached
    // through it.
    if (life.alive())
        addCheckIpNum(_container);
}

void AppStateManager::onApplicationStateChanged(Qt::ApplicationState state)
{
    commonPrint().log(QString::fromLatin1(QMetaEnum::fromType<Qt::ApplicationState>().valueToKey(state)));
    // Other states are only logged; the steps below belong to the return to the foreground.
    if (state != Qt::ApplicationActive)
        return;
    _services.permissions->check();
    _services.render->resume();
    // The IP is looked up again once the window has drawn.
    _container.scheduler().callLater(std::chrono::milliseconds(0), [self = QPointer(this)] {
        // QPointer turns null if the manager is destroyed before the scheduled call runs.
        if (self)
            setupAction(self->_container).tryCheckIp();
    });
}

bool AppStateManager::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::MouseMove:
        // Pointer activity over the child calls resume() on the render service. The event is not
        // consumed: the base class returns false, so the widget still receives it.
        _services.render->resume();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace marigold
