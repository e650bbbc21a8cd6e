#pragma once

#include "database/converters.h"
#include "database/row_codec.h"
#include "models/enums.h"

namespace marigold {

// What every row record offers: `map` (one result row, with the prefix a join
// gave its table), `toColumns`, the printable form and `toJson`.
#define MARIGOLD_TABLE_ROW(Row, table)                                                                        \
    [[nodiscard]] static Row map(const SqlRow &row, const QString &tablePrefix = {})                          \
    {                                                                                                          \
        return mapRow<Row>(table(), row, tablePrefix);                                                         \
    }                                                                                                          \
    [[nodiscard]] ColumnValues toColumns() const { return rowColumns(*this); }                                 \
    [[nodiscard]] QString toString() const { return printRow(*this, table()); }                               \
    [[nodiscard]] Json toJson() const { return rowJson(*this, table()); }                                     \
    [[nodiscard]] static const TableInfo &tableInfo() { return table(); }                                     \
    bool operator==(const Row &) const = default;

#define MARIGOLD_COMPANION(Companion, table)                                                                  \
    [[nodiscard]] ColumnValues toColumns() const { return companionColumns(*this); }                           \
    [[nodiscard]] static const TableInfo &tableInfo() { return table(); }                                     \
    bool operator==(const Companion &) const = default;

struct RawProfile {
    static constexpr std::string_view typeName = "RawProfile";
    qint64 id = 0;
    QString label;
    std::optional<QString> currentGroupName;
    QString url;
    std::optional<QDateTime> lastUpdateDate;
    OverwriteType overwriteType = OverwriteType::standard;
    std::optional<qint64> scriptId;
    qint64 autoUpdateDurationMillis = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = true;
    OrderedMap<QString> selectedMap;
    OrderedSet<QString> unfoldSet;
    std::optional<qint64> order;

    template<typename S, typename V>
    static void eachField(S &s, V &&v)
    {
        v(s.id);
        v(s.label);
        v(s.currentGroupName);
        v(s.url);
        v(s.lastUpdateDate);
        v(s.overwriteType, EnumNameConverter<OverwriteType>{});
        v(s.scriptId);
        v(s.autoUpdateDurationMillis);
        v(s.subscriptionInfo, SubscriptionInfoConverter{});
        v(s.autoUpdate);
        v(s.selectedMap, StringMapConverter{});
        v(s.unfoldSet, StringSetConverter{});
        v(s.order);
    }
    MARIGOLD_TABLE_ROW(RawProfile, profilesTable)
};

struct ProfilesCompanion {
    static constexpr std::string_view typeName = "ProfilesCompanion";
    Value<qint64> id;
    Value<QString> label;
    Value<std::optional<QString>> currentGroupName;
    Value<QString> url;
    Value<std::optional<QDateTime>> lastUpdateDate;
    Value<OverwriteType> overwriteType;
    Value<std::optional<qint64>> scriptId;
    Value<qint64> autoUpdateDurationMillis;
    Value<std::optional<SubscriptionInfo>> subscriptionInfo;
    Value<bool> autoUpdate;
    Value<OrderedMap<QString>> selectedMap;
    Value<OrderedSet<QString>> unfoldSet;
    Value<std::optional<qint64>> order;

    [[nodiscard]] static ProfilesCompanion insert(const QString &label, const QString &url,
                                                  OverwriteType overwriteType, qint64 autoUpdateDurationMillis,
                                                  bool autoUpdate, const OrderedMap<QString> &selectedMap,
                                                  const OrderedSet<QString> &unfoldSet)
    {
        ProfilesCompanion c;
        c.label = label;
        c.url = url;
        c.overwriteType = overwriteType;
        c.autoUpdateDurationMillis = autoUpdateDurationMillis;
        c.autoUpdate = autoUpdate;
        c.selectedMap = selectedMap;
        c.unfoldSet = unfoldSet;
        return c;
    }
    template<typename S, typename V>
    static void eachField(S &s, V &&v)
    {
        RawProfile::eachField(s, v);
    }
    [[nodiscard]] QString toString() const { return printRow(*this, profilesTable()); }
    MARIGOLD_COMPANION(ProfilesCompanion, profilesTable)
};

struct RawScript {
    static constexpr std::string_view typeName = "RawScript";
    qint64 id = 0;
    QString label;
    QDateTime lastUpdateTime;

