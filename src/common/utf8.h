#pragma once

#include <QtGlobal>

#include <optional>
#include <string_view>

namespace marigold {

// The length in UTF-16 units of UTF-8 bytes, read strictly (no overlong
// forms, surrogates, code points past U+10FFFF, stray or missing continuation
// bytes); none when they are not valid UTF-8. Lets bytes be checked and
// measured as a text without being decoded into one.
[[nodiscard]] std::optional<qsizetype> utf16LengthOfUtf8(std::string_view bytes);

} // namespace marigold
