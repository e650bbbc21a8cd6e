#pragma once

#include "common/cancel_token.h"
#include "common/scheduler.h"

#include <chrono>
#include <memory>

namespace marigold {

// One limit shared by every wait of an operation: when it runs out, its token
// is cancelled, so whatever listens to the token stops, and it stays expired.
class Deadline {
public:
    Deadline(Scheduler &scheduler, std::chrono::milliseconds limit);
    ~Deadline();
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    [[nodiscard]] const CancelToken &token() const { return _token; }
    [[nodiscard]] bool expired() const { return _token.isCancelled(); }
    [[nodiscard]] std::chrono::milliseconds limit() const { return _limit; }

private:
    std::chrono::milliseconds _limit;
    CancelToken _token;
    std::shared_ptr<ScheduledCall> _timer;
};

} // namespace marigold