    template<typename S, typename V>
    static void eachField(S &s, V &&v)
    {
        v(s.id);
        v(s.label);
        v(s.lastUpdateTime);
    }
    MARIGOLD_TABLE_ROW(RawScript, scriptsTable)
};

struct ScriptsCompanion {
    static constexpr std::string_view typeName = "ScriptsCompanion";
    Value<qint64> id;
    Value<QString> label;
    Value<QDateTime> lastUpdateTime;

    [[nodiscard]] static ScriptsCompanion insert(const QString &label, const QDateTime &lastUpdateTime)
    {
        ScriptsCompanion c;
        c.label = label;
        c.lastUpdateTime = lastUpdateTime;
        return c;
    }
    template<typename S, typename V>
    static void eachField(S &s, V &&v)
    {
        RawScript::eachField(s, v);
    }
    [[nodiscard]] QString toString() const { return printRow(*this, scriptsTable()); }
    MARIGOLD_COMPANION(ScriptsCompanion, scriptsTable)
};

struct RawRule {
    static constexpr std::string_view typeName = "RawRule";
    qint64 id = 0;
    RuleAction ruleAction = RuleAction::DOMAIN;
    std::optional<QString> content;
    std::optional<QString> ruleTarget;
    std::optional<QString> ruleProvider;
    std::optional<QString> subRule;
    bool noResolve = false;
    bool src = false;

    template<typename S, typename V>
    static void eachField(S &s, V &&v)
    {
        v(s.id);
        v(s.ruleAction, EnumNameConverter<RuleAction>{});
        v(s.content);
        v(s.ruleTarget);
        v(s.ruleProvider);
        v(s.subRule);
        v(s.noResolve);
        v(s.src);
    }
    MARIGOLD_TABLE_ROW(RawRule, rulesTable)
};

struct RulesCompanion {
    static constexpr std::string_view typeName = "RulesCompanion";
    Value<qint64> id;
    Value<RuleAction> ruleAction;
    Value<std::optional<QString>> content;
    Value<std::optional<QString>> ruleTarget;
    Value<std::optional<QString>> ruleProvider;
    Value<std::optional<QString>> subRule;
    Value<bool> noResolve;
    Value<bool> src;

    [[nodiscard]] static RulesCompanion insert(RuleAction ruleAction)
    {
        RulesCompanion c;
        c.ruleAction = ruleAction;
        return c;
    }
    template<typename S, typename V>
    static void eachField(S &s, V &&v)
    {
        v(s.id);
        v(s.ruleAction, EnumNameConverter<RuleAction>{});
        v(s.content);
        v(s.ruleTarget);
        v(s.ruleProvider);
        v(s.subRule);
        v(s.noResolve);
        v(s.src);
    }
    [[nodiscard]] QString toString() const { return printRow(*this, rulesTable()); }
    MARIGOLD_COMPANION(RulesCompanion, rulesTable)
};

struct RawProfileRuleLink {
    static constexpr std::string_view typeName = "RawProfileRuleLink";
    QString id;
    std::optional<qint64> profileId;
    qint64 ruleId = 0;
    std::optional<RuleScene> scene;
    std::optional<QString> order;

    template<typename S, typename V>
    static void eachField(S &s, V &&v)
    {
        v(s.id);
        v(s.profileId);
        v(s.ruleId);
        v(s.scene, EnumNameConverter<RuleScene>{});
        v(s.order);
    }
    MARIGOLD_TABLE_ROW(RawProfileRuleLink, profileRuleLinksTable)
};

struct ProfileRuleLinksCompanion {
    static constexpr std::string_view typeName = "ProfileRuleLinksCompanion";
    Value<QString> id;
    Value<std::optional<qint64>> profileId;
    Value<qint64> ruleId;
    Value<std::optional<RuleScene>> scene;
    Value<std::optional<QString>> order;
    // SQLite's own row number; never set by this system.
    Value<qint64> rowid;

