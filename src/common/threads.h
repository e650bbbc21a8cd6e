#pragma once

// The threads of the application other than the UI thread: the shared worker
// pool lives behind runInBackground (common/background_task.h); these are the
// two other things code asks of threads.

#include <chrono>

class QThreadPool;

namespace marigold {

// True on the application's UI thread, and before the application exists.
[[nodiscard]] bool onUiThread();

// A worker pool of its own for work that must not queue behind the shared
// pool (nor hold it up): at most `maxThreads` at once, an idle thread ends
// after `idleExpiry`. It lives for the rest of the run; pass it to
// runInBackground.
[[nodiscard]] QThreadPool *ownWorkerPool(int maxThreads, std::chrono::milliseconds idleExpiry);

} // namespace marigold
