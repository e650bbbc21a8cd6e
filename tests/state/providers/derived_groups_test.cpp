/*
 * Puts profiles, proxy groups, delays, settings and run-time facts straight into a StateContainer
 * and checks what the derived cells make of them. No database is set up: the profile list is
 * seeded by hand before a derived cell reads it. Each test has a container of its own and sets
 * just the inputs its cells need, leaving the rest at their defaults. Besides values, some tests
 * count recomputations or notifications, since a derived cell must stay quiet when a change does
 * not touch its result.
 */
#include "providers/group_providers.h"
#include "providers/database_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/setup_providers.h"

#include "support/qt_printers.h"
#include "support/sample_records.h"

#include <gtest/gtest.h>

using namespace marigold;

namespace {

Profile profile(qint64 id, OrderedMap<QString> selectedMap = {})
{
    Profile p;
    p.id = id;
    p.label = QStringLiteral("p%1").arg(id);
    p.selectedMap = std::move(selectedMap);
    return p;
}

// Sets the two ids that together decide the current profile. The managed id is a field of the
// account settings, so it is changed on a copy that is handed back, which keeps the other fields.
void setIds(StateContainer &c, std::optional<qint64> current, std::optional<qint64> managed)
{
    c.set(currentProfileIdProvider, current);
    c.update(mariAccountSettingProvider, [&](MariAccountProps p) {
        p.managedProfileId = managed;
        return p;
    });
}

} // namespace

TEST(GroupCells, CurrentProfileOnlyWhenItIsTheManagedOne)
{
    // Equal ids are not enough: 9 and 9 match but no such profile is in the list, and two missing
    // ids must not count as a match. Only 5 with 5 finds a profile.
    const struct {
        std::optional<qint64> current, managed;
        bool found;
    } cases[] = {
        {5, 7, false}, {5, 5, true}, {9, 9, false}, {std::nullopt, std::nullopt, false}, {5, std::nullopt, false},
    };
    StateContainer c;
    c.seed(profilesProvider, {profile(5, {{QStringLiteral("Proxy"), QStringLiteral("HK")}}), profile(7)});
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.current.value_or(-1) << " / " << k.managed.value_or(-1));
        setIds(c, k.current, k.managed);
        const auto current = c.read(currentProfileProvider);
        EXPECT_EQ(current.has_value(), k.found);
        // When nothing is to be found, both sides are empty; otherwise the profile found must
        // carry the current id.
        EXPECT_EQ(current ? std::optional<qint64>(current->id) : std::nullopt, k.found ? k.current : std::nullopt);
        EXPECT_EQ(c.read(selectedMapProvider).isEmpty(), !k.found);
        EXPECT_EQ(c.read(proxyNameProvider(QStringLiteral("Proxy"))),
                  k.found ? std::optional<QString>(QStringLiteral("HK")) : std::nullopt);
    }
    // Looking up a profile by id does not depend on the managed one: the last case left no managed
    // id, and profile 7 is still found.
    EXPECT_EQ(c.read(profileProvider(7))->id, 7);
    EXPECT_FALSE(c.read(profileProvider(std::nullopt)).has_value());

    // Not the managed profile: the profile list is not even read.
    setIds(c, 5, 7);
    auto &current = c.cell(currentProfileProvider);
    auto keep = current.watch([](auto &, auto &) {});
    // Taken after the watch has started, so the first computation is already counted.
    const int computed = current.computeCount();
    // The list really changes, since profile 8 is new. Had the cell read the list, this would make
    // it compute again.
    c.set(profilesProvider, {profile(5), profile(7), profile(8)});
    EXPECT_EQ(current.computeCount(), computed);
}

