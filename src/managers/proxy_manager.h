#pragma once

#include "common/completer.h"
#include "common/lifetime.h"
#include "platform/system_proxy_plugin.h"
#include "models/view_state.h"
#include "state/cell.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace marigold {

// Keeps the operating system's proxy in line with the proxy state: on every
// change it schedules an update; updates run one at a time, in order, and
// each applies the state current when it runs, so quick changes end with the
// system matching the last state.
class ProxyManager : public QObject {
    Q_OBJECT
public:
    ProxyManager(Cell<ProxyState> &state, ProxyPlatform &platform, QWidget *child = nullptr,
                 QObject *parent = nullptr);
    explicit ProxyManager(Cell<ProxyState> &state, QWidget *child = nullptr, QObject *parent = nullptr);
    ~ProxyManager() override;

    [[nodiscard]] QWidget *child() const { return _child; }
    // Completes when the last update scheduled so far has run.
    [[nodiscard]] QCoro::Task<void> pendingUpdate() const { return _pendingUpdate.future(); }

private:
    void _scheduleUpdate();
    QCoro::Task<void> _runAfter(Completer<void> previous, Completer<void> done, LifeGuard life);
    QCoro::Task<void> _update();

    std::shared_ptr<Cell<ProxyState>> _state;
    ProxyPlatform &_platform;
    QPointer<QWidget> _child;
    Completer<void> _pendingUpdate;
    Subscription _subscription;
    Lifetime _life;
};

} // namespace marigold
