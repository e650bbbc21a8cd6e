#pragma once

#include <stdexcept>

namespace marigold {

// A call that is not allowed in the current state: the IPC binding used before
// it was initialised, the core not answering a request that must be answered.
struct StateError : std::logic_error {
    using std::logic_error::logic_error;
};

} // namespace marigold
