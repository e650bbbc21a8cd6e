/*
 * Moves the core through connecting, initialising and restarting, and publishes each step in the
 * core status cell. A restart is the full path: shut down, connectCore, initCore, then one hook
 * that brings back either the profile or the proxy. Starting on demand uses the same path, so it
 * queues behind a running restart. Other actions are reached only through the hooks, which may be
 * unset and are checked before use.
 */
#include "actions/core_action.h"

#include "actions/dialog_service.h"
#include "actions/proxies_action.h"
#include "actions/setup_action.h"
#include "common/common_print.h"
#include "common/timing.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "models/enums.h"
#include "providers/runtime_providers.h"
#include "state/container.h"

namespace marigold {

CoreAction::CoreAction(StateContainer &container, CoreController &controller)
    : _container(container), _controller(controller)
{
    // The lookup happens when the hook runs, so building this action does not need the proxies or
    // setup action yet.
    _hooks.updateGroups = [&container] { return proxiesAction(container).updateGroups(); };
    _hooks.applyProfile = [&container] {
        SetupAction::ApplyOptions options;
        options.force = true;
        return setupAction(container).applyProfile(options);
    };
    _hooks.startProxy = [&container] {
        SetupAction::StatusOptions options;
        options.isInit = true;
        return setupAction(container).updateStatus(true, options);
    };
    _hooks.showNotifier = [](const QString &text) { dialogService().showNotifier(text); };
}

CoreAction &coreAction(StateContainer &container)
{
    return container.action<CoreAction>(kCoreActionProvider);
}

QCoro::Task<void> CoreAction::connectCore()
{
    _container.set(coreStatusProvider, CoreStatus::connecting);
    // Both at once: the step takes at least the minimum even when the core is quick.
    QCoro::Task<void> minimum = sleepFor(kMinConnectTime, _container.scheduler());
    QString message;
    try {
        message = co_await _controller.preload();
    } catch (const CoreStartCancelled &) {
        // A restart stopped this core before it connected; the status and
        // any notice are the restart's own.
        co_return;
    }
    // An empty message means the core connected; otherwise it is the text shown to the user. The
    // wait comes first, so a quick failure also shows the connecting status for the minimum time.
    co_await std::move(minimum);
    if (!message.isEmpty()) {
        _container.set(coreStatusProvider, CoreStatus::disconnected);
        if (_hooks.showNotifier)
            _hooks.showNotifier(message);
        co_return;
    }
    _container.set(coreStatusProvider, CoreStatus::connected);
}

QCoro::Task<void> CoreAction::initCore()
{
    // A core that is already initialised only has its groups refreshed; init runs for the others,
    // and its result is logged, not thrown.
    const bool isInit = co_await _controller.isInit();
    const int version = _container.read(versionProvider);
    if (isInit) {
        if (_hooks.updateGroups)
            co_await _hooks.updateGroups();
        co_return;
    }
    const bool result = co_await _controller.init(version);
    commonPrint().log(QStringLiteral("init result: %1").arg(result ? QStringLiteral("true") : QStringLiteral("false")),
                      LogLevel::info);
}

QCoro::Task<void> CoreAction::restartCore(bool isStart)
{
    // Restarts run one after another: two at once would stop each other's core.
    while (_restarting)
        co_await *_restarting;
    Completer<void> done;
    _restarting = done;
    // The destructor also runs when _restart throws, so waiting restarts are not left hanging. The
    // reset must precede complete: a waiter resumed by it may store its own completer, which a
    // later reset would erase.
    struct Release {
        CoreAction *self;
        Completer<void> done;
        ~Release()
        {
            self->_restarting.reset();
            done.complete();
        }
    } release{this, done};
    co_await _restart(isStart);
}

QCoro::Task<void> CoreAction::_restart(bool isStart)
{
    // Read before the next line overwrites the status, because shutdown needs to know whether the
    // core was up.
    const bool wasUp = _container.read(coreStatusProvider) != CoreStatus::disconnected;
    _container.set(coreStatusProvider, CoreStatus::disconnected);
    co_await _controller.shutdown(wasUp);
    co_await connectCore();
    co_await initCore();
    // Read after the awaits, so a proxy started or stopped in the meantime counts. The profile
    // alone is applied only when neither the caller nor the flag wants the proxy running.
    if (!isStart && !_container.read(isStartProvider)) {
        if (_hooks.applyProfile)
            co_await _hooks.applyProfile();
        co_return;
    }
    if (_hooks.startProxy)
        co_await _hooks.startProxy();
}

QCoro::Task<bool> CoreAction::tryStartCore()
{
    if (_controller.isCompleted())
        co_return false;
    co_await restartCore(true);
    co_return true;
}

} // namespace marigold
