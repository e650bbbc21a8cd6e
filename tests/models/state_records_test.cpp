/*
 * Checks that the state records behave as plain values: equal content compares equal, any checked
 * difference shows, and the printed text is stable. Small helpers build rules and navigation
 * items, and most tests copy a record, change one part and compare again. Callbacks are the
 * exception, since they compare by identity. Several default values and the choice of the current
 * navigation index are fixed here as well.
 */
#include "models/app_state.h"
#include "models/core_message.h"
#include "models/proxy_state.h"
#include "models/view_state.h"

#include <gtest/gtest.h>

using namespace marigold;

namespace {
// Only the id and the content vary, so a difference between two of these rules comes from one of
// them.
Rule rule(qint64 id, const char *content)
{
    Rule r;
    r.id = id;
    r.ruleAction = RuleAction::DOMAIN_SUFFIX;
    r.content = QString::fromUtf8(content);
    r.ruleTarget = QStringLiteral("DIRECT");
    return r;
}

// Leaves modes unset, which lets the navigation test below check its default.
NavigationItem item(PageLabel label)
{
    NavigationItem i;
    i.label = label;
    i.icon = QStringLiteral(":/icons/") + enumName(label);
    return i;
}
} // namespace

TEST(StateRecords, SetupStateComparesListsInOrder)
{
    SetupState a;
    // The id is larger than 2^53, so it would lose digits if it ever passed through a double; the
    // printed text below would show that.
    a.profileId = 7270447290064834561;
    a.rules = {rule(1, "a.example"), rule(2, "b.example")};
    SetupState b = a;
    // Copying the state shares the list's storage, and comparing shared lists could succeed
    // without looking at the rules. A newly built list forces a comparison element by element.
    b.rules = QList<Rule>{rule(1, "a.example"), rule(2, "b.example")}; // equal, not shared
    EXPECT_FALSE(a.rules.isSharedWith(b.rules));
    EXPECT_EQ(a, b);
    b.rules = {rule(2, "b.example"), rule(1, "a.example")};
    EXPECT_NE(a, b);
    b = a;
    // A change inside a nested record must reach the outer comparison too.
    b.dns.ipv6 = !b.dns.ipv6;
    EXPECT_NE(a, b);
    EXPECT_TRUE(print(a).startsWith("SetupState(profileId: 7270447290064834561, profileLastUpdateDate: null, "
                                    "overwriteType: OverwriteType.standard, rules: [Rule(id: 1, "));
}

TEST(StateRecords, MigrationDataWithoutConfigHasNoMap)
{
    const MigrationData none;
    EXPECT_FALSE(none.configMap.has_value());
    MigrationData empty;
    empty.configMap = Json::object();
    // No configuration and an empty one are different states, so the optional must not be reduced
    // to an empty object.
    EXPECT_NE(none, empty);
    EXPECT_EQ(print(none), "MigrationData(configMap: null, rules: [], scripts: [], profiles: [], links: [], proxyGroups: [])");
}

TEST(StateRecords, ComputeGroupsStateDelayMapPrintsInKeyOrder)
{
    ComputeGroupsState state;
    // The URLs and the names are both inserted in reverse, so the sorted output cannot come from
    // insertion order.
    state.delayMap[QStringLiteral("u2")] = {{QStringLiteral("b"), 20}, {QStringLiteral("a"), std::nullopt}};
    state.delayMap[QStringLiteral("u1")] = {{QStringLiteral("c"), -1}};
    EXPECT_EQ(print(state.delayMap), "{u1: {c: -1}, u2: {a: null, b: 20}}");
    ComputeGroupsState copy = state;
    EXPECT_EQ(copy, state);
    // Changes an inner map of the copy; the two states differ afterwards, so the nested data is
    // not shared between them.
    copy.delayMap[QStringLiteral("u1")][QStringLiteral("c")] = 5;
    EXPECT_NE(copy, state);
}

TEST(StateRecords, CallbacksCompareByIdentity)
{
    int pressed = 0;
    const Callback<void()> onPressed = [&] { ++pressed; };
    const IconButtonData a{QStringLiteral(":/icons/add"), onPressed};
    // The copy keeps the identity of the callback, so it compares equal and still runs the same
    // function.
    const IconButtonData b = a;
    EXPECT_EQ(a, b);
    b.onPressed();
    EXPECT_EQ(pressed, 1);
    // The lambda does the same work but is a new callback, so the records differ. Building a
    // callback anew each time would make otherwise equal records look changed.
    const IconButtonData c{QStringLiteral(":/icons/add"), [&] { ++pressed; }};
    EXPECT_NE(a, c);
    EXPECT_EQ(print(a), "IconButtonData(icon: :/icons/add, onPressed: Closure)");

    CommonMessage message{QStringLiteral("2b9f1c4e"), QStringLiteral("Saved"), {}, std::nullopt};
    // The second message never sets a duration, so the equality below holds only while the default
    // is three seconds.
    message.duration = std::chrono::seconds(3);
    CommonMessage fresh;
    fresh.id = QStringLiteral("2b9f1c4e");
    fresh.text = QStringLiteral("Saved");
    EXPECT_EQ(message, fresh);
    EXPECT_EQ(print(message), "CommonMessage(id: 2b9f1c4e, text: Saved, duration: 0:00:03.000000, actionState: null)");
}

