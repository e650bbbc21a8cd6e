/*
 * The builders fill a default-constructed record and leave what they do not set at the model's
 * defaults. The readers reduce a list of records to its names or ids, so a test can compare it
 * with a literal list. Nothing is shared between calls.
 */
#pragma once

// Records built the way several suites need them, and the parts of them that
// tests compare.

#include "models/core_records.h"
#include "models/rule.h"

#include <QStringList>

#include <optional>

namespace marigold::test {

// An optional left out stays nullopt, which differs from an empty text or false.
inline Group makeGroup(GroupType type, const QString &name, const QStringList &members,
                       std::optional<QString> now = std::nullopt, std::optional<QString> testUrl = std::nullopt,
                       std::optional<bool> hidden = std::nullopt)
{
    Group g;
    g.type = type;
    g.name = name;
    // Each member gets the same type, so only names tell them apart; an empty list gives a group
    // with no proxies.
    for (const QString &m : members)
        g.all.append(Proxy{m, QStringLiteral("Shadowsocks"), std::nullopt});
    g.now = std::move(now);
    g.testUrl = std::move(testUrl);
    g.hidden = hidden;
    return g;
}

inline QStringList memberNames(const Group &group)
{
    QStringList out;
    for (const Proxy &p : group.all)
        out.append(p.name);
    return out;
}

inline QStringList groupNames(const QList<Group> &groups)
{
    QStringList out;
    for (const Group &g : groups)
        out.append(g.name);
    return out;
}

// An added rule sending a domain DIRECT.
inline Rule makeRule(qint64 id, const QString &content, std::optional<QString> order = std::nullopt)
{
    Rule r;
    r.id = id;
    r.ruleAction = RuleAction::DOMAIN;
    r.content = content;
    r.ruleTarget = QStringLiteral("DIRECT");
    r.order = std::move(order);
    return r;
}

// Order and repeats are kept: rules 3, 1, 3 give 3, 1, 3.
inline QList<qint64> ruleIds(const QList<Rule> &rules)
{
    QList<qint64> out;
    for (const Rule &r : rules)
        out.append(r.id);
    return out;
}

inline ProxyGroup makeProxyGroup(qint64 id, std::optional<qint64> profileId, const QString &name)
{
    ProxyGroup g;
    g.id = id;
    g.profileId = profileId;
    g.name = name;
    return g;
}

} // namespace marigold::test
