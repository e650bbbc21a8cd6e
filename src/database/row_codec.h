/*
 * Derives table definitions, row reading, row writing and the printed forms from the column list
 * of each stored record. The templates walk that list through eachColumn; ColumnAccess fetches or
 * sets the member, applying an adapter if the column has one, and toSql or fromSql then applies
 * the converter of the resulting type. The index eachColumn passes is at once the position in the
 * tuple, in TableInfo's columns and in a ColumnValue, and the bit in a Companion, so all four
 * depend on the same column order.
 */
#pragma once

// How the columns of a stored record are read and written. Included only where
// the stored records are instantiated (rows.cpp); everything else sees rows.h.
//
// Integers and texts are stored as they are, booleans as 1/0, date-times as
// whole seconds since the epoch (read back as local time), and the kinds that
// have a converter as the text their converter gives.

#include "database/rows.h"
#include "database/sql_errors.h"
#include "database/sql_session.h"
#include "models/time_codec.h"

#include <QDateTime>
#include <QVariant>

#include <optional>

namespace marigold::rowcodec {

// Strips one level of optional: std::optional<int> gives int with isOptional true, int gives
// itself with isOptional false.
template<typename T>
struct Unwrap {
    using type = T;
    static constexpr bool isOptional = false;
};
template<typename T>
struct Unwrap<std::optional<T>> {
    using type = T;
    static constexpr bool isOptional = true;
};
template<typename T>
using Plain = typename Unwrap<T>::type;
template<typename T>
constexpr bool isOptional = Unwrap<T>::isOptional;

// The converter that keeps a kind of value as TEXT; none for what is stored as it is.
template<typename T>
struct ConverterOf {
    using type = void;
};
// Matches every type that meets the Enumeration concept, so a new enum needs no entry of its own
// here.
template<Enumeration E>
struct ConverterOf<E> {
    using type = EnumNameConverter<E>;
};
template<>
struct ConverterOf<QStringList> {
    using type = StringListConverter;
};
template<>
struct ConverterOf<OrderedSet<QString>> {
    using type = StringSetConverter;
};
template<>
struct ConverterOf<OrderedMap<QString>> {
    using type = StringMapConverter;
};
template<>
struct ConverterOf<SubscriptionInfo> {
    using type = SubscriptionInfoConverter;
};
// A type without a converter goes through writePlain and readPlain, so a new kind of member needs
// either a ConverterOf entry or support in both of those.
template<typename T>
constexpr bool hasConverter = !std::is_void_v<typename ConverterOf<T>::type>;

// The type a column hands to SQL: an adapter names it as Stored, while AsIs keeps the member's own
// type.
template<typename Via, typename M>
struct StoredAs {
    using type = typename Via::Stored;
};
template<typename M>
struct StoredAs<AsIs, M> {
    using type = M;
};

// A column's value as the row holds it, taken from the record and put back.
template<typename C>
struct ColumnAccess;

// Value, not the member's type, decides the SQL type and nullability in columnInfo, so an adapter
// can change both.
template<typename R, typename M, typename Via>
struct ColumnAccess<Column<R, M, Via>> {
    using Value = typename StoredAs<Via, M>::type;
    static constexpr bool isRead = true;

    // A reference where the row holds the value as the record does.
    static decltype(auto) get(const Column<R, M, Via> &c, const R &record)
    {
        // An AsIs column yields a reference into the record, valid only as long as the record is;
        // an adapter yields whatever toStored returns.
        if constexpr (std::is_same_v<Via, AsIs>)
            return (record.*(c.member));
        else
            return Via::toStored(record.*(c.member));
    }
    static void put(const Column<R, M, Via> &c, R &record, Value value)
    {
        if constexpr (std::is_same_v<Via, AsIs>)
            record.*(c.member) = std::move(value);
        else
            record.*(c.member) = Via::fromStored(value);
    }
};

// There is no put() here, so code that reads rows must test isRead with if constexpr before naming
// it. The value is a plain QString, which makes the column TEXT and not nullable.
template<typename R>
struct ColumnAccess<ComputedColumn<R>> {
    using Value = QString;
    static constexpr bool isRead = false;

