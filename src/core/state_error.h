#pragma once

#include "common/errors.h"

#include <stdexcept>

namespace marigold {

// A call that is not allowed in the current state: the IPC binding used before
// it was initialised, the core not answering a request that must be answered.
struct StateError : Error {
    using Error::Error;
};

} // namespace marigold
