/*
 * Supplies field converters and display helpers for groups, traffic and logs; the log stamp comes
 * from the system clock.
 */
#include "models/core_records.h"

#include "common/extensions.h"

#include <QDateTime>

namespace marigold {

GroupType readGroupType(const Json *value)
{
    // A group without a type is an error and does not fall back to Group's Selector default.
    if (!value || value->is_null())
        throwMissingKey("type");
    return parseGroupType(Codec<QString>::read(*value));
}

Json writeGroupType(const GroupType &type)
{
    return enumText(type).toStdString();
}

QString Group::getCurrentSelectedName(const QString &proxyName) const
{
    // With `now` "A" and a stored name "B", these types give "A" and the others "B".
    if (isComputedSelected(type))
        return now && !now->isEmpty() ? *now : proxyName;
    if (!proxyName.isEmpty())
        return proxyName;
    return now.value_or(QString());
}

std::optional<Group> getGroup(const QList<Group> &groups, const QString &name)
{
    for (const auto &group : groups)
        if (group.name == name)
            return group;
    return std::nullopt;
}

QString Traffic::speedText() const
{
    return QStringLiteral("↑ %1/s   ↓ %2/s").arg(traffic(up).show(), traffic(down).show());
}

QString Traffic::trayTitle() const
{
    return QStringLiteral("%1/s \n %2/s").arg(shortTraffic(up).show(), shortTraffic(down).show());
}

QString readLogDateTime(const Json *)
{
    // The argument is ignored, so decoding a saved line stamps it anew.
    return showFull(QDateTime::currentDateTime());
}

Log Log::app(const QString &payload)
{
    Log log;
    log.payload = payload;
    return log;
}

} // namespace marigold
