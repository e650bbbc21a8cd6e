#pragma once

#include "common/lifetime.h"
#include "models/config.h"
#include "state/cell.h"

#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace marigold {

class HotKeyService;
class StateContainer;

// Keeps the desktop's global hot keys equal to the stored bindings, and adds
// the in-window close shortcut (Ctrl+W; Cmd+W on macOS). Every change
// replaces all registrations; changes that come while an update runs are
// applied after it, only the newest.
class HotKeyManager : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // What a bound key does.
        std::function<void(HotAction)> run;
        // The window's close button.
        std::function<void()> closeWindow;
    };

    HotKeyManager(StateContainer &container, HotKeyService &service, Actions actions, QWidget *child = nullptr,
                  QWidget *parent = nullptr);
    ~HotKeyManager() override;

    // True while registrations are being changed (tests wait for it).
    [[nodiscard]] bool isUpdating() const { return _updating; }

Q_SIGNALS:
    void updated();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _onBindings(const QList<HotKeyAction> &bindings);
    QCoro::Task<void> _drain();
    QCoro::Task<void> _apply(QList<HotKeyAction> bindings);

    HotKeyService &_service;
    Actions _actions;
    QWidget *_child = nullptr;
    Subscription _watch;
    std::optional<QList<HotKeyAction>> _previous;
    std::optional<QList<HotKeyAction>> _pending;
    bool _updating = false;
    Lifetime _life;
};

// Only bindings with a key and at least one modifier are registered.
[[nodiscard]] bool isRegistrable(const HotKeyAction &binding);

} // namespace marigold
