#pragma once

#include <QProcess>
#include <QRect>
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
    // Whether a window of that title is mapped and viewable.
    [[nodiscard]] bool isShown(const QString &title) const;
    // What a window manager sends for the close button (WM_DELETE_WINDOW).
    bool requestClose(const QString &title) const;

private:
    QProcess _server;
    QString _display;
};

} // namespace marigold::test
