#include "common/utf8.h"

#include <cstdint>
#include <cstring>

namespace marigold {

std::optional<qsizetype> utf16LengthOfUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    qsizetype length = 0;
    while (p != end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            // JSON is mostly ASCII: eight bytes at a time while it lasts.
            std::uint64_t word = 0;
            if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) {
                p += 8;
                length += 8;
            } else {
                ++p;
                ++length;
            }
            continue;
        }
        // The sequence's length and the range its second byte must fall in,
        // which rules out overlong forms, surrogates and code points past U+10FFFF.
        int count = 0;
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
            return std::nullopt;
        }
        if (end - p < count || p[1] < low || p[1] > high)
            return std::nullopt;
        for (int i = 2; i < count; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return std::nullopt;
        }
        p += count;
        length += count == 4 ? 2 : 1;
    }
    return length;
}

} // namespace marigold
