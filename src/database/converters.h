#pragma once

#include "common/enum_traits.h"
#include "models/ordered_map.h"
#include "models/ordered_set.h"
#include "models/profile.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace marigold {

// Column converters: a value kind to the TEXT stored for it and back. JSON is
// written compactly, non-ASCII characters raw. Reading a text of the wrong
// shape throws RowReadError.

struct StringListConverter {
    [[nodiscard]] static QString toSql(const QStringList &value);
    [[nodiscard]] static QStringList fromSql(const QString &text);
};

// Written in insertion order; on reading a repeated name counts once, at its
// first position.
struct StringSetConverter {
    [[nodiscard]] static QString toSql(const OrderedSet<QString> &value);
    [[nodiscard]] static OrderedSet<QString> fromSql(const QString &text);
};

struct StringMapConverter {
    [[nodiscard]] static QString toSql(const OrderedMap<QString> &value);
    [[nodiscard]] static OrderedMap<QString> fromSql(const QString &text);
};

// The members upload, download, total and expire; NULL stands for none.
struct SubscriptionInfoConverter {
    [[nodiscard]] static QString toSql(const SubscriptionInfo &value);
    [[nodiscard]] static SubscriptionInfo fromSql(const QString &text);
};

// The value's declared name; reading needs the exact name, case included.
template<Enumeration E>
struct EnumNameConverter {
    [[nodiscard]] static QString toSql(E value) { return enumName(value); }
    [[nodiscard]] static E fromSql(const QString &text);
};

// Column adapters: a field that the row keeps in another form than the record.
// The stored form is an ordinary INTEGER or TEXT, checked like any other.

// A duration as whole milliseconds; the rest of a millisecond is dropped, and a
// stored count beyond the duration's range reads as its limit.
struct AsMilliseconds {
    using Stored = qint64;
    [[nodiscard]] static qint64 toStored(std::chrono::microseconds value);
    [[nodiscard]] static std::chrono::microseconds fromStored(qint64 millis);
};

// A group type as its core text ("url-test"); reading is as lenient as the
// group type's own parse and throws its ArgumentError for an unknown text.
struct AsGroupTypeText {
    using Stored = QString;
    [[nodiscard]] static QString toStored(GroupType type);
    [[nodiscard]] static GroupType fromStored(const QString &text);
};

[[noreturn]] void throwUnknownEnumName(const QString &typeName, const QString &text);

template<Enumeration E>
E EnumNameConverter<E>::fromSql(const QString &text)
{
    if (const auto value = enumTryFromName<E>(text))
        return *value;
    const auto t = EnumTraits<E>::typeName;
    throwUnknownEnumName(QString::fromUtf8(t.data(), qsizetype(t.size())), text);
}

} // namespace marigold
