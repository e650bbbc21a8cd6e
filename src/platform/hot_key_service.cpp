/*
 * Grabs key combinations on the X root window over a connection of its own and runs a callback for
 * each matching press. Registration turns the key into a key code and the modifiers into a mask,
 * grabs every lock variant of the pair, and records the binding only once the server has accepted
 * them all. Presses come back through the socket notifier or through a read queued after a sync,
 * and both routes end in the same scan of the recorded bindings.
 */
#include "platform/hot_key_service.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "platform/physical_keys.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <X11/Xlib.h>

#include <array>

namespace marigold {

namespace {

// Lock states that must not stop a hot key: Num Lock (Mod2) always, Caps
// Lock unless the binding asks for it.
constexpr std::array<unsigned, 2> kIgnoredLocks{Mod2Mask, LockMask};

unsigned maskOf(KeyboardModifier modifier)
{
    switch (modifier) {
    case KeyboardModifier::alt:
        return Mod1Mask;
    case KeyboardModifier::capsLock:
        return LockMask;
    case KeyboardModifier::control:
        return ControlMask;
    case KeyboardModifier::meta:
        return Mod4Mask; // Super
    case KeyboardModifier::shift:
        return ShiftMask;
    case KeyboardModifier::fn:
        break;
    }
    // Only Fn leaves the switch. The throw comes while the mask is still being built, so no grab
    // has been sent by then.
    throw HotKeyError(QStringLiteral("The Fn key is not a modifier on this desktop"));
}

// The variants of a grab with every combination of the lock states it ignores.
QList<unsigned> variantsOf(unsigned modifiers)
{
    // A lock the binding names is required, not ignored. Control alone leaves both locks here and
    // gives four variants: plain, with Num Lock, with Caps Lock, with both. Control with Caps Lock
    // gives two.
    QList<unsigned> ignored;
    for (unsigned lock : kIgnoredLocks) {
        if (!(modifiers & lock))
            ignored.append(lock);
    }
    QList<unsigned> out;
    // Each value of bits picks one subset of the ignored locks: bit 0 stands for the first entry,
    // bit 1 for the second. Zero picks none, which yields the plain combination.
    for (unsigned bits = 0; bits < (1u << ignored.size()); ++bits) {
        unsigned extra = 0;
        for (int i = 0; i < ignored.size(); ++i) {
            if (bits & (1u << i))
                extra |= ignored[i];
        }
        out.append(modifiers | extra);
    }
    return out;
}

// Xlib reports a refused grab through its global error handler, later; a
// sync inside this scope catches it.
class ErrorTrap {
public:
    // The handler is global to the process, so the previous one is kept and put back at the end of
    // the scope. The code is cleared here and nowhere else: a second sync in the same scope still
    // returns an earlier error.
    ErrorTrap() : _previous(XSetErrorHandler(&ErrorTrap::handle)) { lastError() = 0; }
    ~ErrorTrap() { XSetErrorHandler(_previous); }
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

    [[nodiscard]] int sync(Display *display)
    {
        // Waits until the server has handled every request sent so far, so that their errors have
        // reached the handler. False keeps queued events instead of discarding them.
        XSync(display, False);
        return lastError();
    }

private:
    static int &lastError()
    {
        // Static because an Xlib error handler is a plain function with no pointer to the trap.
        static int code = 0;
        return code;
    }
    static int handle(Display *, XErrorEvent *event)
    {
        lastError() = event->error_code;
        return 0;
    }

    XErrorHandler _previous;
};

} // namespace

X11HotKeyService::X11HotKeyService(const QString &displayName, QObject *parent) : QObject(parent)
{
    const QByteArray name = displayName.toLocal8Bit();
    // A failed open leaves the display null. The object still exists then, but registering only
    // logs a warning.
    _display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!_display)
        return;
    XSelectInput(_display, DefaultRootWindow(_display), KeyPressMask);
    _notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(_display), QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { _readEvents(); });
}

X11HotKeyService::~X11HotKeyService()
{
    // The notifier watches the connection's socket, so it must go before the connection is closed.
    _notifier.reset();
    if (_display)
        XCloseDisplay(_display);
}

void X11HotKeyService::_reportUnavailable()
{
    if (_reportedUnavailable)
        return;
    _reportedUnavailable = true;
    commonPrint().log(QStringLiteral("Global hot keys unavailable: no X server"), LogLevel::warning);
}

QCoro::Task<void> X11HotKeyService::registerHotKey(HotKey hotKey, std::function<void()> onKeyDown)
{
    if (!_display) {
        _reportUnavailable();
        co_return;
    }
    // A HotKeyError thrown in here is held by the task and reaches the caller when it is awaited.
    _grab(hotKey, std::move(onKeyDown));
    co_return;
}

