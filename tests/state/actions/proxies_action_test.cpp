// The proxies action: the recommended defaults a reload gives a profile, and
// node changes reaching the real stand-in core after their pause.

#include "actions/proxies_action.h"
#include "actions/setup_action.h"
#include "models/mari_groups.h"
#include "providers/database_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "support/run_task.h"
#include "support/sample_records.h"
#include "support/setup_harness.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace marigold {
namespace {

using test::group;
using test::runTask;
using test::SetupHarness;
using test::waitUntil;

using Change = MariRecommendedDefaults::Change;

// GLOBAL as the core reports it: every group, the built-ins, then the nodes.
Group global(const QString &now, const QStringList &members)
{
    // The current node comes first in this helper but last in group, so the two are swapped on the
    // way through.
    return group(GroupType::Selector, QStringLiteral("GLOBAL"), members, now);
}

// Builds the stored side of a case: what the user had chosen per group, and which group was
// current. Leaving out the second argument means no current group was stored yet.
Profile withSelections(OrderedMap<QString> selected, std::optional<QString> currentGroup = std::nullopt)
{
    Profile p = test::profile(1, QStringLiteral("MARIGOLD"));
    p.selectedMap = std::move(selected);
    p.currentGroupName = std::move(currentGroup);
    return p;
}

TEST(RecommendedDefaults, Table)
{
    // Proxy lists both a node and the automatic group, which makes it the group to show and gives
    // it a member to recommend. Streaming has nodes alone, so there is nothing to recommend in it.
    const Group proxy = group(GroupType::Selector, "Proxy", {"DIRECT", "Tokyo 01", "Auto Select"}, "DIRECT");
    const Group autoSelect = group(GroupType::URLTest, "Auto Select", {"Tokyo 01", "Osaka 01"}, "Osaka 01");
    const Group plain = group(GroupType::Selector, "Streaming", {"Tokyo 01", "Osaka 01"}, "Tokyo 01");
    const QStringList globalMembers{"Proxy", "Auto Select", "Streaming", "DIRECT", "REJECT", "Tokyo 01", "Osaka 01"};
    const QList<Group> groups{proxy, autoSelect, plain, global("DIRECT", globalMembers)};

    // One row of the table. The changes are compared in order as well as in content, and stored
    // tells whether the plan must carry a profile to save.
    struct Case {
        const char *name;
        QList<Group> groups;
        Profile profile;
        QList<Change> changes;
        std::optional<QString> currentGroup; // as stored afterwards
        OrderedMap<QString> selected;
        bool stored;
    };
    // Changes and saving are separate outcomes: moving the current group from Auto Select to Proxy
    // sends nothing but is still stored. In the third row GLOBAL stands on " direct ", which
    // counts as DIRECT despite the spaces and case; it lists no Tokyo 01, the node stored for
    // Proxy, so it gets Proxy itself.
    const QList<Case> cases{
        {"fresh: the node-list group, its recommended node, GLOBAL on it",
         groups,
         withSelections({}),
         {{"Proxy", "Auto Select"}, {"GLOBAL", "Auto Select"}},
         "Proxy",
         {{"Proxy", "Auto Select"}, {"GLOBAL", "Auto Select"}},
         true},
        {"a stale node is replaced; GLOBAL on DIRECT follows the stored node",
         groups,
         withSelections({{"Proxy", "Gone 09"}, {"Streaming", "Osaka 01"}, {"GLOBAL", "DIRECT"}}, "Proxy"),
         {{"Proxy", "Auto Select"}, {"GLOBAL", "Auto Select"}},
         "Proxy",
         {{"Proxy", "Auto Select"}, {"Streaming", "Osaka 01"}, {"GLOBAL", "Auto Select"}},
         true},
        {"GLOBAL on DIRECT takes the target group when it does not list the node",
         {proxy, autoSelect, global(" direct ", {"Proxy", "DIRECT"})},
         withSelections({{"Proxy", "Tokyo 01"}}, "Proxy"),
         {{"GLOBAL", "Proxy"}},
         "Proxy",
         {{"Proxy", "Tokyo 01"}, {"GLOBAL", "Proxy"}},
         true},
        {"a stale node in a group without a recommended member stays",
         {plain},
         withSelections({{"Streaming", "Gone 09"}}, "Streaming"),
         {},
         "Streaming",
         {{"Streaming", "Gone 09"}},
         false},
        {"valid selections and the node-list group current: nothing stored",
         groups,
         withSelections({{"Proxy", "Tokyo 01"}, {"GLOBAL", "Tokyo 01"}}, "Proxy"),
         {},
         "Proxy",
         {{"Proxy", "Tokyo 01"}, {"GLOBAL", "Tokyo 01"}},
         false},
        {"the current group moves off a group that lists no nodes",
         groups,
         withSelections({{"Proxy", "Tokyo 01"}, {"GLOBAL", "Proxy"}}, "Auto Select"),
         {},
         "Proxy",
         {{"Proxy", "Tokyo 01"}, {"GLOBAL", "Proxy"}},
         true},
        {"no groups", {}, withSelections({}), {}, std::nullopt, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MariRecommendedDefaults plan = planMariRecommendedDefaults(c.groups, c.profile);
        EXPECT_EQ(plan.changes, c.changes);
        // Stops the row on a mismatch, because the checks below would otherwise compare the wrong
        // profile.
        ASSERT_EQ(plan.profile.has_value(), c.stored);
        // A plan without a profile means nothing to save, so the input profile stands in and must
        // already match the expected columns.
        const Profile after = plan.profile.value_or(c.profile);
        EXPECT_EQ(after.currentGroupName, c.currentGroup);
        EXPECT_EQ(after.selectedMap, c.selected);
        // The core picks a URLTest group's node: the pass never assigns one.
        EXPECT_FALSE(after.selectedMap.contains(QStringLiteral("Auto Select")));
    }
}

// The proxy setup with a subscription whose groups need the defaults: a
// selector starting on DIRECT with an automatic member, a URLTest group, and
// a failover group first, so that GLOBAL starts on a hidden entry.
class ProxiesActionTest : public ::testing::Test {
protected:
    // The subscription text is written before the core connects. The watch comes last, so stored
    // counts the profile writes a test causes and none from the set-up.
    void SetUp() override
    {
        h.writeProfile(SetupHarness::kProfileId, kProfile);
        h.connectCore();
        h.container.set(initProvider, true);
        puts = h.container.watch(profilesProvider, [this](const QList<Profile> &, const QList<Profile> &) { ++stored; });
    }

    // Dereferences the lookup without a check: the harness's profile has to be in the list.
    [[nodiscard]] Profile current() { return *getProfile(h.container.read(profilesProvider), SetupHarness::kProfileId); }
    // Empty both for a group the core did not report and for one without a current node.
    [[nodiscard]] std::optional<QString> now(const QString &name)
    {
        const std::optional<Group> g = getGroup(h.container.read(groupsProvider), name);
        return g ? g->now : std::nullopt;
    }
    // Serves as a trace of what was sent: the tests expect it to rise by one for each group whose
    // change goes out.
    [[nodiscard]] int ipChecks() { return h.container.read(checkIpNumProvider); }
    // Awaits two empty jobs one after the other, giving writes that are still queued a chance to
    // finish before counts are compared.
    void settleDatabase()
    {
        for (int i = 0; i < 2; ++i)
            runTask(h.db.run([](SqlSession &) {}));
    }

    // The nodes and test addresses point at the local machine, so the groups need no outside
    // network. Proxy is the one selector here; the other two groups pick their node themselves.
    static constexpr auto kProfile = "proxies:\n"
                                     "  - {name: Tokyo 01, type: http, server: 127.0.0.1, port: 9}\n"
                                     "  - {name: Osaka 01, type: http, server: 127.0.0.1, port: 9}\n"
                                     "proxy-groups:\n"
                                     "  - {name: Failover, type: fallback, proxies: [Tokyo 01, Osaka 01],"
                                     " url: 'http://127.0.0.1:9/', interval: 300}\n"
                                     "  - {name: Proxy, type: select, proxies: [DIRECT, Tokyo 01, Auto Select]}\n"
                                     "  - {name: Auto Select, type: url-test, proxies: [Tokyo 01, Osaka 01],"
                                     " url: 'http://127.0.0.1:9/', interval: 300}\n"
                                     "rules:\n"
                                     "  - MATCH,Proxy\n";

    SetupHarness h;
    int stored = 0;
    // Declared after the harness, so the watch ends before the container it listens to is
    // destroyed.
    Subscription puts;
};

TEST_F(ProxiesActionTest, AFreshProfileGetsItsDefaultsWithOnePutAndTheCoreFollows)
{
    runTask(h.setup().applyProfile());
    // Taken after the apply, so whatever the apply added to the counter is not mistaken for a sent
    // default.
    const int checks = ipChecks();
    // The core is still on its own starting choices, while the profile read below already holds
    // the defaults: storing comes first, sending later.
    ASSERT_EQ(now(QStringLiteral("Proxy")), "DIRECT");
    ASSERT_EQ(now(QStringLiteral("GLOBAL")), "Failover");

    const Profile after = current();
    EXPECT_EQ(after.currentGroupName, "Proxy");
    EXPECT_EQ(after.selectedMap, (OrderedMap<QString>{{"Proxy", "Auto Select"}, {"GLOBAL", "Auto Select"}}));
    // Both selections and the current group went into a single write.
    EXPECT_EQ(stored, 1);

    // Sent after the pause, one change per group, then the groups reload.
    h.clock.advance(599ms);
    EXPECT_EQ(ipChecks(), checks);
    h.clock.advance(1ms);
    // The fake clock fires the timer, but the real core answers in its own time, so the result has
    // to be waited for.
    ASSERT_TRUE(waitUntil([&] { return ipChecks() == checks + 2; }));
    // A second pause of 600 ms runs between the last change and the reload of the groups.
    h.clock.advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return now(QStringLiteral("GLOBAL")) == "Auto Select"; }));
    EXPECT_EQ(now(QStringLiteral("Proxy")), "Auto Select");

    // The reload found everything valid: nothing more stored or sent.
    settleDatabase();
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(current().selectedMap, after.selectedMap);
    // Covers a pause for sending plus one for reloading, 600 + 600 ms, so a change wrongly planned
    // by the reload would have shown by now.
    h.clock.advance(1200ms);
    EXPECT_EQ(ipChecks(), checks + 2);
}

