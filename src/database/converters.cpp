/*
 * Translates field values to the text or number a column stores, and back. Lists, sets, maps and
 * subscription information share one JSON writer and one parser, and their readers report bad JSON
 * or a wrong shape as RowReadError. A set is stored in the same array form as a list, while
 * durations and group types bypass JSON.
 */
#include "database/converters.h"

#include "database/sql_errors.h"
#include "models/rule.h"

#include "common/json_ext.h"
#include "common/ordered_json.h"

#include <algorithm>
#include <limits>

namespace marigold {

namespace {

using Json = OrderedJson;

QString dump(const Json &json)
{
    // Compact, non-ASCII kept as UTF-8; invalid UTF-8 cannot come from a QString.
    return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json parse(const QString &text, const char *what)
{
    Json json;
    try {
        // The JSON reader's exception is swapped for RowReadError, so callers of a converter
        // handle one type; the message quotes at most the first 80 characters of the text.
        json = parseOutsideJson<Json>(text.toStdString());
    } catch (const JsonReadError &) {
        throw RowReadError(std::string("Stored ") + what + " is not JSON: " + text.left(80).toStdString());
    }
    return json;
}

QString asString(const Json &item, const char *what)
{
    // Numbers, booleans and null are refused rather than converted, so ["a",1] fails as a whole
    // instead of losing an item.
    if (!item.is_string())
        throw RowReadError(std::string("Stored ") + what + " holds a non-text value: " + item.dump());
    return QString::fromStdString(item.get_ref<const std::string &>());
}

QStringList readStringArray(const QString &text, const char *what)
{
    const Json json = parse(text, what);
    // Needed because the loop below would also run over an object's values: {"a":"b"} would read
    // as the list ["b"].
    if (!json.is_array())
        throw RowReadError(std::string("Stored ") + what + " is not a JSON array");
    QStringList out;
    out.reserve(qsizetype(json.size()));
    for (const auto &item : json)
        out.append(asString(item, what));
    return out;
}

QString writeStringArray(const QStringList &value)
{
    // An explicit array makes an empty list store as []; a default Json value would be written as
    // null, which readStringArray refuses.
    Json json = Json::array();
    for (const QString &item : value)
        json.push_back(item.toStdString());
    return dump(json);
}

} // namespace

QString StringListConverter::toSql(const QStringList &value)
{
    return writeStringArray(value);
}

QStringList StringListConverter::fromSql(const QString &text)
{
    return readStringArray(text, "list");
}

QString StringSetConverter::toSql(const OrderedSet<QString> &value)
{
    return writeStringArray(value.values());
}

OrderedSet<QString> StringSetConverter::fromSql(const QString &text)
{
    OrderedSet<QString> out;
    for (const QString &item : readStringArray(text, "set"))
        out.insert(item);
    return out;
}

QString SubscriptionInfoConverter::toSql(const SubscriptionInfo &value)
{
    return dump(toJson(value));
}

SubscriptionInfo SubscriptionInfoConverter::fromSql(const QString &text)
{
    const Json json = parse(text, "subscription information");
    try {
        return fromJson<SubscriptionInfo>(json);
    } catch (const JsonReadError &e) {
        throw RowReadError(std::string("Stored subscription information is unreadable: ") + e.what());
    }
}

QString StringMapConverter::toSql(const OrderedMap<QString> &value)
{
    Json json = Json::object();
    for (const auto &[key, item] : value)
        json[key.toStdString()] = item.toStdString();
    return dump(json);
}

OrderedMap<QString> StringMapConverter::fromSql(const QString &text)
{
    const Json json = parse(text, "map");
    if (!json.is_object())
        throw RowReadError("Stored map is not a JSON object");
    OrderedMap<QString> out;
    for (auto it = json.begin(); it != json.end(); ++it)
        out.insert(QString::fromStdString(it.key()), asString(it.value(), "map"));
    return out;
}

qint64 AsMilliseconds::toStored(std::chrono::microseconds value)
{
    // The cast truncates toward zero: 1999 microseconds are stored as 1, and -1999 as -1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(value).count();
}

std::chrono::microseconds AsMilliseconds::fromStored(qint64 millis)
{
    // A stored interval beyond what the record's microseconds can hold means "never"
    // in practice: it is clamped, so the profile still opens and can be edited.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000;
    // The return converts to microseconds, multiplying by 1000; the limit is the largest count
    // whose product still fits in 64 bits, and its negative fits as well.
    return std::chrono::milliseconds(std::clamp(millis, -kLimit, kLimit));
}

QString AsGroupTypeText::toStored(GroupType type)
{
    return enumText(type);
}

GroupType AsGroupTypeText::fromStored(const QString &text)
{
    return parseGroupType(text);
}

// EnumNameConverter::fromSql calls this as its last statement and has no value to return after it,
// so this must always throw.
void throwUnknownEnumName(const QString &typeName, const QString &text)
{
    // The two-argument arg() fills both places in one pass, so a stored text that itself contains
    // %2 is shown unchanged.
    throw RowReadError(QStringLiteral("Stored text \"%1\" names no %2").arg(text, typeName).toStdString());
}

} // namespace marigold
