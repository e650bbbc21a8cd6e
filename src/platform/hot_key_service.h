#pragma once

#include "common/errors.h"
#include "common/service.h"
#include "models/enums.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>

struct _XDisplay; // Xlib's Display
class QSocketNotifier;

namespace marigold {

// A hot key the desktop refused: a key without a symbol here, a modifier the
// desktop lacks, or a combination another program holds.
struct HotKeyError : Error {
    using Error::Error;
};

// One system-wide hot key: the physical key (USB HID usage) with its modifiers.
struct HotKey {
    QString identifier;
    quint32 usage = 0;
    QList<KeyboardModifier> modifiers;
};

// Global hot keys that work while other programs have the focus.
class HotKeyService {
public:
    virtual ~HotKeyService() = default;

    // False where the desktop offers no global hot keys (no X server).
    [[nodiscard]] virtual bool available() const = 0;
    // Throws HotKeyError when the desktop refuses it. Where hot keys are
    // unavailable nothing is registered.
    virtual QCoro::Task<void> registerHotKey(HotKey hotKey, std::function<void()> onKeyDown) = 0;
    virtual QCoro::Task<void> unregisterAll() = 0;
};

// Global hot keys of an X server, through its own connection (so they work
// whatever Qt draws with): XGrabKey on the root window. Meta is the Super key.
class X11HotKeyService final : public QObject, public HotKeyService {
    Q_OBJECT
public:
    // The display of $DISPLAY when empty.
    explicit X11HotKeyService(const QString &displayName = {}, QObject *parent = nullptr);
    ~X11HotKeyService() override;

    [[nodiscard]] bool available() const override { return _display != nullptr; }
    QCoro::Task<void> registerHotKey(HotKey hotKey, std::function<void()> onKeyDown) override;
    QCoro::Task<void> unregisterAll() override;

    [[nodiscard]] std::size_t registeredCount() const { return _grabs.size(); }

private:
    struct Grab {
        unsigned keyCode = 0;
        unsigned modifiers = 0;
        std::function<void()> onKeyDown;
    };

    void _grab(const HotKey &hotKey, std::function<void()> onKeyDown);
    void _ungrab(const Grab &grab);
    void _readEvents();
    void _readLater();
    void _reportUnavailable();

    _XDisplay *_display = nullptr;
    std::unique_ptr<QSocketNotifier> _notifier;
    std::map<QString, Grab> _grabs;
    bool _reportedUnavailable = false;
};

template<>
ServiceSlot<HotKeyService> &serviceSlot<HotKeyService>();

// The run's global hot keys (the X server's where there is one).
HotKeyService &hotKeyService();

} // namespace marigold
