#pragma once

#include "models/codec.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace marigold {

// A callback held in a record: equal only to copies of itself, so records
// that carry one compare by which callback they hold.
template<typename Signature>
class Callback {
public:
    Callback() = default;
    template<typename F>
        requires std::is_constructible_v<std::function<Signature>, F>
    Callback(F fn) : _fn(std::make_shared<std::function<Signature>>(std::move(fn)))
    {
    }
    template<typename... Args>
    decltype(auto) operator()(Args &&...args) const
    {
        return (*_fn)(std::forward<Args>(args)...);
    }
    [[nodiscard]] explicit operator bool() const { return _fn && *_fn; }
    bool operator==(const Callback &other) const { return _fn == other._fn; }

private:
    std::shared_ptr<std::function<Signature>> _fn;
};

template<typename Signature>
struct Codec<Callback<Signature>> {
    static QString print(const Callback<Signature> &v) { return v ? QStringLiteral("Closure") : QStringLiteral("null"); }
};

} // namespace marigold
