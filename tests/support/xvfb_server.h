#pragma once

#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace marigold::test {

// A real X server of the test's own (Xvfb on a display number it picks),
// started like the tests' other servers and stopped with the object.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    [[nodiscard]] bool started() const { return !_display.isEmpty(); }
    // ":N"
    [[nodiscard]] QString display() const { return _display; }

    struct WindowInfo {
        bool viewable = false;
        QRect geometry;
    };
    // The top-level window of that title, if the server has one; the first
    // found when several have it.
    [[nodiscard]] std::optional<WindowInfo> window(const QString &title) const;
    // Whether a window of that title, at least `minimum` in size, is mapped
    // and viewable (a docked tray icon may carry the application's name too).
    [[nodiscard]] bool isShown(const QString &title, QSize minimum = {0, 0}) const;
    // What a window manager sends for the close button (WM_DELETE_WINDOW).
    bool requestClose(const QString &title) const;
    // What a window manager does to minimise the window: WM_STATE iconic, unmapped.
    bool iconify(const QString &title) const;

private:
    QProcess _server;
    QString _display;
};

// A system tray (trayer, docked at the top right) on an X server, for as long
// as the object lives.
class TrayHost {
public:
    explicit TrayHost(const QString &display);
    ~TrayHost();
    TrayHost(const TrayHost &) = delete;
    TrayHost &operator=(const TrayHost &) = delete;

    // Whether the system tray selection has an owner.
    [[nodiscard]] bool running() const;
    // Whether an icon of that process is docked and shown in the tray.
    [[nodiscard]] bool showsIconOf(qint64 pid) const;

private:
    QProcess _process;
    QString _display;
};

} // namespace marigold::test
