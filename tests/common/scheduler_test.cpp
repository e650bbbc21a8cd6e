/*
 * Tests the scheduler that runs on the real event loop, with short delays and waitUntil to let
 * that loop turn. Each call appends a name to a local list, and the final list shows both the
 * order and which calls were dropped. The lists are captured by reference, so a test has to wait
 * for or cancel its calls before it returns.
 */
#include "common/scheduler.h"

#include "support/run_task.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace marigold;
using namespace std::chrono_literals;
using marigold::test::waitUntil;

namespace {

// The real event-loop scheduler: calls share one timer, so the order, the
// cancelling of the earliest call and calls made from inside a call matter.
TEST(SystemScheduler, CallsRunInTimeOrderAndTiesInSchedulingOrder)
{
    Scheduler &scheduler = systemScheduler();
    QStringList ran;
    scheduler.callLater(60ms, [&] { ran << "c"; });
    scheduler.callLater(20ms, [&] { ran << "a1"; });
    scheduler.callLater(0ms, [&] { ran << "zero"; });
    scheduler.callLater(20ms, [&] { ran << "a2"; });
    scheduler.callLater(40ms, [&] { ran << "b"; });
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 5; }));
    EXPECT_EQ(ran, (QStringList{"zero", "a1", "a2", "b", "c"}));
}

TEST(SystemScheduler, CancelDropsOnlyThatCallAndDroppingTheHandleDoesNot)
{
    Scheduler &scheduler = systemScheduler();
    QStringList ran;
    auto first = scheduler.callLater(5ms, [&] { ran << "first"; });
    auto middle = scheduler.callLater(15ms, [&] { ran << "middle"; });
    scheduler.callLater(25ms, [&] { ran << "last"; }); // handle dropped at once
    first->cancel();
    middle->cancel();
    middle->cancel(); // twice is harmless
    // The cancelled calls were due at 5 and 15 ms, before the last one at 25 ms, so had they
    // survived they would already be in the list.
    ASSERT_TRUE(waitUntil([&] { return !ran.isEmpty(); }));
    EXPECT_EQ(ran, QStringList{"last"});
    first->cancel(); // after the others ran, still harmless
}

TEST(SystemScheduler, ACallMayScheduleAndCancelOthers)
{
    Scheduler &scheduler = systemScheduler();
    QStringList ran;
    std::shared_ptr<ScheduledCall> victim;
    // Both calls are due after 5 ms and this one was scheduled first, so it runs first and can
    // still cancel the victim. It captures the handle by reference because that is assigned only
    // afterwards.
    scheduler.callLater(5ms, [&] {
        ran << "outer";
        victim->cancel();
        scheduler.callLater(0ms, [&] { ran << "inner"; });
    });
    victim = scheduler.callLater(5ms, [&] { ran << "victim"; });
    scheduler.callLater(40ms, [&] { ran << "late"; });
    ASSERT_TRUE(waitUntil([&] { return ran.contains(QStringLiteral("late")); }));
    EXPECT_EQ(ran, (QStringList{"outer", "inner", "late"}));
}

TEST(SystemScheduler, AnEarlierCallScheduledLaterRunsFirst)
{
    Scheduler &scheduler = systemScheduler();
    QStringList ran;
    scheduler.callLater(10min, [&] { ran << "never"; })->cancel();
    scheduler.callLater(200ms, [&] { ran << "slow"; });
    scheduler.callLater(1ms, [&] { ran << "fast"; });
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (QStringList{"fast", "slow"}));
}

} // namespace
