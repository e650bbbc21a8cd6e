#include "database/conversions.h"

#include <algorithm>
#include <limits>

namespace marigold {

namespace {

template<typename T>
std::optional<qint64> wide(const std::optional<T> &v)
{
    return v ? std::optional<qint64>(qint64(*v)) : std::nullopt;
}

// A stored interval beyond what the record's microseconds can hold means "never"
// in practice: it is clamped, so the profile still opens and can be edited.
std::chrono::microseconds durationFromMillis(qint64 millis)
{
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000;
    return std::chrono::milliseconds(std::clamp(millis, -kLimit, kLimit));
}

std::optional<int> narrow(const std::optional<qint64> &v)
{
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

} // namespace

Profile toProfile(const RawProfile &row)
{
    Profile p;
    p.id = row.id;
    p.label = row.label;
    p.currentGroupName = row.currentGroupName;
    p.url = row.url;
    p.lastUpdateDate = row.lastUpdateDate;
    p.autoUpdateDuration = durationFromMillis(row.autoUpdateDurationMillis);
    p.subscriptionInfo = row.subscriptionInfo;
    p.autoUpdate = row.autoUpdate;
    p.selectedMap = row.selectedMap;
    p.unfoldSet = row.unfoldSet;
    p.overwriteType = row.overwriteType;
    p.scriptId = row.scriptId;
    p.order = narrow(row.order);
    return p;
}

ProfilesCompanion toCompanion(const Profile &profile, std::optional<int> order)
{
    const qint64 millis = std::chrono::duration_cast<std::chrono::milliseconds>(profile.autoUpdateDuration).count();
    auto c = ProfilesCompanion::insert(profile.label, profile.url, profile.overwriteType, millis, profile.autoUpdate,
                                       profile.selectedMap, profile.unfoldSet);
    c.id = profile.id;
    c.currentGroupName = profile.currentGroupName;
    c.lastUpdateDate = profile.lastUpdateDate;
    c.subscriptionInfo = profile.subscriptionInfo;
    c.scriptId = profile.scriptId;
    c.order = wide(order ? order : profile.order);
    return c;
}

Script toScript(const RawScript &row)
{
    return Script{row.id, row.label, row.lastUpdateTime};
}

ScriptsCompanion toCompanion(const Script &script)
{
    auto c = ScriptsCompanion::insert(script.label, script.lastUpdateTime);
    c.id = script.id;
    return c;
}

Rule toRule(const RawRule &row, const std::optional<QString> &order)
{
    Rule r;
    r.id = row.id;
    r.ruleAction = row.ruleAction;
    r.content = row.content;
    r.ruleTarget = row.ruleTarget;
    r.ruleProvider = row.ruleProvider;
    r.subRule = row.subRule;
    r.noResolve = row.noResolve;
    r.src = row.src;
    r.order = order;
    return r;
}

RulesCompanion toCompanion(const Rule &rule)
{
    auto c = RulesCompanion::insert(rule.ruleAction);
    c.id = rule.id;
    c.content = rule.content;
    c.ruleTarget = rule.ruleTarget;
    c.ruleProvider = rule.ruleProvider;
    c.subRule = rule.subRule;
    c.noResolve = rule.noResolve;
    c.src = rule.src;
    return c;
}

ProfileRuleLink toLink(const RawProfileRuleLink &row)
{
    return ProfileRuleLink{row.profileId, row.ruleId, row.scene, row.order};
}

ProfileRuleLinksCompanion toCompanion(const ProfileRuleLink &link, const std::optional<QString> &order)
{
    auto c = ProfileRuleLinksCompanion::insert(link.key(), link.ruleId);
    c.profileId = link.profileId;
    c.scene = link.scene;
    c.order = order ? order : link.order;
    return c;
}

ProxyGroup toProxyGroup(const RawProxyGroup &row)
{
    ProxyGroup g;
    g.id = row.id;
    g.profileId = row.profileId;
    g.name = row.name;
    g.type = parseGroupType(row.type);
    g.proxies = row.proxies;
    g.use = row.use;
    g.url = row.url;
    g.interval = narrow(row.interval);
    g.timeout = narrow(row.timeout);
    g.maxFailedTimes = narrow(row.maxFailedTimes);
    g.lazy = row.lazy;
    g.disableUDP = row.disableUDP;
    g.filter = row.filter;
    g.excludeFilter = row.excludeFilter;
    g.excludeType = row.excludeType;
    g.expectedStatus = row.expectedStatus;
    g.includeAll = row.includeAll;
    g.includeAllProxies = row.includeAllProxies;
    g.includeAllProviders = row.includeAllProviders;
    g.hidden = row.hidden;
    g.icon = row.icon;
    g.order = row.order;
    return g;
}

ProxyGroupsCompanion toCompanion(const ProxyGroup &group, const std::optional<QString> &order)
{
    auto c = ProxyGroupsCompanion::insert(group.name, enumText(group.type));
    c.id = group.id;
    c.profileId = group.profileId;
    c.proxies = group.proxies;
    c.use = group.use;
    c.url = group.url;
    c.interval = wide(group.interval);
    c.timeout = wide(group.timeout);
    c.maxFailedTimes = wide(group.maxFailedTimes);
    c.lazy = group.lazy;
    c.disableUDP = group.disableUDP;
    c.filter = group.filter;
    c.excludeFilter = group.excludeFilter;
    c.excludeType = group.excludeType;
    c.expectedStatus = group.expectedStatus;
    c.includeAll = group.includeAll;
    c.includeAllProxies = group.includeAllProxies;
    c.includeAllProviders = group.includeAllProviders;
    c.hidden = group.hidden;
    c.icon = group.icon;
    c.order = order ? order : group.order;
    return c;
}

} // namespace marigold