TEST_F(ProxiesActionTest, ChangesOfOneGroupWithinThePauseSendOnlyTheLastOfEachGroup)
{
    runTask(h.setup().applyProfile());
    // The defaults go out, then the groups reload.
    const int before = ipChecks();
    h.clock.advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return ipChecks() == before + 2; }));
    h.clock.advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return now(QStringLiteral("GLOBAL")) == "Auto Select"; }));
    // The defaults must be out and reloaded before this count, or their sends would mix with those
    // of the changes below.
    const int checks = ipChecks();

    ProxiesAction &proxies = proxiesAction(h.container);
    proxies.changeProxyDebounce(QStringLiteral("Proxy"), QStringLiteral("DIRECT"));
    h.clock.advance(300ms);
    // Replaces DIRECT and starts the pause again at 300 ms. Nothing goes out at 899 ms; at 900 ms
    // Proxy and GLOBAL are sent together. Three calls thus raise the counter by two.
    proxies.changeProxyDebounce(QStringLiteral("Proxy"), QStringLiteral("Tokyo 01"));
    proxies.changeProxyDebounce(QStringLiteral("GLOBAL"), QStringLiteral("Proxy"));
    h.clock.advance(599ms);
    EXPECT_EQ(ipChecks(), checks);
    h.clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return ipChecks() == checks + 2; }));
    h.clock.advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return now(QStringLiteral("GLOBAL")) == "Proxy"; }));
    EXPECT_EQ(now(QStringLiteral("Proxy")), "Tokyo 01");
    // The reload of the groups sends nothing of its own.
    EXPECT_EQ(ipChecks(), checks + 2);
}

TEST_F(ProxiesActionTest, AReloadWithoutACurrentProfileStoresTheGroupsOnly)
{
    runTask(h.setup().applyProfile());
    // The apply has already stored the defaults once, so the test compares with this count and not
    // with zero.
    const int before = stored;
    // Clears the current profile before the pause has run out, leaving updateGroups no profile to
    // plan defaults for.
    h.container.set(currentProfileIdProvider, std::optional<qint64>());
    runTask(proxiesAction(h.container).updateGroups());
    EXPECT_EQ(now(QStringLiteral("Proxy")), "DIRECT");
    // Long enough for a send and a reload to come due; still no profile may be written.
    h.clock.advance(1200ms);
    EXPECT_EQ(stored, before);
}

} // namespace
} // namespace marigold
