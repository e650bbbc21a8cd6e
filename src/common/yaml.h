#pragma once

#include "common/ordered_json_fwd.h"

#include <string>

namespace marigold {

// Writes a map as block-style YAML: two-space indent, keys plain when they are
// safe plain scalars (else double-quoted), every text value double-quoted or,
// when it spans lines, a literal block; "{}" and "[]" for empty containers;
// other values in their JSON form; a trailing line break. What it writes reads
// back as the same value.
class Yaml {
public:
    [[nodiscard]] std::string encode(const OrderedJson &map) const;
    [[nodiscard]] std::string encode(const nlohmann::json &map) const;
};

const Yaml &yaml();

} // namespace marigold
