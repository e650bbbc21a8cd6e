/*
 * Schedules a call that cancels the token at the limit, and cancels that call on destruction.
 */
#include "common/deadline.h"

namespace marigold {

Deadline::Deadline(Scheduler &scheduler, std::chrono::milliseconds limit) : _limit(limit)
{
    _timer = scheduler.callLater(limit, [token = _token]() mutable { token.cancel(); });
}

Deadline::~Deadline()
{
    _timer->cancel();
}

} // namespace marigold
