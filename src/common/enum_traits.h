/*
 * Maps enumeration values to names and texts and back, using one constexpr table per enumeration,
 * which MARIGOLD_ENUM writes. Lookups scan that table from the front, so its order decides the
 * index, the order of listings and which value wins when two share a text. The try functions
 * answer nullopt for unknown input, while enumFromText and enumFromName build on them and throw
 * with the list of choices.
 */
#pragma once

#include "common/errors.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>

namespace marigold {

template<typename E>
struct EnumEntry {
    E value;
    // Both views only point at their characters; string literals, as the macros below use, live
    // for the whole run.
    std::string_view name; // identifier, as printed: Enum.name
    std::string_view text; // stored or sent form
};

// Specialised once per enumeration: `static constexpr std::string_view typeName`
// and `static constexpr std::array<EnumEntry<E>, N> entries` in declaration order.
template<typename E>
struct EnumTraits;

// EnumTraits has no general definition, so an enumeration without a table fails here, at the call,
// rather than inside a function body.
template<typename E>
concept Enumeration = requires { EnumTraits<E>::entries; EnumTraits<E>::typeName; };

template<Enumeration E>
[[nodiscard]] constexpr const auto &enumEntries() { return EnumTraits<E>::entries; }

template<Enumeration E>
[[nodiscard]] constexpr const EnumEntry<E> &enumEntry(E value)
{
    for (const auto &e : EnumTraits<E>::entries)
        if (e.value == value)
            return e;
    return EnumTraits<E>::entries[0]; // unreachable for declared values
}

template<Enumeration E>
[[nodiscard]] QString enumName(E value)
{
    const auto n = enumEntry(value).name;
    return QString::fromUtf8(n.data(), qsizetype(n.size()));
}

template<Enumeration E>
[[nodiscard]] QString enumText(E value)
{
    const auto t = enumEntry(value).text;
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

// `Mode.rule`: the printed form used in record descriptions and log exports.
template<Enumeration E>
[[nodiscard]] QString enumPrint(E value)
{
    const auto t = EnumTraits<E>::typeName;
    return QString::fromUtf8(t.data(), qsizetype(t.size())) + QLatin1Char('.') + enumName(value);
}

// The position in the table, not the numeric value: in a table that lists the values 5 and 9, the
// second has index 1.
template<Enumeration E>
[[nodiscard]] constexpr int enumIndex(E value)
{
    const auto &entries = EnumTraits<E>::entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].value == value)
            return int(i);
    // Tells an undeclared value apart, where enumEntry falls back to the first entry.
    return -1;
}

template<Enumeration E>
[[nodiscard]] QList<E> enumValues()
{
    QList<E> out;
    for (const auto &e : EnumTraits<E>::entries)
        out.append(e.value);
    return out;
}

template<Enumeration E>
[[nodiscard]] QString enumSupportedTexts()
{
    QStringList texts;
    for (const auto &e : EnumTraits<E>::entries)
        texts.append(QString::fromUtf8(e.text.data(), qsizetype(e.text.size())));
    return texts.join(QStringLiteral(", "));
}

template<Enumeration E>
[[nodiscard]] std::optional<E> enumTryFromText(const QString &text)
{
    // The view below points into this array, so it must stay a named local until the scan is over.
    const QByteArray utf8 = text.toUtf8();
    const std::string_view wanted(utf8.constData(), std::size_t(utf8.size()));
    // Compared byte for byte with no trimming, so a stray blank around a known text makes it
    // unknown.
    for (const auto &e : EnumTraits<E>::entries)
        if (e.text == wanted)
            return e.value;
    return std::nullopt;
}

template<Enumeration E>
[[nodiscard]] std::optional<E> enumTryFromName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    const std::string_view wanted(utf8.constData(), std::size_t(utf8.size()));
    for (const auto &e : EnumTraits<E>::entries)
        if (e.name == wanted)
            return e.value;
    return std::nullopt;
}

[[noreturn]] void throwUnsupportedEnumText(const QString &text, const QString &supported);
[[noreturn]] void throwMissingEnumText(const QString &supported);

// Strict reading of a stored text: exact, case-sensitive, first match in
// declaration order; anything else is an argument error naming the choices.
template<Enumeration E>
[[nodiscard]] E enumFromText(const QString &text)
{
    if (const auto v = enumTryFromText<E>(text))
        return *v;
    // Declared noreturn, so no return has to follow.
    throwUnsupportedEnumText(text, enumSupportedTexts<E>());
}

template<Enumeration E>
[[nodiscard]] E enumFromName(const QString &name)
{
    if (const auto v = enumTryFromName<E>(name))
        return *v;
    QStringList names;
    for (const auto &e : EnumTraits<E>::entries)
        names.append(QString::fromUtf8(e.name.data(), qsizetype(e.name.size())));
    throwUnsupportedEnumText(name, names.join(QStringLiteral(", ")));
}

// Use it where EnumTraits can be specialised, that is in namespace marigold. The type name is E
// exactly as written, so a qualified E would be printed with its qualifier. std::to_array counts
// the entries, so a new one needs no size changed.
#define MARIGOLD_ENUM(E, ...)                                                                                  \
    template<>                                                                                                 \
    struct EnumTraits<E> {                                                                                     \
        static constexpr std::string_view typeName = #E;                                                      \
        static constexpr auto entries = std::to_array<EnumEntry<E>>({__VA_ARGS__});                           \
    };
// A value whose stored text is its name, and one with a text of its own.
#define MG_V(E, v) EnumEntry<E>{E::v, #v, #v}
// MG_V(Mode, rule) stores "rule" twice, while MG_T(Mode, rule, "r") keeps "rule" as the name and
// "r" as the text.
#define MG_T(E, v, text) EnumEntry<E>{E::v, #v, text}

} // namespace marigold
