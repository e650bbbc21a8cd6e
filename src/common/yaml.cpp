#include "common/yaml.h"

#include "common/json_ext.h"
#include "common/ordered_json.h"
#include "common/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace marigold {

namespace {

constexpr std::string_view kSpaces = "                                                                ";

void indentTo(std::string &out, int indent)
{
    while (indent > 0) {
        const int n = std::min<int>(indent, int(kSpaces.size()));
        out.append(kSpaces.data(), n);
        indent -= n;
    }
}

// Characters a double-quoted scalar must escape, line breaks YAML 1.1 readers
// see in U+0085, U+2028 and U+2029, and bytes that are not valid UTF-8 (length
// 1), which are written as U+FFFD. A valid sequence that needs nothing gives
// its length, so a scan can step over it whole.
bool needsEscape(std::string_view s, size_t i, size_t &length)
{
    const auto c = static_cast<unsigned char>(s[i]);
    length = 1;
    if (c < 0x80)
        return c < 0x20 || c == 0x7F || c == '"' || c == '\\';
    length = utf8SequenceLength(std::string_view(s.data() + i, s.size() - i));
    if (length == 0) {
        length = 1;
        return true;
    }
    const auto next = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    return (c == 0xC2 && next(1) == 0x85) || (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9))
           || (c == 0xEF && next(1) == 0xBB && next(2) == 0xBF);
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes that may need an escape: controls, quote, backslash, DEL and every
// byte past ASCII. Most texts have none, and a table lookup per byte finds
// that out fast.
constexpr auto kMayEscape = [] {
    std::array<bool, 256> table {};
    for (int c = 0; c < 0x20; ++c)
        table[c] = true;
    for (int c = 0x7F; c < 0x100; ++c)
        table[c] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// Valid sequences past ASCII that need nothing are stepped over whole.
size_t firstMayEscape(std::string_view s, size_t from)
{
    while (from < s.size()) {
        const auto c = static_cast<unsigned char>(s[from]);
        if (!kMayEscape[c]) {
            ++from;
            continue;
        }
        if (c < 0x80 || c == 0xC2 || c == 0xE2 || c == 0xEF)
            return from;
        // Most of CJK: three bytes whose second and third may be any continuation byte.
        if (c >= 0xE3 && c <= 0xEC && s.size() - from >= 3 && (static_cast<unsigned char>(s[from + 1]) & 0xC0) == 0x80
            && (static_cast<unsigned char>(s[from + 2]) & 0xC0) == 0x80) {
            from += 3;
            continue;
        }
        const size_t length = utf8SequenceLength(std::string_view(s.data() + from, s.size() - from));
        if (length == 0)
            return from;
        from += length;
    }
    return from;
}

void writeQuoted(std::string &out, std::string_view s)
{
    out += '"';
    size_t start = 0;
    for (size_t i = firstMayEscape(s, 0); i < s.size();) {
        size_t length = 1;
        if (!needsEscape(s, i, length)) {
            i = firstMayEscape(s, i + length);
            continue;
        }
        out.append(s.data() + start, i - start);
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 && length == 1) {
            out += kReplacement;
            start = ++i;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case 0: out += "\\0"; break;
        case 0xC2: out += "\\u0085"; break;
        case 0xE2: out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029"; break;
        case 0xEF: out += "\\uFEFF"; break;
        default: {
            static constexpr char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
        }
        i += length;
        start = i;
    }
    out.append(s.data() + start, s.size() - start);
    out += '"';
}

bool isWordIn(std::string_view s, std::initializer_list<std::string_view> words)
{
    for (auto w : words) {
        if (s.size() != w.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < s.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(s[i])) == w[i];
        if (same)
            return true;
    }
    return false;
}

// A key is written plain only when no reader could take it for anything but
// this text: no indicator, no break, and nothing that resolves to a null,
// boolean or number in YAML 1.1 or 1.2.
bool isPlainKey(std::string_view s)
{
    if (s.empty() || s.front() == ' ' || s.back() == ' ' || s.back() == ':')
        return false;
    constexpr std::string_view leading = "-?:,[]{}#&*!|>'\"%@`<=~+.0123456789";
    if (leading.find(s.front()) != std::string_view::npos)
        return false;
    size_t length = 1;
    for (size_t i = 0; i < s.size(); i += length) {
        const char c = s[i];
        if (needsEscape(s, i, length) || c == ',' || c == '[' || c == ']' || c == '{' || c == '}')
            return false;
        if (c == ':' && (i + 1 == s.size() || s[i + 1] == ' '))
            return false;
        if (c == '#' && s[i - 1] == ' ')
            return false;
    }
    return !isWordIn(s, {"null", "true", "false", "yes", "no", "on", "off", "y", "n"});
}

void writeKey(std::string &out, std::string_view key)
{
    if (isPlainKey(key))
        out.append(key);
    else
        writeQuoted(out, key);
}

// Readers refuse an implicit key longer than this (counted here in bytes of
// the written form, which is never fewer than its characters).
constexpr std::size_t kMaxImplicitKey = 1024;

// A float always carries a point, so YAML 1.1 readers, whose floats need one,
// do not take "1e+20" for a text.
void writeFloat(std::string &out, const std::string &text)
{
    const size_t exponent = text.find_first_of("eE");
    if (exponent == std::string::npos || text.find('.') != std::string::npos) {
        out += text;
        return;
    }
    out.append(text, 0, exponent);
    out += ".0";
    out.append(text, exponent, std::string::npos);
}

// A literal block keeps multi-line text readable; text it cannot carry
// exactly (escapes needed, a first line that starts with a blank, nothing but
// breaks) goes in double quotes instead.
bool literalFits(std::string_view s)
{
    if (s.find('\n') == std::string_view::npos)
        return false;
    bool seenContent = false;
    bool lineStart = true;
    size_t length = 1;
    for (size_t i = 0; i < s.size(); i += length) {
        const char c = s[i];
        length = 1;
        if (c != '\n' && c != '\t' && needsEscape(s, i, length))
            return false;
        if (!seenContent) {
            if (lineStart && (c == ' ' || c == '\t'))
                return false;
            if (c != '\n')
                seenContent = true;
        }
        lineStart = c == '\n';
    }
    return seenContent;
}

void writeLiteral(std::string &out, std::string_view s, int indent)
{
    size_t trailing = 0;
    while (trailing < s.size() && s[s.size() - 1 - trailing] == '\n')
        ++trailing;
    out += trailing == 0 ? "|-" : trailing == 1 ? "|" : "|+";
    out += '\n';
    std::string_view body = s.substr(0, s.size() - trailing);
    size_t start = 0;
    while (true) {
        const size_t end = body.find('\n', start);
        const std::string_view line = body.substr(start, end == std::string_view::npos ? body.size() - start : end - start);
        if (!line.empty()) {
            indentTo(out, indent);
            out.append(line);
        }
        out += '\n';
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    for (size_t i = 1; i < trailing; ++i)
        out += '\n';
}

template<typename Json>
struct Writer {
    std::string &out;
    int depth = 0;

    void enter()
    {
        if (++depth > kMaxJsonDepth)
            throw YamlDepthError("value nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }

    void scalar(const Json &value, int indent)
    {
        if (value.is_string()) {
            const auto &s = value.template get_ref<const typename Json::string_t &>();
            if (literalFits(s))
                writeLiteral(out, s, indent);
            else {
                writeQuoted(out, s);
                out += '\n';
            }
            return;
        }
        if (value.is_boolean())
            out += value.template get<bool>() ? "true" : "false";
        else if (value.is_number_float())
            writeFloat(out, value.dump());
        else if (value.is_number_integer() || value.is_number_unsigned() || value.is_null())
            out += value.dump();
        else
            writeQuoted(out, value.dump());
        out += '\n';
    }

    // Writes a value after "key:" or "-".
    void afterIndicator(const Json &value, int indent, bool inSequence)
    {
        if (value.is_structured() && value.empty()) {
            enter();
            --depth;
            out += value.is_object() ? " {}\n" : " []\n";
        } else if (value.is_object()) {
            if (inSequence) {
                out += ' ';
                map(value, indent, true);
            } else {
                out += '\n';
                map(value, indent, false);
            }
        } else if (value.is_array()) {
            if (inSequence) {
                out += ' ';
                sequence(value, indent, true);
            } else {
                out += '\n';
                sequence(value, indent, false);
            }
        } else {
            out += ' ';
            scalar(value, indent);
        }
    }

    void map(const Json &value, int indent, bool firstInline)
    {
        enter();
        bool first = true;
        std::string key;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!(first && firstInline))
                indentTo(out, indent);
            first = false;
            key.clear();
            writeKey(key, it.key());
            if (key.size() > kMaxImplicitKey) {
                out += "? ";
                out += key;
                out += '\n';
                indentTo(out, indent);
            } else {
                out += key;
            }
            out += ':';
            afterIndicator(it.value(), indent + 2, false);
        }
        --depth;
    }

    void sequence(const Json &value, int indent, bool firstInline)
    {
        enter();
        bool first = true;
        for (const auto &item : value) {
            if (!(first && firstInline))
                indentTo(out, indent);
            first = false;
            out += '-';
            afterIndicator(item, indent + 2, true);
        }
        --depth;
    }
};

// About the size of the text, so that a large document is written into one
// buffer instead of a string that grows by copying itself. A long list is
// judged by its first items: reading every text twice would cost as much as
// the copies it saves.
template<typename Json>
size_t sizeHint(const Json &value, size_t indent)
{
    constexpr size_t kSample = 32;
    // Deeper than the writer goes: it refuses such a value, so guess no further.
    if (indent > 2 * size_t(kMaxJsonDepth))
        return 8;
    if (value.is_string())
        return value.template get_ref<const typename Json::string_t &>().size() + 4;
    size_t size = 8;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            size += indent + it.key().size() + 2 + sizeHint(it.value(), indent + 2);
    } else if (value.is_array()) {
        size_t sampled = 0;
        size_t items = 0;
        for (const auto &item : value) {
            if (items++ == kSample)
                break;
            sampled += indent + 2 + sizeHint(item, indent + 2);
        }
        size += items > kSample ? sampled / kSample * value.size() * 9 / 8 : sampled;
    }
    return size;
}

template<typename Json>
std::string encodeAny(const Json &map)
{
    std::string out;
    if (!map.is_object() || map.empty()) {
        if (map.is_object())
            return "{}\n";
        // A text of many lines still needs an indented block at the top.
        Writer<Json>{out}.afterIndicator(map, map.is_string() ? 2 : 0, true);
        return out.substr(1);
    }
    out.reserve(sizeHint(map, 0));
    Writer<Json>{out}.map(map, 0, false);
    return out;
}

} // namespace

std::string Yaml::encode(const OrderedJson &map) const
{
    return encodeAny(map);
}

std::string Yaml::encode(const nlohmann::json &map) const
{
    return encodeAny(map);
}

const Yaml &yaml()
{
    static const Yaml instance;
    return instance;
}

} // namespace marigold
