/*
 * Connects two directions: signals of the tray service call the actions, and watches on the
 * container refresh the tray. Actions may be left empty, in which case the event is ignored.
 * Coroutines started here are detached with a name, since a signal handler or watch callback
 * cannot wait for them.
 */
#include "managers/tray_manager.h"

#include "common/timing.h"
#include "managers/tray.h"
#include "providers/setup_providers.h"
#include "state/container.h"

namespace marigold {

TrayManager::TrayManager(StateContainer &container, TrayService &service, Tray &tray, Actions actions,
                         QObject *parent)
    : QObject(parent)
    , _service(service)
    , _tray(tray)
    , _actions(std::move(actions))
{
    connect(&_service, &TrayService::iconPressed, this, [this] {
        if (_actions.showWindow)
            _actions.showWindow();
    });
    connect(&_service, &TrayService::iconRightPressed, this,
            [this] { detachTask(_service.popUpContextMenu(), QStringLiteral("tray menu")); });
    connect(&_service, &TrayService::menuItemActivated, this, [this] {
        if (_actions.renderActive)
            _actions.renderActive();
    });
    // A notification with an equal state is dropped, which spares a rebuild of the whole menu.
    _watches.push_back(container.watch(trayStateProvider, [this](const TrayState &previous, const TrayState &next) {
        if (previous != next && _actions.updateTray)
            _actions.updateTray();
    }));
    _watches.push_back(
        container.watch(trayTitleStateProvider, [this](const TrayTitleState &previous, const TrayTitleState &next) {
            // Goes straight to the tray, not through updateTray, so changing speeds leave the menu
            // alone.
            if (previous != next)
                detachTask(_tray.updateTrayTitle(next.showTrayTitle, next.traffic), QStringLiteral("tray title"));
        }));
}

TrayManager::~TrayManager() = default;

} // namespace marigold
