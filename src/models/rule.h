#pragma once

#include "models/codec.h"
#include "models/enums.h"

#include <QStringList>

namespace marigold {

// The core keyword of a rule type: its name with "_" replaced by "-".
[[nodiscard]] QString ruleActionKeyword(RuleAction action);
// Types that take the "src" and "no-resolve" flags.
[[nodiscard]] bool hasParams(RuleAction action);
// The types offered when the user adds a rule: all but MATCH, RULE-SET and SUB-RULE.
[[nodiscard]] QList<RuleAction> addedRuleActions();

// Lenient: accepts the core's reported names and the configuration names in any
// letter case; anything else throws an ArgumentError without a message.
[[nodiscard]] GroupType parseGroupType(const QString &text);
// Group types whose current member the core picks itself.
[[nodiscard]] bool isComputedSelected(GroupType type);
// "Selector", "URLTest", ...: the names by which the core marks an entry of its proxy map as a group.
[[nodiscard]] const QStringList &groupTypeValueList();

// An added or custom rule, in the core's one-line rule syntax when written out.
struct Rule {
    static constexpr std::string_view typeName = "Rule";

    qint64 id = 0;
    RuleAction ruleAction = RuleAction::DOMAIN;
    std::optional<QString> content;
    std::optional<QString> ruleTarget;
    std::optional<QString> ruleProvider;
    std::optional<QString> subRule;
    bool noResolve = false;
    bool src = false;
    std::optional<QString> order;

    static constexpr auto fields()
    {
        return std::tuple{field("id", &Rule::id).required(),
                          field("ruleAction", &Rule::ruleAction).required(),
                          field("content", &Rule::content),
                          field("ruleTarget", &Rule::ruleTarget),
                          field("ruleProvider", &Rule::ruleProvider),
                          field("subRule", &Rule::subRule),
                          field("noResolve", &Rule::noResolve),
                          field("src", &Rule::src),
                          field("order", &Rule::order)};
    }
    bool operator==(const Rule &) const = default;

    // Reads a core rule line; a new id is drawn when none is given. Throws an
    // ArgumentError for a line without a type and payload.
    [[nodiscard]] static Rule parse(const QString &line, std::optional<qint64> id = std::nullopt);
    // The core rule line.
    [[nodiscard]] QString rawValue() const;
    // A rule with an order key: its own, or one that sorts before `before`.
    [[nodiscard]] Rule autoOrder(const std::optional<QString> &before) const;
};

// A custom proxy group of a profile; written into the core's "proxy-groups".
struct ProxyGroup {
    static constexpr std::string_view typeName = "ProxyGroup";

    std::optional<qint64> profileId;
    qint64 id = 0;
    QString name;
    GroupType type = GroupType::Selector;
    std::optional<QStringList> proxies;
    std::optional<QStringList> use;
    std::optional<int> interval;
    std::optional<bool> lazy;
    std::optional<bool> disableUDP;
    std::optional<QString> url;
    std::optional<int> timeout;
    std::optional<int> maxFailedTimes;
    std::optional<QString> filter;
    std::optional<QString> excludeFilter;
    std::optional<QString> excludeType;
    std::optional<QString> expectedStatus;
    std::optional<bool> includeAll;
    std::optional<bool> includeAllProxies;
    std::optional<bool> includeAllProviders;
    std::optional<bool> hidden;
    std::optional<QString> icon;
    std::optional<QString> order;

    static constexpr auto fields()
    {
        using G = ProxyGroup;
        return std::tuple{field("profileId", &G::profileId),
                          field("id", &G::id),
                          field("name", &G::name),
                          field("type", &G::type),
                          field("proxies", &G::proxies),
                          field("use", &G::use),
                          field("interval", &G::interval),
                          field("lazy", &G::lazy),
                          field("disableUDP", "disable-udp", &G::disableUDP),
                          field("url", &G::url),
                          field("timeout", &G::timeout),
                          field("maxFailedTimes", "max-failed-times", &G::maxFailedTimes),
                          field("filter", &G::filter),
                          field("excludeFilter", "exclude-filter", &G::excludeFilter),
                          field("excludeType", "exclude-type", &G::excludeType),
                          field("expectedStatus", "expected-status", &G::expectedStatus),
                          field("includeAll", "include-all", &G::includeAll),
                          field("includeAllProxies", "include-all-proxies", &G::includeAllProxies),
                          field("includeAllProviders", "include-all-providers", &G::includeAllProviders),
                          field("hidden", &G::hidden),
                          field("icon", &G::icon),
                          field("order", &G::order)};
    }
    bool operator==(const ProxyGroup &) const = default;
};

} // namespace marigold
