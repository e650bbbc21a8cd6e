#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

namespace marigold {

struct WindowProps;

inline constexpr QSize kMinimumWindowSize{380, 400};
inline constexpr QSize kDefaultWindowSize{680, 580};

// The stored size, or 680 × 580 when none is stored yet.
[[nodiscard]] QSize windowSizeOf(const WindowProps &props);

// Shows the window (restoring it when minimised), raises it and makes it active.
void bringToFront(QWidget *window);

// The main window. A close request from the desktop only raises
// closeRequested: what it means (hide to the tray, or exit) is the
// application's decision. A close from code closes.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    // The content, laid over the whole window; replaces the previous one.
    void setContent(QWidget *content);
    [[nodiscard]] QWidget *content() const { return _content; }

Q_SIGNALS:
    void closeRequested();
    void focused();
    void restored();
    void minimized();
    void moved(QPoint position);
    void resized(QSize size);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> _content;
};

// What the program around the application does for the single-instance check.
struct InstanceHooks {
    // This process holds the lock now.
    std::function<void()> locked;
    // Another process holds it: this one is about to end.
    std::function<void()> secondInstance;
};

// The one main window of the run: prepared at start (single-instance check,
// size, minimum size), hidden until the start-up sequence shows it.
class Window {
public:
    Window() = default;
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    void setInstanceHooks(InstanceHooks hooks) { _hooks = std::move(hooks); }
    // How a second instance ends (tests replace it); by default at once, code 0.
    void setTerminate(std::function<void(int)> terminate) { _terminate = std::move(terminate); }

    // Takes the single-instance lock once; a second instance asks the first
    // to come forward and ends here with exit code 0 (false where a test's
    // terminate returns instead).
    bool lockInstance();
    // Takes the lock where the start has not yet, then makes the window with
    // its size and minimum size. Does not show it.
    QCoro::Task<void> init(int osMajorVersion, WindowProps props);
    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    QCoro::Task<void> close();
    [[nodiscard]] QCoro::Task<bool> isVisible() const;

    // Null before init.
    [[nodiscard]] MainWindow *widget() const { return _widget; }
    // Deletes the window while the application object still exists.
    void dispose();

private:
    InstanceHooks _hooks;
    std::function<void(int)> _terminate;
    bool _locked = false;
    QPointer<MainWindow> _widget;
};

Window &window();

} // namespace marigold
