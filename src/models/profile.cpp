/*
 * Builds profiles and scripts with fresh ids, finds them by id, and turns a subscription header
 * into numbers. Label clean-up compares a profile with the rest of the list and raises a bracketed
 * counter until the name is free. The counter is handled as text, so its length is not bound by an
 * integer type.
 */
#include "models/profile.h"

#include "common/snowflake.h"

#include <QRegularExpression>
#include <QStringList>

namespace marigold {

namespace {

// Adds one to a decimal digit text of any length.
QString incrementDigits(QString digits)
{
    // Stops at one digit, so "000" becomes "0" and then "1" rather than an empty text.
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits.remove(0, 1);
    // Carries from the right: "199" turns its nines to zeros and ends at "200". Only a text of
    // nines leaves the loop, so "99" becomes "00" and gets a leading 1.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

// "Home" -> "Home(1)", "Home(99)" -> "Home(100)", "x(007)" -> "x(8)": the
// counter is the number's value, so leading zeros drop.
QString raiseLabelCounter(const QString &label)
{
    static const QRegularExpression trailing(QStringLiteral("\\(([0-9]+)\\)$"));
    const auto match = trailing.match(label);
    if (!match.hasMatch())
        return label + QStringLiteral("(1)");
    return label.left(match.capturedStart()) + QLatin1Char('(') + incrementDigits(match.captured(1))
           + QLatin1Char(')');
}

std::optional<qint64> parseDecimal(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

SubscriptionInfo SubscriptionInfo::formHString(const std::optional<QString> &header)
{
    SubscriptionInfo info;
    if (!header)
        return info;
    // A repeated key keeps its last value, even an unreadable one: "total=5; total=x" gives 0.
    OrderedMap<std::optional<qint64>> values;
    for (const QString &rawPart : header->split(QLatin1Char(';'))) {
        const QString part = rawPart.trimmed();
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq);
        const qsizetype next = part.indexOf(QLatin1Char('='), eq + 1);
        // The value ends at a second equals sign, so "total=5=9" reads as 5.
        const QString value = next < 0 ? part.mid(eq + 1) : part.mid(eq + 1, next - eq - 1);
        values.insert(key, parseDecimal(value));
    }
    // The lookup wraps an optional in another: the first value_or covers an absent key, the second
    // a value that did not parse.
    const auto take = [&](const char *key) { return values.value(QLatin1String(key)).value_or(std::nullopt).value_or(0); };
    info.upload = take("upload");
    info.download = take("download");
    info.total = take("total");
    info.expire = take("expire");
    return info;
}

Profile Profile::normal()
{
    Profile profile;
    profile.id = snowflake().id();
    profile.label = QStringLiteral("MARIGOLD");
    profile.autoUpdateDuration = std::chrono::seconds(86400);
    return profile;
}

std::optional<Profile> getProfile(const QList<Profile> &profiles, std::optional<qint64> id)
{
    if (!id)
        return std::nullopt;
    for (const auto &profile : profiles)
        if (profile.id == *id)
            return profile;
    return std::nullopt;
}

Profile optimizeLabel(const QList<Profile> &profiles, const Profile &profile)
{
    // The profile's own entry is skipped by id, so saving it again does not clash with itself.
    const auto taken = [&](const QString &label) {
        return std::any_of(profiles.begin(), profiles.end(),
                           [&](const Profile &other) { return other.id != profile.id && other.label == label; });
    };
    QString label = profile.label;
    for (;;) {
        const QString trimmed = label.trimmed();
        // A blank label is tested under the id's digits, and if id 42 is taken that way the label
        // becomes "42(1)".
        const QString key = trimmed.isEmpty() ? QString::number(profile.id) : trimmed;
        if (!taken(key))
            break;
        // Each round raises the number and the list is finite, so the loop ends. With "Home" and
        // "Home(1)" taken, "Home" ends as "Home(2)".
        label = raiseLabelCounter(key);
    }
    Profile out = profile;
    out.label = label;
    return out;
}

Script Script::create(const QString &label)
{
    return Script{snowflake().id(), label, QDateTime::currentDateTime()};
}

std::optional<Script> getScript(const QList<Script> &scripts, std::optional<qint64> id)
{
    if (!id)
        return std::nullopt;
    for (const auto &script : scripts)
        if (script.id == *id)
            return script;
    return std::nullopt;
}

QString ProfileRuleLink::key() const
{
    // The order member is left out, so links that differ only in order share a key.
    QStringList parts;
    if (profileId)
        parts.append(QString::number(*profileId));
    parts.append(QString::number(ruleId));
    if (scene)
        parts.append(enumName(*scene));
    return parts.join(QLatin1Char('_'));
}

} // namespace marigold
