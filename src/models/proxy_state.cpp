/*
 * Orders delay keys by class, then value, then group flag.
 */
#include "models/proxy_state.h"

namespace marigold {

int DelayState::compareTo(const DelayState &other) const
{
    // Without the class, -1 and 0 would sort ahead of a measured 80.
    const auto rank = [](int delay) { return delay > 0 ? 0 : delay == 0 ? 1 : 2; };
    if (rank(delay) != rank(other.delay))
        return rank(delay) < rank(other.delay) ? -1 : 1;
    if (delay != other.delay)
        return delay < other.delay ? -1 : 1;
    if (group != other.group)
        return group ? -1 : 1;
    return 0;
}

} // namespace marigold
