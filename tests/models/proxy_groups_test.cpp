/*
 * Checks how a core reply becomes proxy groups and how those groups are sorted, followed to a node
 * and given a delay. The JSON text goes through ActionResult and ProxiesData into a
 * ComputeGroupsState, which toGroupsTask turns into groups, while other tests hand built groups
 * straight to computeSort and the selection functions. Sorting by delay joins the pieces: a member
 * that is itself a group is followed through the current or stored choices, and the delay is then
 * looked up under the test URL found on the way. Log encoding and JSON decoding tasks are covered
 * at the end.
 */
#include "core/proxy_groups_task.h"
#include "models/log_export.h"
#include "models/proxy_sort.h"
#include "models/core_message.h"
#include "support/sample_records.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::groupNames;
using marigold::test::memberNames;

namespace {

// A getProxies reply as the core sends it: nodes, nested groups, a hidden
// group, a group naming a member the table lacks, a kind in the wrong case,
// and GLOBAL listing everything.
const char *kGetProxiesReply = R"({"method":"getProxies","id":"getProxies#41","code":0,"data":{
  "all":["DIRECT","REJECT","HK 01","JP 02","US 03","Proxy","Auto","Fallback","Hidden","odd","GLOBAL"],
  "proxies":{
    "DIRECT":{"name":"DIRECT","type":"Direct","udp":true,"history":[]},
    "REJECT":{"name":"REJECT","type":"Reject","udp":true,"history":[]},
    "HK 01":{"name":"HK 01","type":"Shadowsocks","udp":true,"history":[{"time":"2025-03-01T14:05:09Z","delay":87}]},
    "JP 02":{"name":"JP 02","type":"Vmess","udp":false,"history":[]},
    "US 03":{"name":"US 03","type":"Trojan","udp":true,"history":[]},
    "Proxy":{"name":"Proxy","type":"Selector","now":"Auto","icon":"https://icons.invalid/p.png",
             "all":["Auto","Fallback","HK 01","JP 02","Gone 04","US 03"]},
    "Auto":{"name":"Auto","type":"URLTest","now":"JP 02","testUrl":"https://auto.invalid/204",
            "all":["HK 01","JP 02","US 03"]},
    "Fallback":{"name":"Fallback","type":"Fallback","now":"","all":["US 03","HK 01"]},
    "Hidden":{"name":"Hidden","type":"Selector","hidden":true,"now":"DIRECT","all":["DIRECT","REJECT"]},
    "odd":{"name":"odd","type":"selector","all":["HK 01"]},
    "GLOBAL":{"name":"GLOBAL","type":"Selector","now":"Proxy",
              "all":["DIRECT","REJECT","HK 01","JP 02","US 03","Proxy","Auto","Fallback","Hidden"]}
  }}})";

// Parses the reply afresh on each call, so a test may damage the returned state without affecting
// the next one. The delay and selection maps stay at their defaults, and tests that depend on them
// fill them in.
ComputeGroupsState stateFromReply(ProxiesSortType sortType)
{
    const auto reply = fromJson<ActionResult>(parseJson(QString::fromUtf8(kGetProxiesReply)));
    ComputeGroupsState state;
    state.proxiesData = fromJson<ProxiesData>(reply.data);
    state.sortType = sortType;
    state.defaultTestUrl = QStringLiteral("https://default.invalid/204");
    return state;
}

// Builds other group types too when type is passed. Here testUrl comes before now, while
// test::group takes now first; both are optional strings, so swapping them would still compile.
Group selector(const QString &name, QStringList members, std::optional<QString> testUrl = std::nullopt,
               GroupType type = GroupType::Selector, std::optional<QString> now = std::nullopt)
{
    return test::group(type, name, members, std::move(now), std::move(testUrl));
}

} // namespace

