/*
 * Checks UTF-8 and counts its UTF-16 units in one pass, stopping at the first invalid sequence.
 */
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
        // JSON is mostly ASCII: eight bytes at a time while it lasts.
        std::uint64_t word = 0;
        // The mask tests the top bit of all eight bytes, so byte order does not matter; memcpy
        // allows any alignment.
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) {
            p += 8;
            length += 8;
            continue;
        }
        const size_t count = utf8SequenceLength(std::string_view(reinterpret_cast<const char *>(p), size_t(end - p)));
        if (count == 0)
            return std::nullopt;
        p += count;
        // Four-byte sequences become a surrogate pair: sequences of 1, 3 and 4 bytes give 1 + 1 +
        // 2 = 4.
        length += count == 4 ? 2 : 1;
    }
    return length;
}

} // namespace marigold
