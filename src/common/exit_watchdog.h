#pragma once

#include <chrono>

namespace marigold {

// Ends the process with exit code 0 once `after` has passed, from a thread of
// its own: a blocked UI loop or a hung clean-up cannot hold the process. It
// logs "exit" first and is never cancelled.
void startExitWatchdog(std::chrono::milliseconds after);

} // namespace marigold
