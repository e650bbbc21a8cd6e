/*
 * Checks on a fake clock that a deadline cancels its token exactly at the limit, here at 5000 ms
 * and not at 4999.
 */
#include "common/deadline.h"

#include "support/fake_scheduler.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;
using test::FakeScheduler;

TEST(Deadline, CancelsItsTokenAtTheLimitAndNeverAfterItIsGone)
{
    FakeScheduler clock;
    QStringList heard;
    {
        const Deadline deadline(clock, 5s);
        deadline.token().onCancel([&] { heard << QStringLiteral("first"); });
        clock.advance(4999ms);
        EXPECT_FALSE(deadline.expired());
        clock.advance(1ms);
        EXPECT_TRUE(deadline.expired());
        EXPECT_EQ(heard, QStringList{QStringLiteral("first")});
        // A listener that comes late hears it at once.
        deadline.token().onCancel([&] { heard << QStringLiteral("late"); });
        EXPECT_EQ(heard, (QStringList{QStringLiteral("first"), QStringLiteral("late")}));
    }
    {
        const Deadline early(clock, 5s);
        early.token().onCancel([&] { heard << QStringLiteral("early"); });
    }
    // The second deadline was destroyed with its full 5 s left, so its timer has to be gone as
    // well. If it were not, the 10 s step would add "early" as a third entry.
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(10s);
    EXPECT_EQ(heard.size(), 2);
}
