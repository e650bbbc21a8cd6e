#pragma once

// The record kit. A record is a plain struct that lists its fields once:
//
//   struct Tun {
//       static constexpr std::string_view typeName = "Tun";
//       bool enable = true;
//       ...
//       static constexpr auto fields() { return std::tuple{field("enable", &Tun::enable), ...}; }
//       bool operator==(const Tun &) const = default;
//   };
//
// From that table follow strict JSON reading (`fromJson<T>`), writing in table
// order (`toJson`), and the printable form `Tun(enable: true, ...)` (`print`).

#include "common/errors.h"
#include "common/enum_traits.h"
#include "common/ordered_json.h"
#include "models/ordered_map.h"

#include <QList>
#include <QString>

#include <cmath>
#include <concepts>
#include <limits>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace marigold {

using Json = OrderedJson;

template<typename R, typename M>
struct Field {
    std::string_view name; // field name, as printed
    std::string_view key;  // JSON key
    M R::*member;
    bool isRequired = false;
    bool isSecret = false;
    // Replaces the standard reading; gets nullptr when the key is absent.
    M (*reader)(const Json *) = nullptr;
    Json (*writer)(const M &) = nullptr;

    [[nodiscard]] constexpr Field required() const { auto f = *this; f.isRequired = true; return f; }
    // Printed as "***": passwords and tokens never reach a log line.
    [[nodiscard]] constexpr Field secret() const { auto f = *this; f.isSecret = true; return f; }
    [[nodiscard]] constexpr Field readWith(M (*fn)(const Json *)) const { auto f = *this; f.reader = fn; return f; }
    [[nodiscard]] constexpr Field writeWith(Json (*fn)(const M &)) const { auto f = *this; f.writer = fn; return f; }
};

template<typename R, typename M>
constexpr Field<R, M> field(std::string_view name, std::string_view key, M R::*member)
{
    return Field<R, M>{name, key, member};
}

template<typename R, typename M>
constexpr Field<R, M> field(std::string_view name, M R::*member)
{
    return Field<R, M>{name, name, member};
}

template<typename T>
concept Record = requires { T::fields(); T::typeName; };

template<typename T>
struct Codec;

