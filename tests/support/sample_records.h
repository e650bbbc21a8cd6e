#pragma once

#include "models/config.h"
#include "models/core_records.h"
#include "models/profile.h"
#include "models/rule.h"

#include <QStringList>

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

inline ProxyGroup proxyGroup(qint64 id, std::optional<qint64> profileId, const QString &name)
{
    ProxyGroup g;
    g.id = id;
    g.profileId = profileId;
    g.name = name;
    return g;
}

// A group of the core's report with the given members.
inline Group group(GroupType type, const QString &name, const QStringList &members,
                   std::optional<QString> now = std::nullopt, std::optional<QString> testUrl = std::nullopt,
                   std::optional<bool> hidden = std::nullopt)
{
    Group g;
    g.type = type;
    g.name = name;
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

// A stored hot key binding: the action on that key (USB HID usage) with the modifiers.
inline HotKeyAction hotKeyBinding(HotAction action, std::optional<qint64> key, const QList<KeyboardModifier> &modifiers)
{
    HotKeyAction b;
    b.action = action;
    b.key = key;
    for (KeyboardModifier m : modifiers)
        b.modifiers.insert(m);
    return b;
}

} // namespace marigold::test
