#pragma once

#include <stdexcept>

namespace marigold {

// An argument that names no supported value, or is otherwise out of range.
struct ArgumentError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// A JSON value of the wrong type, or a required key that is missing; the
// message starts with the path of keys that led to it.
struct JsonReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace marigold
