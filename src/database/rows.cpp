#include "database/rows.h"

namespace marigold {

QString linkKey(std::optional<qint64> profileId, qint64 ruleId, std::optional<RuleScene> scene)
{
    QStringList parts;
    if (profileId)
        parts.append(QString::number(*profileId));
    parts.append(QString::number(ruleId));
    if (scene)
        parts.append(enumName(*scene));
    return parts.join(QLatin1Char('_'));
}

} // namespace marigold