TEST(GroupCells, SelectedNameStoredOrTheCoresChoice)
{
    // For a selector the stored name comes first, then the core's, then an empty string. URL-test
    // and fallback groups choose for themselves, so with A from the core and B stored the result
    // is A; an empty choice from the core counts as none and gives B.
    const struct {
        const char *what;
        GroupType type;
        std::optional<QString> now;
        std::optional<QString> stored;
        std::optional<QString> expected;
    } cases[] = {
        {"selector, stored", GroupType::Selector, "A", "B", "B"},
        {"selector, nothing stored", GroupType::Selector, "A", std::nullopt, "A"},
        {"selector, nothing at all", GroupType::Selector, std::nullopt, std::nullopt, ""},
        {"url-test picks itself", GroupType::URLTest, "A", "B", "A"},
        {"url-test without a pick", GroupType::URLTest, "", "B", "B"},
        {"fallback picks itself", GroupType::Fallback, "A", "B", "A"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        StateContainer c;
        // Both ids name profile 1, which makes it the current profile; without that its stored
        // selections would not be used.
        setIds(c, 1, 1);
        OrderedMap<QString> stored;
        if (k.stored) {
            stored.insert(QStringLiteral("G"), *k.stored);
            // Gone has a stored name but no group in the list, so the last check can tell "no such
            // group" from "nothing stored". A known group without a choice gives an empty string,
            // an unknown one gives no value at all.
            stored.insert(QStringLiteral("Gone"), *k.stored);
        }
        c.seed(profilesProvider, {profile(1, stored)});
        c.set(groupsProvider, {test::group(k.type, QStringLiteral("G"), {"A", "B"}, k.now)});
        EXPECT_EQ(c.read(selectedProxyNameProvider(QStringLiteral("G"))), k.expected);
        // A group the core does not report has no selection, stored or not.
        EXPECT_EQ(c.read(selectedProxyNameProvider(QStringLiteral("Gone"))), std::nullopt);
    }
}

TEST(GroupCells, DelayOfTheNodeBehindAGroup)
{
    const QString u1 = QStringLiteral("http://u1"), u2 = QStringLiteral("http://u2");
    StateContainer c;
    setIds(c, 1, 1);
    c.seed(profilesProvider,
           {profile(1, {{QStringLiteral("G"), QStringLiteral("N")}, {QStringLiteral("H"), QStringLiteral("N")}})});
    c.set(groupsProvider, {test::group(GroupType::Selector, QStringLiteral("G"), {"N", "M"}, std::nullopt, u1),
                           test::group(GroupType::Selector, QStringLiteral("H"), {"N", "M"})});
    // Results are kept per test URL and then per node: N has 120 under u1 and 80 under u2, so the
    // number returned shows which URL was used.
    c.set(delayDataSourceProvider, DelayMap{{u1, {{QStringLiteral("N"), 120}}}, {u2, {{QStringLiteral("N"), 80}}}});
    // The spaces around the URL are there to show that they are trimmed.
    c.update(appSettingProvider, [](AppSettingProps s) {
        s.testUrl = QStringLiteral("  http://configured  ");
        return s;
    });

    const auto delay = [&](const char *name, std::optional<QString> url) {
        return c.read(delayProvider(DelayRequest{QString::fromUtf8(name), std::move(url)}));
    };
    EXPECT_EQ(delay("G", std::nullopt), 120); // the group's own test URL wins
    EXPECT_EQ(delay("G", u2), 120);
    EXPECT_EQ(delay("H", u2), 80); // no test URL on the group: the caller's
    // Neither the group nor the caller names a URL, and the configured one has no results, so
    // there is no delay.
    EXPECT_EQ(delay("H", std::nullopt), std::nullopt);
    // M is a node, not a group, and is looked up under its own name; u2 has no result for it.
    EXPECT_EQ(delay("M", u2), std::nullopt);
    // A URL of nothing but spaces counts as not given, so the configured one is used.
    EXPECT_EQ(c.read(realTestUrlProvider(QStringLiteral("  "))), QStringLiteral("http://configured"));
    EXPECT_EQ(c.read(realTestUrlProvider(QStringLiteral(" http://given "))), QStringLiteral("http://given"));

    // A result for another node leaves this entry's watchers alone.
    int told = 0;
    auto w = c.watch(delayProvider(DelayRequest{QStringLiteral("G"), std::nullopt}), [&](auto &, auto &) { ++told; });
    c.update(delayDataSourceProvider, [&](DelayMap m) {
        m[u1].insert(QStringLiteral("M"), 30);
        return m;
    });
    EXPECT_EQ(told, 0);
    // Now the result of N itself changes, the node that G has selected, so the watcher is told
    // once. The -1 is passed on as it is and not turned into a missing value.
    c.update(delayDataSourceProvider, [&](DelayMap m) {
        m[u1].insert(QStringLiteral("N"), -1);
        return m;
    });
    EXPECT_EQ(told, 1);
    EXPECT_EQ(delay("G", std::nullopt), -1);
}

TEST(GroupCells, GroupsShownFollowTheMode)
{
    StateContainer c;
    c.set(groupsProvider, {test::group(GroupType::Selector, QStringLiteral("GLOBAL"), {"Proxy", "DIRECT"}),
                           test::group(GroupType::Selector, QStringLiteral("Proxy"), {"HK", "DIRECT", "Auto"}),
                           test::group(GroupType::Fallback, QStringLiteral("Backup"), {"HK"})});
    const auto shown = c.read(currentGroupsStateProvider).value;
    // Of the three groups one is left in the default mode, and of its three members two. The size
    // is asserted first because the next lines index into the list.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].name, QStringLiteral("Proxy"));
    EXPECT_EQ(shown[0].all.size(), 2);

    c.update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.mode = Mode::direct;
        return p;
    });
    EXPECT_TRUE(c.read(currentGroupsStateProvider).value.isEmpty());
}

