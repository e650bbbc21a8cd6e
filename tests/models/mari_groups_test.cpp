/*
 * Checks the rules that turn the core's raw group list into what the user sees: which groups and
 * members are shown, which group is recommended, which one the node list opens with, and what
 * names are displayed. The rules work from the group type and from words in the name, in English
 * and Chinese. A score ranks the groups, and a lower score is better. Groups and members are
 * filtered by separate rules, so the same name can be shown in one role and hidden in the other.
 */
#include "models/mari_groups.h"

#include "l10n/app_localizations.h"
#include "providers/mari_labels.h"

#include "support/qt_printers.h"
#include "support/sample_records.h"

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::groupNames;
using marigold::test::memberNames;

namespace {

// A group of one node unless told otherwise.
Group group(GroupType type, const QString &name, const QStringList &members = {"HK"},
            std::optional<bool> hidden = std::nullopt)
{
    return test::group(type, name, members, std::nullopt, std::nullopt, hidden);
}

} // namespace

TEST(MariGroups, Scores)
{
    // The best match decides: a name with both 推荐 (recommended) and 自动 (automatic) scores 0, not
    // 3. "Auto Select" in either language gives 1, and a URLTest type or a url-test wording gives
    // 2 whatever else the name says. An ordinary selector gets 4. GLOBAL, the LoadBalance and
    // Fallback types, and a name containing "fallback" get no score, even when the name also says
    // "auto".
    const struct {
        GroupType type;
        const char *name;
        int score;
    } cases[] = {
        {GroupType::Selector, "🇭🇰 推荐 自动", 0},
        {GroupType::Selector, "自动选择", 1},
        {GroupType::Selector, "Auto Select", 1},
        {GroupType::URLTest, "Nodes", 2},
        {GroupType::Selector, "url-test", 2},
        {GroupType::Selector, "UrlTest pool", 2},
        {GroupType::Selector, "最佳线路", 2},
        {GroupType::Selector, "自动", 3},
        {GroupType::Selector, "Proxy", 4},
        {GroupType::LoadBalance, "Balance", kMariNoScore},
        {GroupType::Selector, "auto fallback", kMariNoScore},
        {GroupType::Fallback, "Auto", kMariNoScore},
        {GroupType::Selector, "GLOBAL", kMariNoScore},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(getMariRecommendedGroupScore(group(k.type, QString::fromUtf8(k.name))), k.score);
    }
}

TEST(MariGroups, VisibleGroupsAndMembers)
{
    // Having no score does not hide a group: "Balance" is shown. The hidden flag is ignored for an
    // automatic group, so 自动 stays visible while "Hidden" does not. GLOBAL is matched with its
    // case, so "global" is an ordinary group.
    const struct {
        Group group;
        bool visible;
    } cases[] = {
        {group(GroupType::Selector, "Auto with fallback"), false},
        {group(GroupType::Selector, "故障转移"), false},
        {group(GroupType::Selector, "global"), true},
        {group(GroupType::Selector, "GLOBAL"), false},
        {group(GroupType::Selector, "自动", {"HK"}, true), true},
        {group(GroupType::Selector, "Hidden", {"HK"}, true), false},
        {group(GroupType::Selector, "Shown", {"HK"}, false), true},
        {group(GroupType::LoadBalance, "Balance"), true},
        {group(GroupType::Fallback, "Backup"), false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.group.name.toStdString());
        EXPECT_EQ(isMariVisibleGroup(k.group), k.visible);
    }

    // Built-in member names are trimmed and compared as a whole without regard to case, so "
    // DIRECT " is hidden but "DIRECTX" and "GLOBAL-HK" are not. A failover word hides the member
    // wherever it stands in the name.
    const struct {
        const char *name;
        bool hidden;
    } members[] = {{" DIRECT ", true},    {"DIRECTX", false}, {"reject", true},    {"Global", true},
                   {"HK Failover", true}, {"HK 01", false},   {"GLOBAL-HK", false}};
    for (const auto &k : members) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(isMariHiddenProxyName(QString::fromUtf8(k.name)), k.hidden);
    }

    Group proxy = group(GroupType::Selector, "Proxy", {"DIRECT", "HK", "fallback-1", "JP"});
    proxy.now = QStringLiteral("HK");
    proxy.testUrl = QStringLiteral("http://t");
    // GLOBAL is dropped by its name, and the last group is dropped because all of its members are
    // hidden and nothing would be left to choose. Of the four members of "Proxy", two remain.
    const QList<Group> visible =
        getMariVisibleGroups({group(GroupType::Selector, "GLOBAL", {"Proxy"}), proxy,
                              group(GroupType::Selector, "Only built-in", {"DIRECT", " REJECT"})});
    // Stops here on a mismatch, because the lines below index the first group.
    ASSERT_EQ(groupNames(visible), QStringList{"Proxy"});
    EXPECT_EQ(memberNames(visible[0]), (QStringList{"HK", "JP"}));
    // Only the member list is taken from the result, so the comparison proves that now, testUrl
    // and the other fields came through unchanged.
    Group expected = proxy;
    expected.all = visible[0].all;
    EXPECT_EQ(visible[0], expected); // everything else kept
}

