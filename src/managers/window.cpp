/*
 * Holds the main window's life from the instance lock to its deletion. Window owns the
 * process-wide state: lockInstance must succeed before init makes the widget, and show, hide and
 * close do nothing to a widget that is not there. MainWindow turns Qt's events into signals and
 * leaves the decisions to its listeners. Showing and hiding also resume and pause drawing.
 */
#include "managers/window.h"

#include "common/common_print.h"
#include "models/config.h"
#include "platform/render.h"
#include "platform/single_instance_lock.h"
#include "platform/system.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

#include <unistd.h>

namespace marigold {

QSize windowSizeOf(const WindowProps &props)
{
    // One missing side discards both: 800 × 0 gives the default size, not 800 × 580.
    if (props.width <= 0 || props.height <= 0)
        return kDefaultWindowSize;
    return QSize(int(props.width), int(props.height));
}

void bringToFront(QWidget *window)
{
    // Drawing comes back first, also where no focus event follows.
    render().resume();
    // A plain show would leave a minimised window minimised.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

MainWindow::MainWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("MARIGOLD"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void MainWindow::setContent(QWidget *content)
{
    // Deleted later, from the event loop, so content may be replaced from within one of its own
    // handlers.
    if (_content)
        _content->deleteLater();
    _content = content;
    if (content)
        layout()->addWidget(content);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Spontaneous events come from the window system; close() called in code sends one that is
    // not, and passes.
    if (!event->spontaneous()) {
        event->accept();
        return;
    }
    event->ignore();
    Q_EMIT closeRequested();
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The event comes on losing activation too, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Q_EMIT focused();
    } else if (event->type() == QEvent::WindowStateChange) {
        // The old state separates a return from minimised from other changes: maximising a normal
        // window emits neither signal.
        const auto previous = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        if (windowState() & Qt::WindowMinimized)
            Q_EMIT minimized();
        else if (previous & Qt::WindowMinimized)
            Q_EMIT restored();
    }
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    Q_EMIT moved(pos());
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Q_EMIT resized(size());
}

void Window::dispose()
{
    // Cleared first, so systemUtil is not left with a pointer to a deleted window. The QPointer
    // turns null on deletion, so a second dispose deletes nothing.
    systemUtil().setWindow(nullptr);
    delete _widget.data();
}

bool Window::lockInstance()
{
    if (_locked)
        return true;
    if (!singleInstanceLock().acquire()) {
        commonPrint().log(QStringLiteral("another instance is running"));
        if (_hooks.secondInstance)
            _hooks.secondInstance();
        if (_terminate) {
            // If the replacement returns, _locked stays false: init then leaves without a widget,
            // and a later call tries the lock again.
            _terminate(0);
            return false;
        }
        // _exit skips destructors and the usual flush of stdio buffers, so buffered output is
        // written out first.
        std::fflush(nullptr);
        ::_exit(0);
    }
    _locked = true;
    if (_hooks.locked)
        _hooks.locked();
    return true;
}

QCoro::Task<void> Window::init(int osMajorVersion, WindowProps props)
{
    (void)osMajorVersion; // the hidden title bar style is macOS's; here the desktop draws it
    if (!lockInstance())
        co_return;
    // A repeated init keeps the existing widget and only resets its state and sizes.
    if (!_widget)
        _widget = new MainWindow;
    _widget->setWindowState(Qt::WindowNoState);
    _widget->setMinimumSize(kMinimumWindowSize);
    // Each side is raised on its own: a stored 300 × 900 opens as 380 × 900.
    _widget->resize(windowSizeOf(props).expandedTo(kMinimumWindowSize));
    systemUtil().setWindow(_widget);
    co_return;
}

QCoro::Task<void> Window::show()
{
    if (_widget)
        bringToFront(_widget);
    co_return;
}

QCoro::Task<void> Window::hide()
{
    // Drawing stops a while after the window went.
    render().pause();
    if (_widget)
        _widget->hide();
    co_return;
}

QCoro::Task<void> Window::close()
{
    if (!_widget)
        co_return;
    // Arrives in closeEvent as a close from code, so it is accepted without raising
    // closeRequested.
    _widget->close();
}

QCoro::Task<bool> Window::isVisible() const
{
    const bool visible = _widget && _widget->isVisible();
    commonPrint().log(QStringLiteral("window visible check: %1").arg(visible ? QStringLiteral("true") : QStringLiteral("false")));
    co_return visible;
}

Window &window()
{
    // Its QPointer does not own the widget, so the end of this static deletes no window; dispose
    // has to.
    static Window instance;
    return instance;
}

} // namespace marigold
