#pragma once

#include <QString>

#include "common/background_task.h"
#include "common/errors.h"
#include "common/ordered_json.h"

#include <nlohmann/json.hpp>

#include <string_view>
#include <type_traits>

namespace marigold {

// Texts this long (in UTF-16 units) or longer are decoded on a worker thread.
inline constexpr qsizetype kBackgroundDecodeLength = 51200;

// JSON from outside (core messages, stored documents, HTTP bodies, scripts)
// nests no deeper than this; every reader and writer that walks a value
// recursively relies on it to stay clear of the stack's end.
inline constexpr int kMaxJsonDepth = 100;

// Parses JSON text from outside: a text that is no JSON, or nests deeper
// than kMaxJsonDepth, is a JsonReadError. T is OrderedJson or nlohmann::json.
template<typename T = OrderedJson>
[[nodiscard]] T parseOutsideJson(std::string_view utf8);

extern template nlohmann::json parseOutsideJson<nlohmann::json>(std::string_view);
extern template OrderedJson parseOutsideJson<OrderedJson>(std::string_view);

namespace detail {
template<typename T>
inline constexpr bool kIsJson = nlohmann::detail::is_basic_json<T>::value;

template<typename T>
T decodeAs(const QByteArray &utf8)
{
    const std::string_view text(utf8.constData(), std::size_t(utf8.size()));
    if constexpr (kIsJson<T>) {
        return parseOutsideJson<T>(text);
    } else {
        return parseOutsideJson<nlohmann::json>(text).template get<T>();
    }
}
} // namespace detail

// Decodes JSON text from outside as T (a json type, or anything nlohmann can
// convert to). Long texts move to a worker thread so the UI loop stays free;
// a JsonReadError (or the conversion's own error) reaches the caller either way.
template<typename T = OrderedJson>
QCoro::Task<T> commonToJSON(QString text)
{
    if (text.size() < kBackgroundDecodeLength)
        co_return detail::decodeAs<T>(text.toUtf8());
    // A named closure: g++ 12 mishandles temporaries inside a co_await expression.
    auto decode = [text = std::move(text)] { return detail::decodeAs<T>(text.toUtf8()); };
    co_return co_await runInBackground(std::move(decode));
}

} // namespace marigold