TEST(ProxyGroups, CoreTableBecomesGroupsInCoreOrder)
{
    const auto groups = test::runTask(toGroupsTask(stateFromReply(ProxiesSortType::none)));
    // The order is that of the reply's "all" list. Plain nodes are left out, a hidden group stays
    // in, and "odd" disappears because its type "selector" does not match "Selector" in case.
    EXPECT_EQ(groupNames(groups), (QStringList{"Proxy", "Auto", "Fallback", "Hidden", "GLOBAL"}));

    const Group &proxy = groups[0];
    EXPECT_EQ(memberNames(proxy), (QStringList{"Auto", "Fallback", "HK 01", "JP 02", "US 03"})); // "Gone 04" dropped
    // An empty "now" and a missing one stay distinct: Fallback prints nothing after "now:",
    // whereas the plain nodes print null.
    EXPECT_EQ(print(proxy),
              "Group(type: GroupType.Selector, all: [Proxy(name: Auto, type: URLTest, now: JP 02), "
              "Proxy(name: Fallback, type: Fallback, now: ), Proxy(name: HK 01, type: Shadowsocks, now: null), "
              "Proxy(name: JP 02, type: Vmess, now: null), Proxy(name: US 03, type: Trojan, now: null)], now: Auto, "
              "hidden: null, testUrl: null, icon: https://icons.invalid/p.png, name: Proxy)");
    EXPECT_EQ(groups[1].testUrl, "https://auto.invalid/204");
    EXPECT_EQ(groups[3].hidden, true);
    EXPECT_EQ(groups[4].type, GroupType::Selector);
    // GLOBAL names nine members and the table has all of them, so nothing is dropped here, unlike
    // in Proxy.
    EXPECT_EQ(groups[4].all.size(), 9);
}

TEST(ProxyGroups, EmptyTableAndBrokenGroups)
{
    EXPECT_TRUE(test::runTask(toGroupsTask(ComputeGroupsState{})).isEmpty());

    auto state = stateFromReply(ProxiesSortType::none);
    // A string where the member list belongs makes the whole conversion fail; the broken group is
    // not quietly skipped.
    state.proxiesData.proxies["Auto"]["all"] = "HK 01";
    EXPECT_THROW(test::runTask(toGroupsTask(state)), JsonReadError);

    state = stateFromReply(ProxiesSortType::none);
    // HK 01 is only a node, yet its missing type still fails the conversion, because groups list
    // it as a member.
    state.proxiesData.proxies["HK 01"].erase("type");
    EXPECT_THROW(test::runTask(toGroupsTask(state)), JsonReadError);

    // A name the table lacks, or a node, is simply not a group.
    state = stateFromReply(ProxiesSortType::name);
    state.proxiesData.all = QStringList{"Nowhere", "HK 01", "Auto"};
    EXPECT_EQ(groupNames(test::runTask(toGroupsTask(state))), QStringList{"Auto"});
}

TEST(ProxyGroups, SortingByNameUsesCodeUnits)
{
    const QList<Group> groups{selector("G", {"alpha", "Zeta", "10 Node", "Äther", "beta"})};
    const auto sorted = computeSort({}, {}, groups, {}, ProxiesSortType::name);
    // Comparing first code units gives 1 (0x31), Z (0x5A), a (0x61), b (0x62), Ä (0xC4). Capitals
    // therefore precede small letters, and the accented capital comes last instead of next to
    // "alpha".
    EXPECT_EQ(memberNames(sorted[0]), (QStringList{"10 Node", "Zeta", "alpha", "beta", "Äther"}));
    const auto kept = computeSort({}, {}, groups, {}, ProxiesSortType::none);
    EXPECT_EQ(kept, groups);
}

