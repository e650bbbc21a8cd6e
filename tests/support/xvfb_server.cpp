/*
 * Runs a virtual X server and a tray program for tests, and inspects or changes windows on that
 * display through Xlib. XvfbServer takes its display name from the number the server prints;
 * TrayHost starts a tray on a display it is given. The queries open their own short-lived
 * connection and walk the window tree from the root, finding windows by title or by process id.
 * Requests to a window go through one helper that finds it, acts and waits for the server to take
 * the requests in.
 */
#include "support/xvfb_server.h"

#include "support/run_task.h"

#include <QList>
#include <QStandardPaths>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace marigold::test {

namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display *)>;

DisplayPtr openDisplay(const QString &name)
{
    // A failed open gives a null pointer, which callers must check before use; otherwise the
    // connection closes when the pointer leaves scope.
    return {XOpenDisplay(name.toLocal8Bit().constData()), [](Display *d) { return d ? XCloseDisplay(d) : 0; }};
}

QString titleOf(Display *display, ::Window window)
{
    char *name = nullptr;
    // A window without a name yields an empty text, and a name that was fetched belongs to the
    // caller and needs XFree.
    if (!XFetchName(display, window, &name) || !name)
        return {};
    const QString title = QString::fromUtf8(name);
    XFree(name);
    return title;
}

// Every window that carries the title, depth first (a window manager would
// have reparented them; here there is none).
void findWindows(Display *display, ::Window from, const QString &title, QList<::Window> &found)
{
    // The starting window is tested as well, before its children.
    if (titleOf(display, from) == title)
        found.append(from);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // If the tree cannot be read, only this branch is skipped; matches found so far stay in the
    // list.
    if (!XQueryTree(display, from, &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i)
        findWindows(display, children[i], title, found);
    if (children)
        XFree(children);
}

// Toolkits keep hidden helper windows under the application's name: the
// viewable window of that title, else the largest.
std::optional<::Window> findWindow(Display *display, ::Window from, const QString &title)
{
    QList<::Window> found;
    findWindows(display, from, title, found);
    std::optional<::Window> best;
    long bestScore = -1;
    for (::Window window : found) {
        XWindowAttributes attributes{};
        // A window whose attributes cannot be read is passed over and does not end the search.
        if (!XGetWindowAttributes(display, window, &attributes))
            continue;
        // The bonus of 2^40 exceeds any possible window area, so viewable always beats hidden: a
        // viewable 10x10 window scores 1'099'511'627'876, a hidden 1280x1024 one 1'310'720. Among
        // equals the first found stays.
        const long score = long(attributes.width) * attributes.height + (attributes.map_state == IsViewable ? (1L << 40) : 0);
        if (score > bestScore) {
            bestScore = score;
            best = window;
        }
    }
    return best;
}

std::optional<qint64> pidOf(Display *display, ::Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    // Asks for a single 32-bit item. A window without the property still answers Success but
    // leaves `data` null, hence the second test.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            != Success
        || !data)
        return std::nullopt;
    std::optional<qint64> pid;
    // Xlib hands out format 32 items as C longs, even where a long has 64 bits, so the cast must
    // be to unsigned long.
    if (format == 32 && count == 1)
        pid = qint64(*reinterpret_cast<unsigned long *>(data));
    XFree(data);
    return pid;
}

// A viewable window of the process below `from`, not counting the top-level
// windows themselves: a docked icon lives inside the tray's window.
bool hasEmbeddedWindow(Display *display, ::Window from, qint64 pid, bool topLevel)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, from, &root, &parent, &children, &count))
        return false;
    bool found = false;
    // Stops at the first match, yet still reaches the XFree below.
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        // For children of the root `topLevel` is true, so they are not tested themselves, only
        // searched. With root > tray > icon, the tray is skipped and the icon is compared. A
        // window without a process id never equals `pid`.
        found = !topLevel && pidOf(display, children[i]) == pid
                && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable;
        found = found || hasEmbeddedWindow(display, children[i], pid, false);
    }
    if (children)
        XFree(children);
    return found;
}

// Does what `act` does to the window of that title, as a window manager would.
bool actOnWindow(const QString &displayName, const QString &title, const std::function<void(Display *, ::Window)> &act)
{
    DisplayPtr display = openDisplay(displayName);
    if (!display)
        return false;
    const auto found = findWindow(display.get(), DefaultRootWindow(display.get()), title);
    if (!found)
        return false;
    act(display.get(), *found);
    // Waits until the server has processed the requests, before the connection closes. A true
    // result means the window was found and acted on, not that its application has responded.
    XSync(display.get(), False);
    return true;
}

} // namespace