void X11HotKeyService::_grab(const HotKey &hotKey, std::function<void()> onKeyDown)
{
    const unsigned long keySym = x11KeySym(hotKey.usage);
    // Zero stands for a key without a symbol as well as for a symbol this keyboard cannot produce;
    // both end in the same error.
    const unsigned keyCode = keySym ? XKeysymToKeycode(_display, keySym) : 0;
    if (!keyCode)
        throw HotKeyError(QStringLiteral("No key on this keyboard for %1").arg(keyLabel(hotKey.usage)));
    unsigned modifiers = 0;
    for (KeyboardModifier modifier : hotKey.modifiers)
        modifiers |= maskOf(modifier);

    Grab grab{keyCode, modifiers, std::move(onKeyDown)};
    ErrorTrap trap;
    const Window root = DefaultRootWindow(_display);
    // These requests are only sent here; a refusal shows up at the sync below.
    for (unsigned variant : variantsOf(modifiers))
        XGrabKey(_display, int(keyCode), variant, root, False, GrabModeAsync, GrabModeAsync);
    // One refused variant fails the whole hot key, since it would otherwise work or not depending
    // on the lock keys. The variants that were granted are released before the throw, and the new
    // binding is never recorded.
    if (trap.sync(_display) != 0) {
        _ungrab(grab);
        (void)trap.sync(_display);
        throw HotKeyError(QStringLiteral("Another program holds the hot key with %1").arg(keyLabel(hotKey.usage)));
    }
    if (auto old = _grabs.find(hotKey.identifier); old != _grabs.end()) {
        _ungrab(old->second);
        _grabs.erase(old);
    }
    _grabs.emplace(hotKey.identifier, std::move(grab));
    _readLater();
}

void X11HotKeyService::_readLater()
{
    // A sync may have pulled events into Xlib's queue, where the socket
    // notifier no longer sees them.
    QMetaObject::invokeMethod(this, [this] { _readEvents(); }, Qt::QueuedConnection);
}

void X11HotKeyService::_ungrab(const Grab &grab)
{
    const Window root = DefaultRootWindow(_display);
    for (unsigned variant : variantsOf(grab.modifiers))
        XUngrabKey(_display, int(grab.keyCode), variant, root);
}

QCoro::Task<void> X11HotKeyService::unregisterAll()
{
    if (_display) {
        ErrorTrap trap;
        for (const auto &[id, grab] : _grabs)
            _ungrab(grab);
        (void)trap.sync(_display);
        // Presses that the sync pulled in are read from the event loop, by which time the map
        // below has been cleared.
        _readLater();
    }
    _grabs.clear();
    co_return;
}

void X11HotKeyService::_readEvents()
{
    // Holds copies of the callbacks, so one that clears the registrations does not destroy the
    // function being run.
    QList<std::function<void()>> due;
    // The queue is drained completely, because the notifier reports new socket data and not events
    // Xlib already holds. Checking first also keeps XNextEvent from blocking.
    while (XPending(_display) > 0) {
        XEvent event;
        XNextEvent(_display, &event);
        if (event.type != KeyPress)
            continue;
        // Drops Num Lock and the mouse button bits. With Control, Num Lock and Caps Lock down,
        // Control and Caps Lock remain; a binding of Control alone then drops Caps Lock too and
        // matches.
        const unsigned state = event.xkey.state & (ShiftMask | LockMask | ControlMask | Mod1Mask | Mod4Mask);
        for (const auto &[id, grab] : _grabs) {
            const unsigned wanted = grab.modifiers;
            // Caps Lock counts only where the binding names it.
            const unsigned seen = (wanted & LockMask) ? state : (state & ~unsigned(LockMask));
            if (grab.keyCode == event.xkey.keycode && seen == wanted)
                due.append(grab.onKeyDown);
        }
    }
    // Handlers may change the registrations; they run after the scan.
    for (const auto &handler : due)
        handler();
}

template<>
ServiceSlot<HotKeyService> &serviceSlot<HotKeyService>()
{
    static ServiceSlot<HotKeyService> slot([]() -> HotKeyService & {
        // Turns null when the application object deletes its child, so the pointer is never left
        // dangling.
        static QPointer<X11HotKeyService> shared;
        if (!shared)
            // Owned by the application object: its socket notifier must end before the event loop does.
            shared = new X11HotKeyService({}, QCoreApplication::instance());
        return *shared;
    });
    return slot;
}

HotKeyService &hotKeyService()
{
    return serviceSlot<HotKeyService>().get();
}

} // namespace marigold
