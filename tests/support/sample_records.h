#pragma once

#include "models/profile.h"
#include "models/rule.h"

#include <optional>

namespace marigold::test {

// Records with only what a storage or state test looks at filled in.
inline Profile profile(qint64 id, const QString &label, std::optional<int> order = std::nullopt)
{
    Profile p;
    p.id = id;
    p.label = label;
    p.order = order;
    return p;
}

// A DOMAIN rule to DIRECT.
inline Rule rule(qint64 id, const QString &content, std::optional<QString> order = std::nullopt)
{
    Rule r;
    r.id = id;
    r.ruleAction = RuleAction::DOMAIN;
    r.content = content;
    r.ruleTarget = QStringLiteral("DIRECT");
    r.order = std::move(order);
    return r;
}

// The ids of the records, in list order.
template<typename T>
[[nodiscard]] QList<qint64> ids(const QList<T> &records)
{
    QList<qint64> out;
    out.reserve(records.size());
    for (const T &record : records)
        out.append(record.id);
    return out;
}

} // namespace marigold::test
