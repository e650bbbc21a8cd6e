#pragma once

#include "platform/window_ext_manager.h"
#include "state/cell.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <vector>

namespace marigold {

class StateContainer;
class Window;

// The system action's answers to the window's close button and the host's
// quit request.
struct WindowActions {
    std::function<QCoro::Task<void>()> handleBackOrExit;
    std::function<QCoro::Task<void>()> handleExit;
};

// Keeps the window and the settings in step: close, focus, restore and
// minimise reactions, the stored position and size, the host's quit request,
// and launch at login following its setting.
class WindowManager : public QWidget, public WindowExtListener {
    Q_OBJECT
public:
    WindowManager(StateContainer &container, Window &window, WindowActions actions, QWidget *child = nullptr,
                  QWidget *parent = nullptr);
    ~WindowManager() override;

    void onShouldTerminate() override;

private:
    void _attach();
    void _onClose();
    void _onMinimized();
    void _onMoved(QPoint position);
    void _onResized(QSize size);

    StateContainer &_container;
    Window &_window;
    WindowActions _actions;
    std::vector<Subscription> _watches;
};

} // namespace marigold