TEST(ProxyGroups, DelayOrdering)
{
    const QString url = QStringLiteral("https://default.invalid/204");
    DelayMap delays;
    // The member "e" is left out on purpose, to cover a node with no entry at all beside one
    // stored as null and one stored as 0.
    delays[url] = {{"a", 120}, {"b", 0}, {"c", -1}, {"d", 80}, {"f", -5}, {"g", std::nullopt}};
    const QList<Group> groups{selector("G", {"a", "b", "c", "d", "e", "f", "g"})};
    const auto sorted = computeSort(url, delays, groups, {}, ProxiesSortType::delay);
    // Measured ascending, then untested (0, unknown, null), then failed with the most negative first.
    const QStringList order = memberNames(sorted[0]);
    EXPECT_EQ(order.mid(0, 2), (QStringList{"d", "a"}));
    // The three untested members are compared as a set because they rank equal, so their order
    // among themselves is not part of what is checked.
    EXPECT_EQ(QSet<QString>(order.begin() + 2, order.begin() + 5), (QSet<QString>{"b", "e", "g"}));
    EXPECT_EQ(order.mid(5), (QStringList{"f", "c"}));

    // The group's own test URL wins over the default; blanks fall back to it.
    DelayMap perUrl;
    // The two URLs give opposite orders, so the result shows which one was used: 10 before 20 puts
    // a first under the default, while 20 before 30 puts b first under the group's own URL. The
    // spaces around the own URL must be trimmed for its lookup to succeed.
    perUrl[url] = {{"a", 10}, {"b", 20}};
    perUrl[QStringLiteral("https://own.invalid")] = {{"a", 30}, {"b", 20}};
    const auto own = computeSort(url, perUrl, {selector("G", {"a", "b"}, QStringLiteral(" https://own.invalid "))}, {},
                                 ProxiesSortType::delay);
    EXPECT_EQ(memberNames(own[0]), (QStringList{"b", "a"}));
    const auto blank = computeSort(url, perUrl, {selector("G", {"a", "b"}, QStringLiteral("  "))}, {},
                                   ProxiesSortType::delay);
    EXPECT_EQ(memberNames(blank[0]), (QStringList{"a", "b"}));
}

TEST(ProxyGroups, DelayOfANestedGroupIsItsNodes)
{
    auto state = stateFromReply(ProxiesSortType::delay);
    state.delayMap[state.defaultTestUrl] = {{"HK 01", 300}, {"US 03", 50}, {"JP 02", 900}};
    // Auto (URLTest, now JP 02) is measured under its own URL, where JP 02 is fast.
    state.delayMap[QStringLiteral("https://auto.invalid/204")] = {{"JP 02", 40}};
    // Fallback's "now" is empty, so the walk uses this stored choice and Fallback takes the 50 of
    // US 03.
    state.selectedMap.insert(QStringLiteral("Fallback"), QStringLiteral("US 03"));
    const auto groups = test::runTask(toGroupsTask(state));
    // The ranks are Auto 40, Fallback 50, US 03 50, HK 01 300 and JP 02 900. Fallback and US 03
    // tie and keep their member order. JP 02 itself is last, although Auto reaches the same node
    // with 40 under its own URL.
    EXPECT_EQ(memberNames(groups[0]), (QStringList{"Auto", "Fallback", "US 03", "HK 01", "JP 02"}));
}

