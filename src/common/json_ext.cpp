/*
 * Parses JSON text into a tree while limiting how deep its containers may nest. parseOutsideJson
 * feeds the library's parser events to BoundedBuilder, which counts open containers and passes the
 * events on to the tree builder. Syntax errors and excess depth both surface as JsonReadError.
 */
#include "common/json_ext.h"

#include <string>

namespace marigold {

namespace {

// The library's own tree builder, with a count of open containers: a text
// that nests too deep stops at the first container past the limit, before
// anything recursive ever sees it.
template<typename T>
class BoundedBuilder {
public:
    // With true the tree builder throws on a parse error instead of returning false, which is why
    // parseOutsideJson can ignore the result of sax_parse.
    explicit BoundedBuilder(T &result) : _dom(result, true) {}

    bool null() { return _dom.null(); }
    bool boolean(bool value) { return _dom.boolean(value); }
    bool number_integer(typename T::number_integer_t value) { return _dom.number_integer(value); }
    bool number_unsigned(typename T::number_unsigned_t value) { return _dom.number_unsigned(value); }
    bool number_float(typename T::number_float_t value, const typename T::string_t &text)
    {
        return _dom.number_float(value, text);
    }
    bool string(typename T::string_t &value) { return _dom.string(value); }
    bool binary(typename T::binary_t &value) { return _dom.binary(value); }
    bool start_object(std::size_t size) { return _open() && _dom.start_object(size); }
    bool key(typename T::string_t &value) { return _dom.key(value); }
    bool end_object()
    {
        // Closing gives the level back, so siblings do not add up: "[[],[]]" reaches depth 2, not
        // 3.
        --_depth;
        return _dom.end_object();
    }
    bool start_array(std::size_t size) { return _open() && _dom.start_array(size); }
    bool end_array()
    {
        --_depth;
        return _dom.end_array();
    }
    bool parse_error(std::size_t position, const std::string &token, const nlohmann::detail::exception &error)
    {
        return _dom.parse_error(position, token, error);
    }

private:
    bool _open()
    {
        // Level 100 is still accepted and the 101st open container throws, before the tree builder
        // has created it.
        if (++_depth > kMaxJsonDepth)
            throw JsonReadError("JSON text nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<T> _dom;
    int _depth = 0;
};

} // namespace

template<typename T>
T parseOutsideJson(std::string_view utf8)
{
    T result;
    BoundedBuilder<T> builder(result);
    try {
        T::sax_parse(utf8.begin(), utf8.end(), &builder);
    } catch (const nlohmann::json::exception &e) {
        throw JsonReadError(std::string("not a JSON text: ") + e.what());
    }
    return result;
}

// The template body is visible only here, so another result type needs its own instantiation.
template nlohmann::json parseOutsideJson<nlohmann::json>(std::string_view);
template OrderedJson parseOutsideJson<OrderedJson>(std::string_view);

} // namespace marigold
