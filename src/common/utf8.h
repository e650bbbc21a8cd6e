#pragma once

#include <QtGlobal>

#include <optional>
#include <string_view>

namespace marigold {

// The length of the valid UTF-8 sequence that the bytes start with (1 for
// ASCII), or 0 when they start with none: no overlong forms, surrogates,
// code points past U+10FFFF, stray or missing continuation bytes.
[[nodiscard]] inline size_t utf8SequenceLength(std::string_view bytes)
{
    const auto at = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    // The range the second byte must fall in rules out overlong forms,
    // surrogates and code points past U+10FFFF.
    size_t count = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < count || at(1) < low || at(1) > high)
        return 0;
    for (size_t i = 2; i < count; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
    }
    return count;
}

// The length in UTF-16 units of UTF-8 bytes, read strictly (as above); none
// when they are not valid UTF-8. Lets bytes be checked and measured as a text
// without being decoded into one.
[[nodiscard]] std::optional<qsizetype> utf16LengthOfUtf8(std::string_view bytes);

} // namespace marigold