inline QString toQString(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string toStd(const QString &s) { return s.toStdString(); }

[[nodiscard]] const char *jsonTypeName(const Json &j);
[[noreturn]] void throwWrongType(const char *expected, const Json &j);
[[noreturn]] void throwMissingKey(std::string_view key);
[[noreturn]] void rethrowWithKey(std::string_view key, const JsonReadError &error);
[[nodiscard]] QString printDouble(double value);

template<typename T>
[[nodiscard]] T fromJson(const Json &j) { return Codec<T>::read(j); }

template<typename T>
[[nodiscard]] Json toJson(const T &value) { return Codec<T>::write(value); }

template<typename T>
[[nodiscard]] QString print(const T &value) { return Codec<T>::print(value); }

template<>
struct Codec<bool> {
    static bool read(const Json &j)
    {
        if (!j.is_boolean())
            throwWrongType("bool", j);
        return j.get<bool>();
    }
    static Json write(bool v) { return v; }
    static QString print(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
};

// Reports a number that the integer type of its field cannot hold.
[[noreturn]] void throwOutOfRange(const char *type, const Json &j);

// Whole numbers accept any JSON number and keep its integer part; 64-bit ids
// are read from the integer form and never pass through a double. A number
// the field's type cannot hold is an error, never a wrapped value.
template<std::integral T>
    requires(!std::same_as<T, bool>)
struct Codec<T> {
    static constexpr const char *kTypeName = sizeof(T) > 4 ? "int64" : "int";

    static T read(const Json &j)
    {
        if (j.is_number_unsigned()) {
            const auto v = j.get<std::uint64_t>();
            if (!std::in_range<T>(v))
                throwOutOfRange(kTypeName, j);
            return T(v);
        }
        if (j.is_number_integer()) {
            const auto v = j.get<std::int64_t>();
            if (!std::in_range<T>(v))
                throwOutOfRange(kTypeName, j);
            return T(v);
        }
        if (j.is_number_float()) {
            const double d = std::trunc(j.get<double>());
            // Both bounds are powers of two, exact as doubles.
            constexpr double kUpper = 2.0 * double(std::numeric_limits<T>::max() / 2 + 1);
            constexpr double kLower = double(std::numeric_limits<T>::min());
            if (!(d >= kLower && d < kUpper))
                throwOutOfRange(kTypeName, j);
            return T(d);
        }
        throwWrongType("int", j);
    }
    static Json write(T v) { return v; }
    static QString print(T v) { return QString::number(v); }
};

template<>
struct Codec<double> {
    static double read(const Json &j)
    {
        if (!j.is_number())
            throwWrongType("num", j);
        return j.get<double>();
    }
    static Json write(double v) { return v; }
    static QString print(double v) { return printDouble(v); }
};

template<>
struct Codec<QString> {
    static QString read(const Json &j)
    {
        if (!j.is_string())
            throwWrongType("String", j);
        return QString::fromStdString(j.get_ref<const std::string &>());
    }
    static Json write(const QString &v) { return v.toStdString(); }
    static QString print(const QString &v) { return v; }
};

template<>
struct Codec<Json> {
    static Json read(const Json &j) { return j; }
    static Json write(const Json &v) { return v; }
    static QString print(const Json &v) { return QString::fromStdString(v.dump()); }
};

template<Enumeration E>
struct Codec<E> {
    static E read(const Json &j)
    {
        if (!j.is_string())
            throwWrongType("String", j);
        return enumFromText<E>(QString::fromStdString(j.get_ref<const std::string &>()));
    }
    static Json write(E v) { return enumText(v).toStdString(); }
    static QString print(E v) { return enumPrint(v); }
};

template<typename T>
struct Codec<std::optional<T>> {
    static std::optional<T> read(const Json &j)
    {
        if (j.is_null())
            return std::nullopt;
        return Codec<T>::read(j);
    }
    static Json write(const std::optional<T> &v) { return v ? Codec<T>::write(*v) : Json(nullptr); }
    static QString print(const std::optional<T> &v) { return v ? Codec<T>::print(*v) : QStringLiteral("null"); }
};

template<typename T>
struct Codec<QList<T>> {
    static QList<T> read(const Json &j)
    {
        if (!j.is_array())
            throwWrongType("List", j);
        QList<T> out;
        out.reserve(qsizetype(j.size()));
        std::size_t index = 0;
        for (const auto &item : j) {
            try {
                out.append(Codec<T>::read(item));
            } catch (const JsonReadError &e) {
                rethrowWithKey(std::to_string(index), e);
            }
            ++index;
        }
        return out;
    }
    static Json write(const QList<T> &v)
    {
        Json out = Json::array();
        for (const auto &item : v)
            out.push_back(Codec<T>::write(item));
        return out;
    }
    static QString print(const QList<T> &v)
    {
        QString out = QStringLiteral("[");
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (i)
                out += QStringLiteral(", ");
            out += Codec<T>::print(v[i]);
        }
        return out + QLatin1Char(']');
    }
};

template<typename V>
struct Codec<OrderedMap<V>> {
    static OrderedMap<V> read(const Json &j)
    {
        if (!j.is_object())
            throwWrongType("Map", j);
        OrderedMap<V> out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            try {
                out.insert(QString::fromStdString(it.key()), Codec<V>::read(it.value()));
            } catch (const JsonReadError &e) {
                rethrowWithKey(it.key(), e);
            }
        }
        return out;
    }
    static Json write(const OrderedMap<V> &v)
    {
        Json out = Json::object();
        for (const auto &[key, value] : v)
            out[key.toStdString()] = Codec<V>::write(value);
        return out;
    }
    static QString print(const OrderedMap<V> &v)
    {
        QString out = QStringLiteral("{");
        bool first = true;
        for (const auto &[key, value] : v) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += key + QStringLiteral(": ") + Codec<V>::print(value);
        }
        return out + QLatin1Char('}');
    }
};

// Reads one field into `record`: an absent key or a null keeps the default
// (unless the field is required); a custom reader decides for itself.
template<typename R, typename M>
void readField(const Json &object, R &record, const Field<R, M> &f)
{
    const auto it = object.find(f.key);
    const Json *value = it == object.end() ? nullptr : &*it;
    try {
        if (f.reader) {
            record.*(f.member) = f.reader(value);
            return;
        }
        if (!value || value->is_null()) {
            if (f.isRequired)
                throwMissingKey(f.key);
            return;
        }
        record.*(f.member) = Codec<M>::read(*value);
    } catch (const JsonReadError &e) {
        if (value)
            rethrowWithKey(f.key, e);
        throw;
    }
}

template<Record R>
struct Codec<R> {
    static R read(const Json &j)
    {
        if (!j.is_object())
            throwWrongType("Map", j);
        R record{};
        std::apply([&](const auto &...f) { (readField(j, record, f), ...); }, R::fields());
        return record;
    }
    static Json write(const R &r)
    {
        Json out = Json::object();
        std::apply([&](const auto &...f) {
            ((out[std::string(f.key)] = f.writer ? f.writer(r.*(f.member)) : toJson(r.*(f.member))), ...);
        }, R::fields());
        return out;
    }
    static QString print(const R &r)
    {
        QString out = toQString(R::typeName) + QLatin1Char('(');
        bool first = true;
        std::apply([&](const auto &...f) {
            ((out += (first ? QString() : QStringLiteral(", ")) + toQString(f.name) + QStringLiteral(": ")
                     + (f.isSecret ? QStringLiteral("***") : marigold::print(r.*(f.member))),
              first = false),
             ...);
        }, R::fields());
        return out + QLatin1Char(')');
    }
};

// Reads a JSON text from outside; a text that is no JSON, or nests too deep, is a read error.
[[nodiscard]] Json parseJson(const QString &text);

} // namespace marigold
