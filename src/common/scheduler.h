#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace marigold {

class ScheduledCall {
public:
    virtual ~ScheduledCall() = default;
    // Drops the call if it has not run yet.
    virtual void cancel() = 0;
};

// One-shot timers of the UI event loop, behind an interface so that tests can
// drive time by hand. A scheduled call stays alive until it runs or is
// cancelled; dropping the handle does not cancel it.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual std::shared_ptr<ScheduledCall> callLater(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
};

// The real event-loop timers.
Scheduler &systemScheduler();

} // namespace marigold
