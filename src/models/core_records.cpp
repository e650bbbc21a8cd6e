#include "models/core_records.h"

#include <QDateTime>

namespace marigold {

GroupType readGroupType(const Json *value)
{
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

QString readLogDateTime(const Json *)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Log Log::app(const QString &payload)
{
    Log log;
    log.payload = payload;
    return log;
}

} // namespace marigold
