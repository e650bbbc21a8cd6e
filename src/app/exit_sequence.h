#pragma once

#include <QCoroTask>

#include <chrono>

namespace marigold {

class StateContainer;

inline constexpr std::chrono::seconds kExitWatchdog{3};

// The orderly exit: DNS restored and the system proxy switched off together,
// then the window closed and the core shut down, "exit" logged and the process
// ended; whatever hangs or fails, the process ends within 3 s.
QCoro::Task<void> handleExit(StateContainer &container);
// The close button: nothing while back is blocked; with minimise-on-exit the
// settings are written at once and the window hides; otherwise the exit.
QCoro::Task<void> handleBackOrExit(StateContainer &container);

} // namespace marigold