TEST(GroupCells, SuspendedStopsTheSystemProxyButNotTheTray)
{
    StateContainer c;
    // Having a run time is what makes the proxy count as started; it stays set for the rest of the
    // test.
    c.set(runTimeProvider, std::optional<qint64>(1000));
    c.set(excludeSSIDsProvider, QStringList{QStringLiteral("Office")});
    c.update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.mixedPort = 7899;
        return p;
    });
    EXPECT_TRUE(c.read(proxyStateProvider).isStart);

    // The current network is now on the excluded list, which suspends the proxy. Only isStart
    // drops in the proxy state; port, systemProxy and bassDomain keep their values.
    c.set(currentSSIDProvider, std::optional<QString>(QStringLiteral("Office")));
    EXPECT_TRUE(c.read(suspendProvider));
    const ProxyState state = c.read(proxyStateProvider);
    EXPECT_FALSE(state.isStart);
    EXPECT_EQ(state.port, 7899);
    EXPECT_TRUE(state.systemProxy);
    EXPECT_EQ(state.bassDomain, NetworkProps{}.bypassDomain);
    // The tray goes by the run time, which has not been cleared, so it still shows a started
    // proxy.
    EXPECT_TRUE(c.read(trayStateProvider).isStart);

    // Leaving the network is enough to resume; the run time does not have to be set again.
    c.set(currentSSIDProvider, std::optional<QString>());
    EXPECT_FALSE(c.read(suspendProvider));
    EXPECT_TRUE(c.read(proxyStateProvider).isStart);
}

TEST(GroupCells, RefreshAndIpCheckTriggers)
{
    StateContainer c;
    QList<VM3<bool, int, ProxiesSortType>> groupsTold;
    auto w1 = c.watch(needUpdateGroupsProvider, [&](auto &, const auto &next) { groupsTold.append(next); });
    c.set(currentPageLabelProvider, PageLabel::proxies); // still a groups page
    c.set(currentPageLabelProvider, PageLabel::account);
    addSortNum(c);
    c.update(proxiesStyleSettingProvider, [](ProxiesStyleProps p) {
        p.sortType = ProxiesSortType::delay;
        return p;
    });
    // Three entries for four changes: the first page change gives an equal value and is not told.
    // Then come the page, the counter going from 0 to 1, and the sort type.
    EXPECT_EQ(groupsTold, (QList<VM3<bool, int, ProxiesSortType>>{{false, 0, ProxiesSortType::none},
                                                                  {false, 1, ProxiesSortType::none},
                                                                  {false, 1, ProxiesSortType::delay}}));

    c.set(initProvider, true);
    c.set(currentPageLabelProvider, PageLabel::tools);
    c.update(appSettingProvider, [](AppSettingProps s) {
        s.dashboardWidgets = {DashboardWidget::networkSpeed};
        return s;
    });
    // The last field is false because the dashboard has no networkDetection widget; the next
    // update adds it, which turns the field true.
    EXPECT_EQ(c.read(checkIpProvider), (VM3<bool, int, bool>{true, 0, false}));
    c.update(appSettingProvider, [](AppSettingProps s) {
        s.dashboardWidgets = {DashboardWidget::networkDetection};
        return s;
    });
    QList<VM3<bool, int, bool>> ipTold;
    // The watch starts after the widget change, so the one entry expected below comes from the
    // counter alone.
    auto w2 = c.watch(checkIpProvider, [&](auto &, const auto &next) { ipTold.append(next); });
    addCheckIpNum(c);
    EXPECT_EQ(ipTold, (QList<VM3<bool, int, bool>>{{true, 1, true}}));
}
