#pragma once

#include "common/completer.h"
#include "common/lifetime.h"
#include "models/core_records.h"
#include "models/view_state.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marigold {

class CoreController;
class StateContainer;

// Everything that touches the desktop rather than the proxy: the orderly
// exit, the close or back request, the window's visibility, the switches of
// the tray and the hot keys, the tray's rebuild and the local address.
class SystemAction {
public:
    static constexpr std::chrono::milliseconds kExitWatchdog = std::chrono::seconds(3);
    static constexpr std::chrono::milliseconds kLocalIpPause = std::chrono::milliseconds(300);

    // The parts of the desktop the exit and the window commands reach. A part
    // left empty is absent on this platform and its step is passed over.
    struct Desktop {
        // Puts back the DNS servers saved when ours were added.
        std::function<QCoro::Task<void>()> restoreDns;
        // Switches the system proxy off on every network service.
        std::function<QCoro::Task<void>()> stopSystemProxy;
        std::function<QCoro::Task<void>(Traffic, TrayState)> updateTray;
        std::function<QCoro::Task<void>()> destroyTray;
        std::function<QCoro::Task<bool>()> isWindowVisible;
        std::function<QCoro::Task<void>()> showWindow;
        std::function<QCoro::Task<void>()> hideWindow;
        std::function<QCoro::Task<void>()> closeWindow;
    };

    // The DNS and system-proxy parts start out as this platform's own. The
    // core shut down at exit is the run's unless one is given.
    explicit SystemAction(StateContainer &container, CoreController *controller = nullptr);
    ~SystemAction();
    SystemAction(const SystemAction &) = delete;
    SystemAction &operator=(const SystemAction &) = delete;

    // The application root puts the tray and the window in.
    void setDesktop(Desktop desktop) { _desktop = std::move(desktop); }
    [[nodiscard]] const Desktop &desktop() const { return _desktop; }
    // What ends the process at the latest after the exit began (tests record it).
    void setWatchdog(std::function<void(std::chrono::milliseconds)> start) { _startWatchdog = std::move(start); }

    // Cleans up and ends the process. Runs once: a second call waits for the
    // first. The watchdog ends the process 3 s after the first call whatever
    // the clean-up does.
    QCoro::Task<void> handleExit();
    // The exit has begun.
    [[nodiscard]] bool isExiting() const { return _exiting.has_value(); }
    // Nothing while back navigation is blocked; else hides to the tray (the
    // settings saved first) or exits, as the user chose.
    QCoro::Task<void> handleBackOrExit();
    QCoro::Task<void> updateVisible();
    void updateAutoLaunch();
    void updateSystemProxy();
    void updateTun();
    // Rebuilds the tray from its state and the latest traffic; not waited for.
    void updateTray();
    // Null for a moment (the screens show it as refreshing), then the address.
    QCoro::Task<void> updateLocalIp();

private:
    QCoro::Task<void> _exit();

    StateContainer &_container;
    CoreController *_controller;
    Desktop _desktop;
    std::function<void(std::chrono::milliseconds)> _startWatchdog;
    std::optional<Completer<void>> _exiting;
    // Watched across awaits: the container may be gone when a wait ends.
    Lifetime _life;
};

inline const QString kSystemActionProvider = QStringLiteral("systemActionProvider");
SystemAction &systemAction(StateContainer &container);

} // namespace marigold
