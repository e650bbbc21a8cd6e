#pragma once

#include "common/completer.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace marigold {

class CoreController;
class StateContainer;
CoreController &coreController();

// Drives the core's lifecycle as the user sees it, through the core status
// cell: connect, initialise, restart, start on demand.
class CoreAction {
public:
    static constexpr std::chrono::milliseconds kMinConnectTime = std::chrono::milliseconds(300);

    // What the core action asks of other actions and of the message queue.
    struct Hooks {
        std::function<QCoro::Task<void>()> updateGroups;
        // Applies the current profile again (forced).
        std::function<QCoro::Task<void>()> applyProfile;
        // Starts the proxy on a freshly initialised core.
        std::function<QCoro::Task<void>()> startProxy;
        std::function<void(const QString &)> showNotifier;
    };

    // Timers come from the container's scheduler. The hooks start out asking
    // the container's proxies and setup actions and the global state.
    explicit CoreAction(StateContainer &container, CoreController &controller = coreController());

    // Tests put their own in place.
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }

    // Starts the core and waits for its connection, at least 300 ms.
    QCoro::Task<void> connectCore();
    // Initialises the core once per core process.
    QCoro::Task<void> initCore();
    // Stops, starts and initialises the core, then brings the proxy back. A
    // restart asked for while one runs waits for it and then runs in turn.
    QCoro::Task<void> restartCore(bool isStart = false);
    // Starts the core when none is connected; true when it did.
    QCoro::Task<bool> tryStartCore();

private:
    QCoro::Task<void> _restart(bool isStart);

    StateContainer &_container;
    CoreController &_controller;
    Hooks _hooks;
    std::optional<Completer<void>> _restarting;
};

inline const QString kCoreActionProvider = QStringLiteral("coreActionProvider");
// The container's one core action.
CoreAction &coreAction(StateContainer &container);

} // namespace marigold