    static Value get(const ComputedColumn<R> &c, const R &record) { return (record.*(c.compute))(); }
};

// Integers of either width are widened to 64 bits, so one integer type reaches the driver.
inline QVariant writePlain(qint64 v) { return QVariant(qlonglong(v)); }
inline QVariant writePlain(int v) { return QVariant(qlonglong(v)); }
// Stored as 1 or 0 to satisfy the CHECK constraint that columnInfo puts on boolean columns.
inline QVariant writePlain(bool v) { return QVariant(qlonglong(v ? 1 : 0)); }
// The driver binds a null QString as NULL; an empty text must stay a text.
inline QVariant writePlain(const QString &v) { return QVariant(v.isNull() ? QString(QLatin1String("")) : v); }
// The fraction of a second is dropped.
inline QVariant writePlain(const QDateTime &v) { return QVariant(qlonglong(v.toMSecsSinceEpoch() / 1000)); }

// The optional is unwrapped first, so converters only ever see the plain type. An empty optional
// becomes an invalid QVariant, which is bound as NULL.
template<typename T>
QVariant toSql(const T &value)
{
    if constexpr (isOptional<T>)
        return value ? toSql(*value) : QVariant();
    else if constexpr (hasConverter<T>)
        return QVariant(ConverterOf<T>::type::toSql(value));
    else
        return writePlain(value);
}

[[noreturn]] void throwNullColumn(const QString &column);
[[noreturn]] void throwWrongKind(const QString &column, const QVariant &value);

// Expects a value that is not NULL; fromSql has dealt with NULL before calling this.
template<typename T>
T readPlain(const QVariant &v, const QString &column)
{
    if constexpr (std::is_same_v<T, QString>) {
        return v.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        // bool is an integral type as well, so this branch must stand before the last one. Any
        // nonzero number reads as true.
        return v.toLongLong() != 0;
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        // Undoes writePlain except for the lost fraction: 1999 ms is stored as 1 and comes back as
        // 1000 ms.
        return QDateTime::fromSecsSinceEpoch(v.toLongLong());
    } else {
        static_assert(std::is_integral_v<T>, "a column of this kind needs a converter");
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok)
            throwWrongKind(column, v);
        return T(n);
    }
}

// NULL is settled before any converter runs: an optional becomes nullopt, and any other type
// throws with the column's name. The recursive call for an optional therefore never meets NULL.
template<typename T>
T fromSql(const QVariant &v, const QString &column)
{
    if constexpr (isOptional<T>) {
        if (v.isNull())
            return std::nullopt;
        return fromSql<Plain<T>>(v, column);
    } else {
        if (v.isNull())
            throwNullColumn(column);
        if constexpr (hasConverter<T>)
            return ConverterOf<T>::type::fromSql(v.toString());
        else
            return readPlain<T>(v, column);
    }
}

template<typename T>
QString printValue(const T &v)
{
    if constexpr (isOptional<T>)
        return v ? printValue(*v) : QStringLiteral("null");
    else
        return marigold::print(v);
}

// Date-times leave here in milliseconds although the row stores seconds, so the two numbers differ
// by a factor of 1000. The enum branch has to precede the general toJson call to give the name.
template<typename T>
Json jsonValue(const T &v)
{
    if constexpr (isOptional<T>)
        return v ? jsonValue(*v) : Json(nullptr);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return v.toMSecsSinceEpoch();
    else if constexpr (Enumeration<T>)
        return enumName(v).toStdString();
    else
        return marigold::toJson(v);
}

// disableUDP -> disable_u_d_p: an underscore before each capital, all lower case.
[[nodiscard]] QString sqlName(std::string_view field);
[[nodiscard]] ColumnInfo columnInfo(std::string_view field, bool isText, bool nullable, bool isBool,
                                    std::string_view references, bool defaultZero, bool converted);

// Boils the column's type down to flags, so that the text of the definition is put together in one
// ordinary function in rows.cpp.
template<typename C>
ColumnInfo columnInfo(const C &c)
{
    using Value = typename ColumnAccess<C>::Value;
    using P = Plain<Value>;
    constexpr bool isText = hasConverter<P> || std::is_same_v<P, QString>;
    // Only Column has a references member; a ComputedColumn takes the other branch, with no
    // reference and no default.
    if constexpr (requires { c.references; })
        return columnInfo(c.field, isText, isOptional<Value>, std::is_same_v<P, bool>, c.references, c.defaultZero,
                          hasConverter<P>);
    else
        return columnInfo(c.field, isText, isOptional<Value>, std::is_same_v<P, bool>, {}, false, hasConverter<P>);
}

// Calls fn(column, index) for each column of R, in column order.
template<typename R, typename F>
void eachColumn(F &&fn)
{
    std::apply(
        [&](const auto &...c) {
            // The comma fold runs strictly from left to right, which is what ties index to column
            // order. The references given to fn point into a temporary tuple and must not be kept
            // after the call.
            int index = 0;
            (fn(c, index++), ...);
        },
        StoredTable<R>::columns());
}

} // namespace marigold::rowcodec