XvfbServer::XvfbServer()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    // Each early return in this constructor leaves _display empty, which is how a server that did
    // not come up shows.
    if (program.isEmpty())
        return;
    // -displayfd 1: Xvfb picks a free display and writes its number on stdout.
    _server.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!_server.waitForStarted(10000))
        return;
    // The number may arrive in pieces, so output is gathered up to the newline: "9" and then "9\n"
    // make the display ":99". Silence for 20 seconds or the end of the process also stops the
    // loop.
    QByteArray line;
    while (!line.contains('\n') && _server.waitForReadyRead(20000))
        line += _server.readAllStandardOutput();
    const QByteArray number = line.trimmed();
    if (number.isEmpty())
        return;
    _display = QLatin1Char(':') + QString::fromLatin1(number);
}

XvfbServer::~XvfbServer()
{
    if (_server.state() != QProcess::NotRunning) {
        // Asks for an orderly exit first and forces it after five seconds; the last wait collects
        // a killed process and returns at once if it had already ended.
        _server.terminate();
        if (!_server.waitForFinished(5000))
            _server.kill();
        _server.waitForFinished(5000);
    }
}

std::optional<XvfbServer::WindowInfo> XvfbServer::window(const QString &title) const
{
    if (!started())
        return std::nullopt;
    DisplayPtr display = openDisplay(_display);
    if (!display)
        return std::nullopt;
    const auto found = findWindow(display.get(), DefaultRootWindow(display.get()), title);
    if (!found)
        return std::nullopt;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display.get(), *found, &attributes))
        return std::nullopt;
    // X reports the position relative to the parent window, which for a child of the root means
    // screen coordinates.
    return WindowInfo{attributes.map_state == IsViewable,
                      QRect(attributes.x, attributes.y, attributes.width, attributes.height)};
}

bool XvfbServer::isShown(const QString &title, QSize minimum) const
{
    if (!started())
        return false;
    DisplayPtr display = openDisplay(_display);
    if (!display)
        return false;
    QList<::Window> found;
    findWindows(display.get(), DefaultRootWindow(display.get()), title, found);
    // Tests every window of the title, where window() looks at the best one only. Both sides
    // count: a minimum of 200x100 rejects a window of 200x99.
    return std::any_of(found.begin(), found.end(), [&](::Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display.get(), window, &attributes) && attributes.map_state == IsViewable
            && attributes.width >= minimum.width() && attributes.height >= minimum.height();
    });
}

bool XvfbServer::requestClose(const QString &title) const
{
    return actOnWindow(_display, title, [](Display *display, ::Window window) {
        XEvent event{};
        // This is the message a window manager sends when the user clicks the close button. The
        // application decides what to do with it and may keep the window open.
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With no event mask, the event goes to the client that created the window.
        XSendEvent(display, window, False, NoEventMask, &event);
    });
}

bool XvfbServer::iconify(const QString &title) const
{
    return actOnWindow(_display, title, [](Display *display, ::Window window) {
        const Atom wmState = XInternAtom(display, "WM_STATE", False);
        // WM_STATE holds the state and an icon window, here none. Format 32 data is passed as
        // longs, so the array must not be of int.
        const long state[2] = {IconicState, 0};
        XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(state), 2);
        // Comes after the property change, so an application that reacts to the unmapping already
        // reads the iconic state.
        XUnmapWindow(display, window);
    });
}

TrayHost::TrayHost(const QString &display) : _display(display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    // Without the session bus and Wayland variables the tray has only the given X display to
    // connect to.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    _process.setProcessEnvironment(env);
    _process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                              QStringLiteral("right"), QStringLiteral("--widthtype"),
                                              QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
    // The wait ends without an error after 15 seconds; running() then tells whether a tray is
    // there.
    waitUntil([this] { return running(); }, std::chrono::seconds(15));
}

TrayHost::~TrayHost()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.terminate();
    if (!_process.waitForFinished(5000))
        _process.kill();
    _process.waitForFinished(5000);
}

bool TrayHost::showsIconOf(qint64 pid) const
{
    DisplayPtr display = openDisplay(_display);
    // Passing true marks the root's children as top-level, so the process's ordinary windows do
    // not count as a docked icon.
    return display && hasEmbeddedWindow(display.get(), DefaultRootWindow(display.get()), pid, true);
}

bool TrayHost::running() const
{
    DisplayPtr display = openDisplay(_display);
    // Looks at the owner of the tray selection for screen 0, not at _process, so it turns true
    // once a tray can take icons and not already when the program has been launched.
    return display && XGetSelectionOwner(display.get(), XInternAtom(display.get(), "_NET_SYSTEM_TRAY_S0", False)) != 0;
}

} // namespace marigold::test
