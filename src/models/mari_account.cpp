/*
 * Reads and writes the account records, taking numbers and texts in either form. The field lists
 * of the records name the small readers here, which all end in one integer parser or one text
 * form. The service records turn a non-object into an empty record, while the stored account block
 * throws on one, and its safe variant turns that error into an empty block.
 */
#include "models/mari_account.h"

#include "common/extensions.h"
#include "models/time_codec.h"

#include <cmath>
#include <limits>

namespace marigold {

namespace detail {

namespace {

// The text form of any value: a string as it stands, anything else as JSON.
QString textForm(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    return QString::fromStdString(value.dump());
}

// Takes an optional sign, then decimal or 0x digits, and needs the whole text to fit: "-0x10"
// gives -16, while "1.5" and "12 GB" give none.
std::optional<qint64> parseInt(const QString &text)
{
    QStringView rest = QStringView(text).trimmed();
    const bool negative = takeSign(rest);
    int base = 10;
    if (rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        rest = rest.mid(2);
    }
    if (rest.isEmpty())
        return std::nullopt;
    // Checked by hand because toULongLong would itself accept a further sign or white space, and
    // isDigit also accepts digits outside ASCII.
    for (const QChar c : rest) {
        const bool digit = c.isDigit() && c.unicode() < 128;
        const bool hex = base == 16 && ((c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                                        || (c >= QLatin1Char('A') && c <= QLatin1Char('F')));
        if (!digit && !hex)
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = rest.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    constexpr auto max = qulonglong(std::numeric_limits<qint64>::max());
    if (!negative)
        return magnitude <= max ? std::optional<qint64>(qint64(magnitude)) : std::nullopt;
    // The negative side reaches one further than the positive. That magnitude,
    // 9223372036854775808, is returned as the minimum directly, since it has no positive qint64 to
    // negate.
    if (magnitude > max + 1)
        return std::nullopt;
    return magnitude == max + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
}

} // namespace

std::optional<qint64> mariAsInt(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_number_integer())
        return value.is_number_unsigned() ? qint64(value.get<std::uint64_t>()) : value.get<std::int64_t>();
    if (value.is_number_float()) {
        // The range is checked before the cast, which is undefined for values that do not fit. The
        // lower bound is itself a valid qint64, the upper one is the first that is not. 12.9 gives
        // 12.
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || d < -0x1p63 || d >= 0x1p63)
            return std::nullopt;
        return qint64(d);
    }
    return parseInt(textForm(value));
}

QString mariText(const Json *value)
{
    return value && !value->is_null() ? textForm(*value) : QString();
}

std::optional<qint64> mariOptionalInt(const Json *value)
{
    return value ? mariAsInt(*value) : std::nullopt;
}

qint64 mariIntOrZero(const Json *value)
{
    return mariOptionalInt(value).value_or(0);
}

MariPlan mariPlan(const Json *value)
{
    return value ? MariPlan::fromJson(*value) : MariPlan{};
}

} // namespace detail

// The call is qualified because the plain name would find this member instead of the namespace's
// template.
MariUserInfo MariUserInfo::fromJson(const Json &json)
{
    return json.is_object() ? marigold::fromJson<MariUserInfo>(json) : MariUserInfo{};
}

MariPlan MariPlan::fromJson(const Json &json)
{
    return json.is_object() ? marigold::fromJson<MariPlan>(json) : MariPlan{};
}

MariSubscribe MariSubscribe::fromJson(const Json &json)
{
    return json.is_object() ? marigold::fromJson<MariSubscribe>(json) : MariSubscribe{};
}

// The key must match the JSON name in fields(): erasing an absent key does nothing, so after a
// rename the URL would stay in the cache.
Json MariSubscribe::toCacheJson() const
{
    Json json = toJson();
    json.erase("subscribe_url");
    return json;
}

MariAccountProps MariAccountProps::fromJson(const Json &json)
{
    if (!json.is_object())
        throwWrongType("Map", json);
    MariAccountProps props;
    // Null is left out here because mariText would turn it into a present but empty address.
    if (const auto it = json.find("email"); it != json.end() && !it->is_null())
        props.email = detail::mariText(&*it);
    if (const auto it = json.find("managedProfileId"); it != json.end()) {
        try {
            props.managedProfileId = Codec<std::optional<qint64>>::read(*it);
        } catch (const JsonReadError &e) {
            rethrowWithKey("managedProfileId", e);
        }
    }
    if (const auto it = json.find("lastSyncAt"); it != json.end() && !it->is_null())
        props.lastSyncAt = tryParseIsoDateTime(detail::mariText(&*it));
    if (const auto it = json.find("cachedSubscribe"); it != json.end() && it->is_object())
        props.cachedSubscribe = MariSubscribe::fromJson(*it);
    return props;
}

// All or nothing: one unreadable managedProfileId also drops the e-mail address and the cached
// subscription.
MariAccountProps MariAccountProps::safeFromJson(const Json *json)
{
    if (!json)
        return {};
    try {
        return fromJson(*json);
    } catch (const std::exception &) {
        return {};
    }
}

Json MariAccountProps::toJson() const
{
    Json json = Json::object();
    json["email"] = marigold::toJson(email);
    json["managedProfileId"] = marigold::toJson(managedProfileId);
    json["lastSyncAt"] = lastSyncAt ? Json(isoDateTimeText(*lastSyncAt).toStdString()) : Json(nullptr);
    json["cachedSubscribe"] = cachedSubscribe ? cachedSubscribe->toCacheJson() : Json(nullptr);
    return json;
}

} // namespace marigold