namespace marigold {

// Built once, on first use, and the same object is returned every time, so callers may compare
// tables by address, as foreignSchemaProblem does.
template<typename R>
const TableInfo &tableOf()
{
    using T = StoredTable<R>;
    static const TableInfo table = [] {
        QList<ColumnInfo> columns;
        rowcodec::eachColumn<R>([&](const auto &c, int) { columns.append(rowcodec::columnInfo(c)); });
        const QString key = toQString(T::primaryKey);
        // Needs both the key's name and INTEGER type: a table keyed by id can qualify,
        // icon_records with its text key url cannot. The loop must come before columns is moved
        // from below.
        bool isRowidKey = false;
        for (const ColumnInfo &c : columns)
            isRowidKey = isRowidKey || (c.name == key && c.type == QLatin1String("INTEGER"));
        return TableInfo(toQString(T::name), std::move(columns), key, isRowidKey, T::checksIntegrity);
    }();
    return table;
}

// Values are looked up by SQL name, not position, so the order of columns in the query does not
// matter. Computed columns are skipped and need not be in the result.
template<typename R>
Row<R> Row<R>::map(const SqlRow &row, const QString &tablePrefix)
{
    const QList<ColumnInfo> &columns = tableOf<R>().columns();
    Row out{};
    rowcodec::eachColumn<R>([&](const auto &c, int index) {
        using Access = rowcodec::ColumnAccess<std::decay_t<decltype(c)>>;
        if constexpr (Access::isRead) {
            const QString &name = columns.at(index).name;
            const QVariant &v = row.value(tablePrefix.isEmpty() ? name : tablePrefix + QLatin1Char('.') + name);
            Access::put(c, out, rowcodec::fromSql<typename Access::Value>(v, name));
        }
    });
    return out;
}

template<typename R>
ColumnValues Row<R>::toColumns() const
{
    ColumnValues out;
    out.reserve(std::tuple_size_v<decltype(StoredTable<R>::columns())>);
    rowcodec::eachColumn<R>([&](const auto &c, int index) {
        using Access = rowcodec::ColumnAccess<std::decay_t<decltype(c)>>;
        // The const reference also keeps alive a temporary that an adapter or a computed column
        // returns.
        const auto &value = Access::get(c, *this);
        if constexpr (rowcodec::isOptional<typename Access::Value>) {
            // Leaves only the lambda, so the walk goes on. Later entries keep their own index:
            // with column 2 null, the list runs 0, 1, 3.
            if (!value)
                return;
        }
        out.append(ColumnValue{index, rowcodec::toSql(value)});
    });
    return out;
}

template<typename R>
QString Row<R>::toString() const
{
    QStringList parts;
    rowcodec::eachColumn<R>([&](const auto &c, int) {
        using Access = rowcodec::ColumnAccess<std::decay_t<decltype(c)>>;
        parts.append(toQString(c.field) + QStringLiteral(": ") + rowcodec::printValue(Access::get(c, *this)));
    });
    return toQString(StoredTable<R>::rowName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Keys are the record's field names, such as disableUDP, not the SQL names. Computed columns are
// included, and an empty optional appears as null.
template<typename R>
Json Row<R>::toJson() const
{
    Json out = Json::object();
    rowcodec::eachColumn<R>([&](const auto &c, int) {
        using Access = rowcodec::ColumnAccess<std::decay_t<decltype(c)>>;
        out[std::string(c.field)] = rowcodec::jsonValue(Access::get(c, *this));
    });
    return out;
}

// Unlike Row::toColumns, a present column is written even when its value is null. A computed
// column is present only in a companion made from a whole record, because set() can name members
// only.
template<typename R>
ColumnValues Companion<R>::toColumns() const
{
    ColumnValues out;
    out.reserve(qPopulationCount(_present));
    rowcodec::eachColumn<R>([&](const auto &c, int index) {
        using Access = rowcodec::ColumnAccess<std::decay_t<decltype(c)>>;
        // Bit i stands for column i: a _present of 5 (binary 101) writes columns 0 and 2. The
        // shift in allColumns() limits a table to 63 columns.
        if (_present & (quint64(1) << index))
            out.append(ColumnValue{index, rowcodec::toSql(Access::get(c, _values))});
    });
    return out;
}

template<typename R>
QString Companion<R>::toString() const
{
    QStringList parts;
    rowcodec::eachColumn<R>([&](const auto &c, int index) {
        using Access = rowcodec::ColumnAccess<std::decay_t<decltype(c)>>;
        const bool present = _present & (quint64(1) << index);
        parts.append(toQString(c.field) + QStringLiteral(": ")
                     + (present ? QStringLiteral("Value(%1)").arg(rowcodec::printValue(Access::get(c, _values)))
                                : QStringLiteral("Value.absent()")));
    });
    // A table keyed by text also has SQLite's own row number, which this system never sets.
    if (!tableOf<R>().isRowidKey())
        parts.append(QStringLiteral("rowid: Value.absent()"));
    return toQString(StoredTable<R>::companionName) + QLatin1Char('(') + parts.join(QStringLiteral(", "))
        + QLatin1Char(')');
}

} // namespace marigold
