/*
 * Checks cells that hold runtime state: a counter, the start values seeded from an AppState, and
 * the loading flag. The flag depends on time, so its test gives the container a fake scheduler and
 * steps through start and stop by the millisecond.
 */
#include "providers/runtime_providers.h"

#include "support/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;

TEST(RuntimeCells, CountersAndSeeds)
{
    StateContainer c;
    // Returns the number before it is raised, so two calls give 0 and 1 and leave 2.
    EXPECT_EQ(addCheckIpNum(c), 0);
    EXPECT_EQ(addCheckIpNum(c), 1);
    EXPECT_EQ(c.read(checkIpNumProvider), 2);

    AppState state;
    state.version = 14;
    for (const auto &seed : buildAppStateOverrides(state))
        seed(c);
    EXPECT_EQ(c.read(versionProvider), 14);
    EXPECT_EQ(c.read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_FALSE(c.read(initProvider));
    EXPECT_FALSE(c.read(runTimeProvider).has_value());
    EXPECT_EQ(c.read(currentPageLabelProvider), PageLabel::dashboard);

    int calls = 0;
    auto w = c.watch(coreStatusProvider, [&](auto &, auto &) { ++calls; });
    c.set(coreStatusProvider, CoreStatus::connecting);
    // Set before the second watch begins, so it is not counted; the same value set again after it
    // is no change.
    c.set(sideWidthProvider, 1.0);
    auto w2 = c.watch(sideWidthProvider, [&](auto &, auto &) { ++calls; });
    c.set(sideWidthProvider, 1.0);
    EXPECT_EQ(calls, 0);
}

TEST(RuntimeCells, LoadingStaysUpForASecond)
{
    test::FakeScheduler scheduler;
    StateContainer c;
    c.setTime(scheduler, [&] { return qint64(scheduler.now().count()); });
    Loading &loading = loadingProvider(c, LoadingTag::proxies);
    EXPECT_EQ(&loading, &loadingProvider(c, LoadingTag::proxies));
    EXPECT_EQ(loading.provider().name, "loadingProvider(LoadingTag.proxies)");

    loading.stop(); // never started: down at once
    EXPECT_FALSE(loading.value());

    loading.start();
    scheduler.advance(200ms);
    loading.stop();
    EXPECT_TRUE(loading.value());
    // 200 + 799 = 999 ms since the start, one short of the second the flag must stay up.
    scheduler.advance(799ms);
    EXPECT_TRUE(loading.value());
    scheduler.advance(1ms);
    EXPECT_FALSE(loading.value());

    loading.start();
    scheduler.advance(200ms);
    loading.stop();
    scheduler.advance(500ms);
    loading.start(); // cancels the pending stop
    // Without the cancelling, the first stop would have taken the flag down 1000 ms after the
    // first start.
    scheduler.advance(2s);
    EXPECT_TRUE(loading.value());
    loading.stop();
    EXPECT_FALSE(loading.value()); // shown long enough already

    loading.start();
    scheduler.advance(1500ms);
    loading.stop();
    EXPECT_FALSE(loading.value());
}