TEST(StateRecords, NavigationIndexIsTheLastEntryOfThePage)
{
    const QList<NavigationItem> items{item(PageLabel::dashboard), item(PageLabel::account), item(PageLabel::tools),
                                      item(PageLabel::account)};
    // The account page is listed at positions 1 and 3, and the later one wins.
    EXPECT_EQ(NavigationState::make(PageLabel::account, items, ViewMode::desktop, std::nullopt).currentIndex, 3);
    EXPECT_EQ(NavigationState::make(PageLabel::tools, items, ViewMode::desktop, std::nullopt).currentIndex, 2);
    // A page missing from the list gives 0, the same index as the first entry, so the index alone
    // does not tell the two cases apart.
    EXPECT_EQ(NavigationState::make(PageLabel::proxies, items, ViewMode::mobile, std::nullopt).currentIndex, 0);
    EXPECT_EQ(items[0].modes, (QList<NavigationItemMode>{NavigationItemMode::mobile, NavigationItemMode::desktop}));
}

TEST(StateRecords, ViewStatesEqualWhenRecomputedFromEqualInputs)
{
    Group g;
    g.name = QStringLiteral("Proxy");
    g.all = {Proxy{QStringLiteral("HK 01"), QStringLiteral("Shadowsocks"), std::nullopt}};
    // Each call builds the lists and maps again, so the equality below rests on content and not on
    // one shared object.
    const auto make = [&] {
        TrayState tray;
        tray.port = 7890;
        tray.groups = QList<Group>{g};
        tray.selectedMap = {{QStringLiteral("Proxy"), QStringLiteral("HK 01")}};
        tray.brightness = Brightness::dark;
        return tray;
    };
    EXPECT_EQ(make(), make());
    TrayState other = make();
    // Changes the stored choice for one group only, which is enough to make the two tray states
    // differ.
    other.selectedMap.insert(QStringLiteral("Proxy"), QStringLiteral("JP 02"));
    EXPECT_NE(make(), other);
    EXPECT_TRUE(print(make()).contains("brightness: Brightness.dark, groups: [Group(type: GroupType.Selector"));

    EXPECT_EQ((ProxyState{true, true, {QStringLiteral("localhost")}, 7890}),
              (ProxyState{true, true, {QStringLiteral("localhost")}, 7890}));
    NetworkDetectionState detection{true, std::nullopt};
    NetworkDetectionState done = detection;
    done.isLoading = false;
    done.ipInfo = IpInfo{QStringLiteral("203.0.113.9"), QStringLiteral("JP")};
    EXPECT_EQ(print(done), "NetworkDetectionState(isLoading: false, ipInfo: IpInfo(ip: 203.0.113.9, countryCode: JP))");
}

TEST(StateRecords, TuplesCompareWithTheirTypeArguments)
{
    const VM2<int, QString> a{1, QStringLiteral("x")};
    const VM2<int, QString> b{1, QStringLiteral("x")};
    // Holds the same values as a, but with qint64 in place of int. The comparison compiles and is
    // false, since the type arguments count as part of the value.
    const VM2<qint64, QString> c{1, QStringLiteral("x")};
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    EXPECT_NE(a, (VM2<int, QString>{2, QStringLiteral("x")}));
    // The printed type names are not the C++ ones: QString appears as String, and in the next case
    // a list appears as dynamic.
    EXPECT_EQ(a.toString(), "VM2<int, String>(a: 1, b: x)");
    const VM3<bool, QList<Rule>, Traffic> t{true, {rule(1, "a")}, Traffic{1, 2}};
    EXPECT_EQ(t, (VM3<bool, QList<Rule>, Traffic>{true, {rule(1, "a")}, Traffic{1, 2}}));
    EXPECT_TRUE(t.toString().startsWith("VM3<bool, dynamic, Traffic>(a: true, b: [Rule(id: 1"));
}

TEST(StateRecords, AppStateSeed)
{
    AppState seed;
    seed.version = 14;
    // The capacities belong to the defaults: requests and logs start with 1000 and traffics with
    // 30.
    EXPECT_EQ(seed.requests.capacity(), 1000);
    EXPECT_EQ(seed.logs.capacity(), 1000);
    EXPECT_EQ(seed.traffics.capacity(), 30);
    EXPECT_EQ(seed.coreStatus, CoreStatus::connecting);
    EXPECT_EQ(seed.pageLabel, PageLabel::dashboard);
    EXPECT_FALSE(seed.runTime || seed.localIp);
    AppState other = seed;
    EXPECT_EQ(other, seed);
    // Adding to the copy must leave the seed alone, and the contents of these lists take part in
    // the comparison.
    other.traffics.add(Traffic{1, 2});
    EXPECT_NE(other, seed);
    EXPECT_TRUE(print(seed).startsWith("AppState(isInit: false, backBlock: false, pageLabel: PageLabel.dashboard, "
                                       "packages: [], sortNum: 0, viewSize: Size(0.0, 0.0), sideWidth: 0.0, delayMap: {}"));
    EXPECT_TRUE(print(seed).endsWith("systemUiOverlayStyle: SystemUiOverlayStyle(), coreStatus: CoreStatus.connecting)"));
}
