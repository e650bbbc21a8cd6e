#include "common/exit_watchdog.h"

#include "common/common_print.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace marigold {

void startExitWatchdog(std::chrono::milliseconds after)
{
    std::thread([after] {
        std::this_thread::sleep_for(after);
        commonPrint().log(QStringLiteral("exit"));
        std::fflush(nullptr);
        // No destructors and no exit handlers: the UI thread may be in the
        // middle of anything.
        std::_Exit(0);
    }).detach();
}

} // namespace marigold