    [[nodiscard]] static ProfileRuleLinksCompanion insert(const QString &id, qint64 ruleId)
    {
        ProfileRuleLinksCompanion c;
        c.id = id;
        c.ruleId = ruleId;
        return c;
    }
    template<typename S, typename V>
    static void eachField(S &s, V &&v)
    {
        v(s.id);
        v(s.profileId);
        v(s.ruleId);
        v(s.scene, EnumNameConverter<RuleScene>{});
        v(s.order);
    }
    [[nodiscard]] QString toString() const
    {
        const QString rowidText = rowid.present() ? QStringLiteral("Value(%1)").arg(rowid.value())
                                                  : QStringLiteral("Value.absent()");
        return printRow(*this, profileRuleLinksTable(), {QStringLiteral("rowid: ") + rowidText});
    }
    MARIGOLD_COMPANION(ProfileRuleLinksCompanion, profileRuleLinksTable)
};

struct RawProxyGroup {
    static constexpr std::string_view typeName = "RawProxyGroup";
    qint64 id = 0;
    std::optional<qint64> profileId;
    QString name;
    QString type;
    std::optional<QStringList> proxies;
    std::optional<QStringList> use;
    std::optional<QString> url;
    std::optional<qint64> interval;
    std::optional<qint64> timeout;
    std::optional<qint64> maxFailedTimes;
    std::optional<bool> lazy;
    std::optional<bool> disableUDP;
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

    template<typename S, typename V>
    static void eachField(S &s, V &&v)
    {
        v(s.id);
        v(s.profileId);
        v(s.name);
        v(s.type);
        v(s.proxies, StringListConverter{});
        v(s.use, StringListConverter{});
        v(s.url);
        v(s.interval);
        v(s.timeout);
        v(s.maxFailedTimes);
        v(s.lazy);
        v(s.disableUDP);
        v(s.filter);
        v(s.excludeFilter);
        v(s.excludeType);
        v(s.expectedStatus);
        v(s.includeAll);
        v(s.includeAllProxies);
        v(s.includeAllProviders);
        v(s.hidden);
        v(s.icon);
        v(s.order);
    }
    MARIGOLD_TABLE_ROW(RawProxyGroup, proxyGroupsTable)
};

struct ProxyGroupsCompanion {
    static constexpr std::string_view typeName = "ProxyGroupsCompanion";
    Value<qint64> id;
    Value<std::optional<qint64>> profileId;
    Value<QString> name;
    Value<QString> type;
    Value<std::optional<QStringList>> proxies;
    Value<std::optional<QStringList>> use;
    Value<std::optional<QString>> url;
    Value<std::optional<qint64>> interval;
    Value<std::optional<qint64>> timeout;
    Value<std::optional<qint64>> maxFailedTimes;
    Value<std::optional<bool>> lazy;
    Value<std::optional<bool>> disableUDP;
    Value<std::optional<QString>> filter;
    Value<std::optional<QString>> excludeFilter;
    Value<std::optional<QString>> excludeType;
    Value<std::optional<QString>> expectedStatus;
    Value<std::optional<bool>> includeAll;
    Value<std::optional<bool>> includeAllProxies;
    Value<std::optional<bool>> includeAllProviders;
    Value<std::optional<bool>> hidden;
    Value<std::optional<QString>> icon;
    Value<std::optional<QString>> order;

    [[nodiscard]] static ProxyGroupsCompanion insert(const QString &name, const QString &type)
    {
        ProxyGroupsCompanion c;
        c.name = name;
        c.type = type;
        return c;
    }
    template<typename S, typename V>
    static void eachField(S &s, V &&v)
    {
        RawProxyGroup::eachField(s, v);
    }
    [[nodiscard]] QString toString() const { return printRow(*this, proxyGroupsTable()); }
    MARIGOLD_COMPANION(ProxyGroupsCompanion, proxyGroupsTable)
};

struct IconRecord {
    static constexpr std::string_view typeName = "IconRecord";
    QString url;
    qint64 lastAccessed = 0;

    template<typename S, typename V>
    static void eachField(S &s, V &&v)
    {
        v(s.url);
        v(s.lastAccessed);
    }
    MARIGOLD_TABLE_ROW(IconRecord, iconRecordsTable)
};

} // namespace marigold
