#pragma once

#include <QString>

#include "common/background_task.h"
#include "common/ordered_json.h"

#include <nlohmann/json.hpp>

#include <type_traits>

namespace marigold {

// Texts this long (in UTF-16 units) or longer are decoded on a worker thread.
inline constexpr qsizetype kBackgroundDecodeLength = 51200;

namespace detail {
template<typename T>
inline constexpr bool kIsJson = nlohmann::detail::is_basic_json<T>::value;

template<typename T>
T decodeAs(const QByteArray &utf8)
{
    if constexpr (kIsJson<T>) {
        return T::parse(utf8.constBegin(), utf8.constEnd());
    } else {
        return nlohmann::json::parse(utf8.constBegin(), utf8.constEnd()).template get<T>();
    }
}
} // namespace detail

// Decodes JSON text as T (a json type, or anything nlohmann can convert to).
// Long texts move to a worker thread so the UI loop stays free; the decoder's
// own error (nlohmann::json::exception) reaches the caller either way.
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
