/*
 * Turns the main window's signals and changes of the app settings into state updates and detached
 * tasks. The constructor connects the signals, registers for the host's quit request and watches
 * the settings; the destructor undoes that registration. Moves and resizes go into the window
 * settings in the container as they happen, while minimising asks for a debounced save and pauses
 * rendering until focus or restore resumes it.
 */
#include "managers/window_manager.h"

#include "actions/store_action.h"
#include "common/common_print.h"
#include "common/timing.h"
#include "managers/window.h"
#include "models/config.h"
#include "models/enums.h"
#include "platform/auto_launch.h"
#include "platform/render.h"
#include "providers/settings_providers.h"
#include "state/container.h"

#include <QVBoxLayout>

namespace marigold {

WindowManager::WindowManager(StateContainer &container, Window &window, WindowActions actions, QWidget *child,
                             QWidget *parent)
    : QWidget(parent)
    , _container(container)
    , _window(window)
    , _actions(std::move(actions))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the child to the layout makes this widget its parent, and so its owner.
    if (child)
        layout->addWidget(child);
    _attach();
    windowExtManager().addListener(this);
    _watches.push_back(_container.watch(appSettingProvider, [this](const AppSettingProps &previous, const AppSettingProps &next) {
        // The watch covers the whole settings record, so changes to its other members are dropped
        // here.
        if (previous.autoLaunch == next.autoLaunch)
            return;
        // Copied out because the debounced call can run after this callback has returned and
        // `next` is gone.
        const bool wanted = next.autoLaunch;
        _container.debouncer().call(FunctionTag::autoLaunch, [wanted] {
            detachTask(autoLaunch().updateStatus(wanted), QStringLiteral("autoLaunch"));
        });
    }));
}

WindowManager::~WindowManager()
{
    windowExtManager().removeListener(this);
}

void WindowManager::_attach()
{
    MainWindow *main = _window.widget();
    // Without a main window no signals are connected, but the listener and the settings watch
    // still are.
    if (!main)
        return;
    connect(main, &MainWindow::closeRequested, this, &WindowManager::_onClose);
    connect(main, &MainWindow::focused, this, [] {
        commonPrint().log(QStringLiteral("focus"));
        marigold::render().resume();
    });
    connect(main, &MainWindow::restored, this, [] {
        commonPrint().log(QStringLiteral("restore"));
        marigold::render().resume();
    });
    connect(main, &MainWindow::minimized, this, &WindowManager::_onMinimized);
    connect(main, &MainWindow::moved, this, &WindowManager::_onMoved);
    connect(main, &MainWindow::resized, this, &WindowManager::_onResized);
}

void WindowManager::_onClose()
{
    // Calling an empty `std::function` would throw, so an action that was not supplied is skipped.
    if (_actions.handleBackOrExit)
        detachTask(_actions.handleBackOrExit(), QStringLiteral("handleBackOrExit"));
}

void WindowManager::onShouldTerminate()
{
    if (_actions.handleExit)
        detachTask(_actions.handleExit(), QStringLiteral("handleExit"));
}

void WindowManager::_onMinimized()
{
    storeAction(_container).savePreferencesDebounce();
    commonPrint().log(QStringLiteral("minimize"));
    marigold::render().pause();
}

void WindowManager::_onMoved(QPoint position)
{
    _container.update(windowSettingProvider, [position](WindowProps props) {
        props.top = position.y();
        props.left = position.x();
        return props;
    });
}

void WindowManager::_onResized(QSize size)
{
    _container.update(windowSettingProvider, [size](WindowProps props) {
        props.width = size.width();
        props.height = size.height();
        return props;
    });
}

} // namespace marigold
