#pragma once

#include "state/cell.h"

#include <QObject>

#include <functional>
#include <vector>

namespace marigold {

class StateContainer;
class Tray;
class TrayService;

// Keeps the tray in step with the state: a changed tray state rebuilds the
// whole menu (through the system action, which passes the latest traffic), a
// changed traffic or speed switch only sets the title; a click on the icon
// shows the window, a right click opens the menu.
class TrayManager : public QObject {
    Q_OBJECT
public:
    struct Actions {
        // SystemAction.updateTray: the whole tray from the current state.
        std::function<void()> updateTray;
        std::function<void()> showWindow;
        // Drawing resumes for a moment after a menu item ran.
        std::function<void()> renderActive;
    };

    TrayManager(StateContainer &container, TrayService &service, Tray &tray, Actions actions,
                QObject *parent = nullptr);
    ~TrayManager() override;

private:
    TrayService &_service;
    Tray &_tray;
    Actions _actions;
    std::vector<Subscription> _watches;
};

} // namespace marigold
