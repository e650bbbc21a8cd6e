#pragma once

#include "common/errors.h"
#include "common/ordered_json_fwd.h"

#include <string>

namespace marigold {

// A value nested deeper than JSON from outside may be (kMaxJsonDepth).
struct YamlDepthError : ArgumentError {
    using ArgumentError::ArgumentError;
};

// Writes a map as block-style YAML: two-space indent, keys plain when they are
// safe plain scalars (else double-quoted), every text value double-quoted or,
// when it spans lines, a literal block; "{}" and "[]" for empty containers;
// other values in their JSON form; a trailing line break. What it writes is
// valid UTF-8 and reads back as the same value, except that a byte of a text
// that is not valid UTF-8 becomes U+FFFD. Floats always carry a point; a key
// too long for an implicit key is written in the explicit "? key" form.
// Throws YamlDepthError for a value nested too deep.
class Yaml {
public:
    [[nodiscard]] std::string encode(const OrderedJson &map) const;
    [[nodiscard]] std::string encode(const nlohmann::json &map) const;
};

const Yaml &yaml();

} // namespace marigold
