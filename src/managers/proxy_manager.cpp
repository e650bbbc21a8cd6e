/*
 * Turns each change of the watched cell into a link of a chain. A link waits for the completer of
 * the link before it, runs the update, then completes its own completer, which releases the next.
 * The chain lives in _pendingUpdate, which is always the completer of the newest link.
 */
#include "managers/proxy_manager.h"

#include "common/common_print.h"
#include "models/enums.h"

namespace marigold {

ProxyManager::ProxyManager(Cell<ProxyState> &state, ProxyPlatform &platform, QWidget *child, QObject *parent)
    : QObject(parent)
    , _state(std::static_pointer_cast<Cell<ProxyState>>(state.shared_from_this()))
    , _platform(platform)
    , _child(child)
{
    // The first link has no predecessor, so it starts from a finished completer; without this it
    // would wait forever.
    _pendingUpdate.complete();
    _subscription = _state->watch(
        [this](const ProxyState &previous, const ProxyState &next) {
            if (!(previous == next))
                _scheduleUpdate();
        },
        this);
    _scheduleUpdate();
}

ProxyManager::ProxyManager(Cell<ProxyState> &state, QWidget *child, QObject *parent)
    : ProxyManager(state, proxy(), child, parent)
{
}

ProxyManager::~ProxyManager() = default;

void ProxyManager::_scheduleUpdate()
{
    const auto previous = _pendingUpdate;
    Completer<void> done;
    // Replaced before the coroutine starts, so a change that arrives while it runs queues behind
    // this update and not beside it.
    _pendingUpdate = done;
    _runAfter(previous, done, _life.guard());
}

QCoro::Task<void> ProxyManager::_runAfter(Completer<void> previous, Completer<void> done, LifeGuard life)
{
    co_await previous;
    try {
        // Gone from the window: nothing more to keep in line.
        if (life.alive())
            co_await _update();
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("update system proxy failed: ") + QString::fromUtf8(e.what()), LogLevel::warning);
    } catch (...) {
        commonPrint().log(QStringLiteral("update system proxy failed: unknown error"), LogLevel::warning);
    }
    // Reached after a failure and after the manager's end too; skipped once, it would block every
    // later link.
    done.complete();
}

QCoro::Task<void> ProxyManager::_update()
{
    // The latest state, not the one that scheduled this update. Nothing of
    // the manager is touched after the first wait: it may be gone by then.
    const ProxyState state = _state->get();
    auto &platform = _platform;
    bool ok = false;
    // Both switches must be on; with either off, the system proxy is stopped, also on the first
    // update from the constructor.
    if (state.isStart && state.systemProxy)
        ok = co_await platform.startProxy(state.port, state.bassDomain);
    else
        ok = co_await platform.stopProxy();
    if (!ok)
        commonPrint().log(QStringLiteral("update system proxy failed"), LogLevel::warning);
}

} // namespace marigold
