#pragma once

// Storage conventions shared by every table: integers and texts as they are,
// booleans as 1/0, date-times as whole seconds since the epoch (read back as
// local time), converted fields as the text their converter gives. Rows and
// companions list their fields once, in column order, through
// `eachField(self, visit)`; `visit(field)` or `visit(field, Converter{})`.

#include "database/schema.h"
#include "database/sql_errors.h"
#include "database/sql_session.h"
#include "models/codec.h"
#include "models/time_codec.h"

#include <QDateTime>
#include <QVariant>

#include <optional>

namespace marigold {

// A companion field: absent, or present with a value (which may be a null
// where the column allows it).
template<typename T>
class Value {
public:
    Value() = default;
    Value(T value) : _value(std::move(value)) {}
    [[nodiscard]] static Value absent() { return Value(); }
    [[nodiscard]] bool present() const { return _value.has_value(); }
    [[nodiscard]] const T &value() const { return *_value; }
    bool operator==(const Value &) const = default;

private:
    std::optional<T> _value;
};

namespace sqlvalue {

template<typename T>
struct IsOptional : std::false_type {};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};

inline QVariant write(qint64 v) { return QVariant(qlonglong(v)); }
inline QVariant write(int v) { return QVariant(qlonglong(v)); }
inline QVariant write(bool v) { return QVariant(qlonglong(v ? 1 : 0)); }
// The driver binds a null QString as NULL; an empty text must stay a text.
inline QVariant write(const QString &v) { return QVariant(v.isNull() ? QString(QLatin1String("")) : v); }
// The fraction of a second is dropped.
inline QVariant write(const QDateTime &v) { return QVariant(qlonglong(v.toMSecsSinceEpoch() / 1000)); }

template<typename T, typename... Conv>
QVariant writeField(const T &value, Conv...)
{
    if constexpr (IsOptional<T>::value) {
        if (!value)
            return QVariant();
        return writeField(*value, Conv{}...);
    } else if constexpr (sizeof...(Conv) == 1) {
        return QVariant((Conv::toSql(value), ...));
    } else {
        return write(value);
    }
}

[[noreturn]] void throwNullColumn(const QString &column);
[[noreturn]] void throwWrongKind(const QString &column, const QVariant &value);

template<typename T>
T readPlain(const QVariant &v, const QString &column)
{
    if constexpr (std::is_same_v<T, QString>) {
        return v.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        return v.toLongLong() != 0;
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return QDateTime::fromSecsSinceEpoch(v.toLongLong());
    } else {
        static_assert(std::is_integral_v<T>);
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok)
            throwWrongKind(column, v);
        return T(n);
    }
}

template<typename T, typename... Conv>
T readField(const QVariant &v, const QString &column, Conv...)
{
    if constexpr (IsOptional<T>::value) {
        if (v.isNull())
            return std::nullopt;
        return readField<typename IsOptional<T>::Inner>(v, column, Conv{}...);
    } else {
        if (v.isNull())
            throwNullColumn(column);
        if constexpr (sizeof...(Conv) == 1)
            return (Conv::fromSql(v.toString()), ...);
        else
            return readPlain<T>(v, column);
    }
}

template<typename T>
QString printField(const T &v)
{
    if constexpr (IsOptional<T>::value)
        return v ? printField(*v) : QStringLiteral("null");
    else if constexpr (std::is_same_v<T, QStringList>)
        return marigold::print(QList<QString>(v));
    else
        return marigold::print(v);
}

inline Json jsonField(const QDateTime &v) { return v.toMSecsSinceEpoch(); }
template<typename T>
Json jsonField(const T &v)
{
    if constexpr (IsOptional<T>::value)
        return v ? jsonField(*v) : Json(nullptr);
    else if constexpr (std::is_same_v<T, QStringList>)
        return marigold::toJson(QList<QString>(v));
    else if constexpr (Enumeration<T>)
        return enumName(v).toStdString();
    else
        return marigold::toJson(v);
}

} // namespace sqlvalue

// The row's fields by name, in field order: date-times in milliseconds, enums by name.
template<typename Row>
Json rowJson(const Row &row, const TableInfo &table)
{
    Json out = Json::object();
    int i = 0;
    Row::eachField(row, [&](const auto &field, auto...) {
        out[table.columns().at(i++).field.toStdString()] = sqlvalue::jsonField(field);
    });
    return out;
}

// One result row (keys "column", or "prefix.column" for a join) to a row record.
template<typename Row>
Row mapRow(const TableInfo &table, const SqlRow &row, const QString &prefix = {})
{
    Row out{};
    int i = 0;
    Row::eachField(out, [&](auto &field, auto... conv) {
        const QString &name = table.columns().at(i++).name;
        const QVariant &v = row.value(prefix.isEmpty() ? name : prefix + QLatin1Char('.') + name);
        field = sqlvalue::readField<std::decay_t<decltype(field)>>(v, name, conv...);
    });
    return out;
}

// A whole row: every non-nullable field, and a nullable one only when not null.
template<typename Row>
ColumnValues rowColumns(const Row &row)
{
    ColumnValues out;
    qsizetype count = 0;
    Row::eachField(row, [&](const auto &field, auto...) {
        if constexpr (sqlvalue::IsOptional<std::decay_t<decltype(field)>>::value)
            count += field ? 1 : 0;
        else
            ++count;
    });
    out.reserve(count);
    int i = 0;
    Row::eachField(row, [&](const auto &field, auto... conv) {
        const int column = i++;
        using T = std::decay_t<decltype(field)>;
        if constexpr (sqlvalue::IsOptional<T>::value) {
            if (!field)
                return;
        }
        out.append(ColumnValue{column, sqlvalue::writeField(field, conv...)});
    });
    return out;
}

// A partial row: exactly its present fields; a present null is written as NULL.
template<typename Companion>
ColumnValues companionColumns(const Companion &companion)
{
    ColumnValues out;
    qsizetype count = 0;
    Companion::eachField(companion, [&](const auto &field, auto...) { count += field.present() ? 1 : 0; });
    out.reserve(count);
    int i = 0;
    Companion::eachField(companion, [&](const auto &field, auto... conv) {
        const int column = i++;
        if (field.present())
            out.append(ColumnValue{column, sqlvalue::writeField(field.value(), conv...)});
    });
    return out;
}

// RawRule(id: 1, ruleAction: RuleAction.DOMAIN, ...); companions print Value(x) or Value.absent().
template<typename T>
QString printRow(const T &value, const TableInfo &table, const QStringList &extra = {})
{
    QStringList parts;
    int i = 0;
    T::eachField(value, [&](const auto &field, auto...) {
        const QString &name = table.columns().at(i++).field;
        using F = std::decay_t<decltype(field)>;
        if constexpr (requires { field.present(); }) {
            parts.append(name + QStringLiteral(": ")
                         + (field.present() ? QStringLiteral("Value(%1)").arg(sqlvalue::printField(field.value()))
                                            : QStringLiteral("Value.absent()")));
        } else {
            static_cast<void>(sizeof(F));
            parts.append(name + QStringLiteral(": ") + sqlvalue::printField(field));
        }
    });
    parts += extra;
    return toQString(T::typeName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace marigold