TEST(MariGroups, RecommendedAndNodeListPicks)
{
    const Group plain = group(GroupType::Selector, "Proxy", {"HK", "JP"});
    // The recommended pick takes the best score, with the earlier group winning a tie, and still
    // settles for an unscored visible group such as "Balance". The node list prefers a selector
    // with an automatic member. In the "Main" row, "Speed" scores 2 and is recommended, but "Main"
    // is opened because it holds 自动选择. In the last mixed row "Speedy" counts as automatic through
    // its group type, since its name alone does not say so.
    const struct {
        const char *what;
        QList<Group> groups;
        std::optional<QString> recommended;
        std::optional<QString> nodeList;
    } cases[] = {
        {"nothing visible", {group(GroupType::Fallback, "Backup")}, std::nullopt, std::nullopt},
        {"equal scores keep list order",
         {group(GroupType::Selector, "Auto A"), group(GroupType::Selector, "Auto B"), plain},
         "Auto A",
         "Auto A"},
        {"only balance and relay",
         {group(GroupType::LoadBalance, "Balance"), group(GroupType::Relay, "Chain")},
         "Balance",
         "Balance"},
        {"a later selector holding an automatic member",
         {plain, group(GroupType::Selector, "Main", {"自动选择", "HK"}), group(GroupType::URLTest, "Speed")},
         "Speed",
         "Main"},
        {"a member that is an automatic group",
         {plain, group(GroupType::Selector, "Select", {"Speedy", "HK"}), group(GroupType::URLTest, "Speedy")},
         "Speedy",
         "Select"},
        {"plain selectors only", {plain, group(GroupType::Selector, "Other")}, "Proxy", "Proxy"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(pickMariRecommendedGroupName(k.groups), k.recommended);
        EXPECT_EQ(pickMariNodeListGroupName(k.groups), k.nodeList);
    }

    // Stable however long the list: the first of many equal scores.
    QList<Group> many;
    // An unstable sort can leave a short list in order by luck, so the tie rule needs a long list
    // of equal scores to be tested properly.
    for (int i = 0; i < 200; ++i)
        many.append(group(GroupType::Selector, QStringLiteral("auto %1").arg(i)));
    EXPECT_EQ(pickMariRecommendedGroupName(many), QStringLiteral("auto 0"));
}

TEST(MariGroups, GlobalSelection)
{
    const Group global = group(GroupType::Selector, "GLOBAL", {"DIRECT", "Proxy", "HK"});
    const Group target = group(GroupType::Selector, "Proxy", {"HK", "JP"});
    // A node that GLOBAL lists is chosen directly, even DIRECT, which the target group does not
    // hold. JP is missing from GLOBAL, so the target group "Proxy" is chosen as the way to reach
    // it. If GLOBAL lists neither the node nor the target, there is no answer.
    EXPECT_EQ(pickMariGlobalProxyName(global, target, QStringLiteral("HK")), QStringLiteral("HK"));
    EXPECT_EQ(pickMariGlobalProxyName(global, target, QStringLiteral("DIRECT")), QStringLiteral("DIRECT"));
    EXPECT_EQ(pickMariGlobalProxyName(global, target, QStringLiteral("JP")), QStringLiteral("Proxy"));
    EXPECT_EQ(pickMariGlobalProxyName(global, target, QString()), std::nullopt);
    EXPECT_EQ(pickMariGlobalProxyName(group(GroupType::Selector, "GLOBAL", {"HK"}), target, QStringLiteral("JP")),
              std::nullopt);
}

TEST(MariGroups, Labels)
{
    // The loaded language is shared between tests, so it is reset here and again at the end to
    // keep this test from depending on others or affecting them.
    AppLocalizations::resetForTesting();
    const AppLocalizations l10n = AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
    EXPECT_EQ(getMariModeDisplayName(Mode::rule, l10n), QStringLiteral("Smart Routing"));
    EXPECT_EQ(getMariModeDisplayName(Mode::global, l10n), QStringLiteral("Global Proxy"));
    EXPECT_EQ(getMariModeDisplayName(Mode::direct, l10n), QStringLiteral("Direct Connection"));
    // The automatic wording replaces the entire name, so the "HK" part is not shown.
    EXPECT_EQ(getMariNodeDisplayName(QStringLiteral("HK URL-Test"), l10n), QStringLiteral("Best"));
    EXPECT_EQ(getMariNodeDisplayName(QStringLiteral("HK 01"), l10n), QStringLiteral("HK 01"));
    // "Nodes" becomes "Best" through its type and "urltest" through its name; either one is
    // enough.
    EXPECT_EQ(getMariGroupDisplayName(group(GroupType::URLTest, "Nodes")), QStringLiteral("Best"));
    EXPECT_EQ(getMariGroupDisplayName(group(GroupType::Selector, "urltest")), QStringLiteral("Best"));
    EXPECT_EQ(getMariGroupDisplayName(group(GroupType::Selector, "Proxy")), QStringLiteral("Proxy"));
    AppLocalizations::resetForTesting();
}