TEST(ProxyGroups, SelectionWalkTable)
{
    // N1 and N2 appear only as members and never as groups, so a walk that reaches one of them
    // ends there.
    const QList<Group> groups{
        selector("G", {"N1"}, QStringLiteral("u1")),
        selector("A", {"B"}, QStringLiteral("u1")),
        selector("B", {"N2"}),
        selector("Empty", {"N1"}, std::nullopt, GroupType::Selector, QStringLiteral("")),
        selector("Auto", {"N1", "N2"}, QStringLiteral("u3"), GroupType::URLTest, QStringLiteral("N2")),
        selector("Loop1", {"Loop2"}, QStringLiteral("l1")),
        selector("Loop2", {"Loop1"}, QStringLiteral("l2")),
        selector("Self", {"Self"}),
    };
    const OrderedMap<QString> selected{{"G", "N1"}, {"A", "B"}, {"B", "N2"}, {"Auto", "N1"},
                                       {"Loop1", "Loop2"}, {"Loop2", "Loop1"}, {"Self", "Self"}};
    struct Case {
        const char *name;
        SelectedProxyState expected;
    };
    // The expected values are the final name, a flag that is false only for the empty name, and
    // the test URL of the last group visited. Loop1 goes to Loop2 and back to Loop1, where the
    // repeat stops the walk, leaving the name Loop1 with Loop2's URL l2. "Empty" has a blank
    // choice and no stored one, so it ends at itself.
    const Case cases[] = {
        {"", {"", false, std::nullopt}},
        {"N1", {"N1", true, std::nullopt}},
        {"G", {"N1", true, QStringLiteral("u1")}},
        {"A", {"N2", true, std::nullopt}}, // B's missing URL replaces A's
        {"Empty", {"Empty", true, std::nullopt}},
        {"Auto", {"N2", true, QStringLiteral("u3")}}, // the core's choice beats the stored one
        {"Loop1", {"Loop1", true, QStringLiteral("l2")}},
        {"Self", {"Self", true, std::nullopt}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(computeRealSelectedProxyState(QString::fromUtf8(c.name), groups, selected), c.expected)
            << c.name << " -> " << print(computeRealSelectedProxyState(QString::fromUtf8(c.name), groups, selected)).toStdString();

    // A stale loop also ends when sorting by delay.
    const auto sorted = computeSort(QStringLiteral("u"), {}, groups, selected, ProxiesSortType::delay);
    EXPECT_EQ(sorted.size(), groups.size());

    DelayMap delays;
    // Only u1 has a delay. G finds it through its own URL despite the "other" default, the bare
    // node N1 finds it through the trimmed default, and the empty name yields 0.
    delays[QStringLiteral("u1")] = {{"N1", 50}};
    EXPECT_EQ(computeProxyDelayState(delays, groups, QStringLiteral("G"), selected, QStringLiteral("other")),
              (DelayState{50, true}));
    EXPECT_EQ(computeProxyDelayState(delays, groups, QStringLiteral("N1"), selected, QStringLiteral(" u1 ")),
              (DelayState{50, true}));
    EXPECT_EQ(computeProxyDelayState(delays, groups, QStringLiteral(""), selected, QStringLiteral("u1")),
              (DelayState{0, false}));
}

TEST(ProxyGroups, DelayStateCompareTable)
{
    struct Case {
        DelayState a, b;
        int sign;
    };
    // A negative sign means that a sorts first. A positive delay ranks ahead of 0 even when its
    // flag is false, and the flag decides only between equal delays, as with 50 against 50.
    const Case cases[] = {
        {{80, true}, {120, true}, -1}, {{300, false}, {0, false}, -1}, {{0, false}, {-1, false}, -1},
        {{-5, false}, {-1, false}, -1}, {{50, true}, {50, false}, -1}, {{50, true}, {50, true}, 0},
        {{0, false}, {0, false}, 0},
    };
    for (const auto &c : cases) {
        const int forward = c.a.compareTo(c.b);
        // Reduces the result to -1, 0 or 1, so compareTo is free to return any magnitude.
        EXPECT_EQ((forward > 0) - (forward < 0), c.sign) << print(c.a).toStdString() << " vs " << print(c.b).toStdString();
        // Swapping the operands must flip the sign; a sort relying on a comparison without that
        // property could give an inconsistent order.
        const int backward = c.b.compareTo(c.a);
        EXPECT_EQ((backward > 0) - (backward < 0), -c.sign);
    }
}

TEST(ProxyGroups, LogExportAndBackgroundDecoding)
{
    EXPECT_EQ(test::runTask(encodeLogsTask({})), "");
    Log a = Log::app(QStringLiteral("one"));
    // Replaces the entry's time with a fixed one, so that the exported text can be compared
    // exactly.
    a.dateTime = QStringLiteral("2025-03-01 14:05:09");
    Log b{LogLevel::warning, QStringLiteral("two"), QStringLiteral("2025-03-01 14:05:10")};
    // Entries are joined by a newline with none after the last, which fits the empty list giving
    // an empty string.
    EXPECT_EQ(test::runTask(encodeLogsTask({a, b})),
              "Log(logLevel: LogLevel.info, payload: one, dateTime: 2025-03-01 14:05:09)\n"
              "Log(logLevel: LogLevel.warning, payload: two, dateTime: 2025-03-01 14:05:10)");

    EXPECT_EQ(test::runTask(decodeJSONTask<Json>(QStringLiteral("[1,{\"a\":null}]"))), Json::parse("[1,{\"a\":null}]"));
    EXPECT_EQ(test::runTask(decodeJSONTask<Delay>(QStringLiteral(R"({"name":"n","url":"u","value":3})"))).value, 3);
    EXPECT_THROW(test::runTask(decodeJSONTask<Json>(QStringLiteral("{not json"))), JsonReadError);
    // Valid JSON of the wrong type raises the same JsonReadError as malformed text, so a caller
    // has one error to handle for both.
    EXPECT_THROW(test::runTask(decodeJSONTask<QString>(QStringLiteral("42"))), JsonReadError);
}
