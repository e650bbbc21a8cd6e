// The message queue on the test clock: one message at a time, 3 s each.

#include "managers/status_manager_state.h"

#include "support/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;

namespace {

// The clock is declared first because the state holds on to it: members are destroyed in reverse
// order, so the state can still cancel its timer on the clock.
class StatusQueueTest : public ::testing::Test {
protected:
    test::FakeScheduler clock;
    StatusManagerState state{clock};

    [[nodiscard]] QString shownText() const
    {
        return state.shownMessages().isEmpty() ? QStringLiteral("<none>") : state.shownMessages().last().text;
    }
};

TEST_F(StatusQueueTest, MessagesShowOneAfterAnotherForThreeSecondsEach)
{
    int publications = 0;
    QObject::connect(&state, &StatusManagerState::shownMessagesChanged, [&](const QList<CommonMessage> &shown) {
        ++publications;
        // The list is either empty or holds the one message on show; those waiting are never part
        // of it.
        EXPECT_LE(shown.size(), 1);
    });
    state.message(QStringLiteral("one"));
    state.message(QStringLiteral("two"));
    state.message(QStringLiteral("three"));

    // The first message is up before the clock has moved, and waitingCount() leaves it out: three
    // sent, two waiting.
    EXPECT_EQ(shownText(), "one");
    EXPECT_EQ(state.waitingCount(), 2);
    // 2999 ms and then 1 ms pin the change to exactly three seconds, neither earlier nor later.
    clock.advance(2999ms);
    EXPECT_EQ(shownText(), "one");
    clock.advance(1ms);
    EXPECT_EQ(shownText(), "two");
    clock.advance(3s);
    EXPECT_EQ(shownText(), "three");
    clock.advance(3s);
    EXPECT_EQ(shownText(), "<none>");
    EXPECT_EQ(clock.pendingCount(), 0u);
    // Shown and removed, for each: a new list every time.
    EXPECT_EQ(publications, 6);
}

TEST_F(StatusQueueTest, EachMessageHasItsOwnIdAndThreeSeconds)
{
    state.message(QStringLiteral("a"));
    // A copy, because the list it comes from changes before the two are compared.
    const CommonMessage first = state.shownMessages().last();
    clock.advance(3s);
    state.message(QStringLiteral("a"));
    const CommonMessage second = state.shownMessages().last();
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.id.size(), 36);
    EXPECT_EQ(second.duration, 3s);
}

TEST_F(StatusQueueTest, ASwipeShowsTheNextAtOnceAndItGetsItsFullTime)
{
    state.message(QStringLiteral("one"));
    state.message(QStringLiteral("two"));
    // The timer of "one" has 2 s left at the swipe. If it kept running it would take "two" down
    // early, which the 2999 ms step below would catch.
    clock.advance(1s);
    state.cancelMessage(state.shownMessages().last().id);
    EXPECT_EQ(shownText(), "two");
    clock.advance(2999ms);
    EXPECT_EQ(shownText(), "two");
    clock.advance(1ms);
    EXPECT_EQ(shownText(), "<none>");
}

TEST_F(StatusQueueTest, CancellingAnIdThatIsGoneChangesNothing)
{
    state.message(QStringLiteral("one"));
    const QString oneId = state.shownMessages().last().id;
    state.message(QStringLiteral("two"));
    clock.advance(3s);
    // Cards are removed by id and not by position, so a late swipe on "one" cannot take away
    // "two", which now stands in its place.
    state.cancelMessage(oneId);
    state.cancelMessage(QStringLiteral("no such id"));
    EXPECT_EQ(shownText(), "two");
    clock.advance(3s);
    EXPECT_EQ(shownText(), "<none>");
}

TEST_F(StatusQueueTest, TheActionButtonRemovesTheCardBeforeTheActionRuns)
{
    // Starts with a blank entry, so that a list never written by the action can be told from an
    // empty list that the action saw.
    QList<CommonMessage> shownWhenRun{CommonMessage{}};
    int runs = 0;
    state.message(QStringLiteral("Sync failed"), MessageAction{QStringLiteral("Retry"), [&] {
                                                                 ++runs;
                                                                 shownWhenRun = state.shownMessages();
                                                             }});
    state.message(QStringLiteral("next"));
    const QString id = state.shownMessages().last().id;
    state.runAction(id);
    EXPECT_EQ(runs, 1);
    // The card was gone and the next one already up when the action ran.
    ASSERT_EQ(shownWhenRun.size(), 1);
    EXPECT_EQ(shownWhenRun.last().text, "next");
    // A second press on a card that is gone does nothing.
    state.runAction(id);
    EXPECT_EQ(runs, 1);
}

TEST_F(StatusQueueTest, AfterDisposalNoTimerFiresAndNothingShows)
{
    int publications = 0;
    state.message(QStringLiteral("one"));
    state.message(QStringLiteral("two"));
    // Connected after the messages were sent, so that only what disposal and the time after it
    // publish is counted.
    QObject::connect(&state, &StatusManagerState::shownMessagesChanged, [&] { ++publications; });
    // Drops the timer and the waiting message without publishing an empty list.
    state.dispose();
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(10s);
    // A message sent after disposal is neither shown nor queued.
    state.message(QStringLiteral("late"));
    clock.advance(10s);
    EXPECT_EQ(publications, 0);
    EXPECT_EQ(state.waitingCount(), 0);
}

TEST(StatusQueueLifetimeTest, DestroyingTheStateCancelsItsTimer)
{
    test::FakeScheduler clock;
    {
        // The inner scope ends the state before the clock, so the clock can still be asked what
        // was left on it.
        StatusManagerState state(clock);
        state.message(QStringLiteral("one"));
        EXPECT_EQ(clock.pendingCount(), 1u);
    }
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(5s); // would touch the destroyed state
}

} // namespace
