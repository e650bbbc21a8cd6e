#pragma once

// The name of the insertion-ordered JSON type, for headers that only pass it
// by reference; common/ordered_json.h defines it.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <utility>

namespace marigold {

template<class Key, class T, class IgnoredLess = std::less<Key>,
         class IgnoredAllocator = std::allocator<std::pair<const Key, T>>>
class JsonObjectMap;

using OrderedJson = nlohmann::basic_json<JsonObjectMap>;

} // namespace marigold
