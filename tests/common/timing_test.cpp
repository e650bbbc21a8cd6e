/*
 * Tests the debounce, throttle, retry, timeout and completer helpers. Where a test uses a
 * FakeScheduler, advance() moves the clock by hand, so the expected run times are exact; a few
 * tests use real timers and check only the results. Timer actions write to a Log together with the
 * time of their run. Coroutine results go through observe, which puts the value or error and the
 * finishing time into an Observed. QCoro tasks start running when they are called, so a result
 * that needs no waiting can be checked at once. The clock and the Observed objects are held by
 * reference and have to outlive the tasks.
 */
#include "common/timing.h"

#include "support/fake_scheduler.h"
#include "support/run_task.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;
using test::FakeScheduler;

namespace {
enum class Tag { updateGroups, savePreferences, changeProxy };

// Records "<time>:<what>" for every run.
struct Log {
    FakeScheduler &clock;
    QStringList lines;
    // The action captures this, so the Log must stay in place until the last action has run. The
    // time is read when the action runs, in milliseconds, as in 700:second.
    std::function<void()> mark(const QString &what)
    {
        return [this, what] { lines << QString::number(clock.now().count()) + ":" + what; };
    }
};
} // namespace

TEST(Debouncer, LastCallWinsOneDelayAfterIt)
{
    FakeScheduler clock;
    Debouncer d(clock);
    Log log{clock, {}};
    d.call(Tag::updateGroups, log.mark("first"));
    clock.advance(100ms);
    d.call(Tag::updateGroups, log.mark("second"));
    // The second call came at 100 ms and the default delay is 600 ms, so it is due at 700 ms. The
    // first would have been due at 600, which this advance to 699 passes.
    clock.advance(599ms);
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_TRUE(d.isPending(Tag::updateGroups));
    clock.advance(1ms);
    EXPECT_EQ(log.lines, QStringList{"700:second"});
    EXPECT_FALSE(d.isPending(Tag::updateGroups));
    clock.advance(5s);
    EXPECT_EQ(log.lines.size(), 1);
}

TEST(Debouncer, KeysNeverTouchEachOther)
{
    FakeScheduler clock;
    Debouncer d(clock);
    Log log{clock, {}};
    d.call(Tag::updateGroups, log.mark("groups"));
    d.call(Tag::savePreferences, log.mark("save"), 300ms);
    d.call(TimerKey(Tag::changeProxy, "Auto"), log.mark("auto"));
    d.call(TimerKey(Tag::changeProxy, "Proxy"), log.mark("proxy"));
    clock.advance(100ms);
    // Only this key's timer starts again: 100 + 600 gives 700. The same tag with the name Auto
    // keeps its 600, and ties at 600 run in the order they were scheduled.
    d.call(TimerKey(Tag::changeProxy, "Proxy"), log.mark("proxy again"));
    clock.advance(2s);
    EXPECT_EQ(log.lines, (QStringList{"300:save", "600:groups", "600:auto", "700:proxy again"}));
}

TEST(Debouncer, CancelDropsThePendingCallOnly)
{
    FakeScheduler clock;
    Debouncer d(clock);
    Log log{clock, {}};
    d.cancel(Tag::updateGroups); // nothing pending: nothing happens
    d.call(Tag::updateGroups, log.mark("dropped"));
    d.call(Tag::savePreferences, log.mark("kept"));
    clock.advance(300ms);
    d.cancel(Tag::updateGroups);
    EXPECT_FALSE(d.isPending(Tag::updateGroups));
    clock.advance(1s);
    d.call(Tag::updateGroups, log.mark("later"));
    clock.advance(1s);
    EXPECT_EQ(log.lines, (QStringList{"600:kept", "1900:later"}));

    // A cancelled key keeps an empty entry, which its end must pass over.
    auto ended = std::make_unique<Debouncer>(clock);
    ended->call(Tag::updateGroups, log.mark("never"));
    ended->cancel(Tag::updateGroups);
    ended.reset();
}

TEST(Debouncer, AThrowingActionIsLoggedAndTheOthersStillRun)
{
    FakeScheduler clock;
    Debouncer d(clock);
    Log log{clock, {}};
    d.call(Tag::updateGroups, [] { throw std::runtime_error("boom"); });
    d.call(Tag::savePreferences, log.mark("save"));
    EXPECT_NO_THROW(clock.advance(1s));
    EXPECT_EQ(log.lines, QStringList{"600:save"});
}

TEST(Debouncer, TheSharedOneTakesAFakeClock)
{
    FakeScheduler clock;
    debouncer().setScheduler(clock);
    int runs = 0;
    debouncer().call(Tag::savePreferences, [&] { ++runs; });
    clock.advance(600ms);
    // The shared debouncer outlives this local clock, so the real scheduler has to be put back
    // before the test returns.
    debouncer().setScheduler(systemScheduler());
    EXPECT_EQ(runs, 1);
}

TEST(Debouncer, RealTimersFire)
{
    Debouncer d;
    int runs = 0;
    d.call("real", [&] { ++runs; }, 20ms);
    d.call("real", [&] { runs += 10; }, 20ms);
    EXPECT_TRUE(test::waitUntil([&] { return runs != 0; }));
    EXPECT_EQ(runs, 10);
}

TEST(Throttler, WithoutFireTheFirstCallRunsAtTheEndOfThePeriod)
{
    FakeScheduler clock;
    Throttler t(clock);
    Log log{clock, {}};
    // The return value says whether the call was dropped: false here, as the key was free, and
    // true for b and c. The first action is the one that runs, at the end of the 5 s.
    EXPECT_FALSE(t.call("renderPause", log.mark("a"), 5s));
    clock.advance(1s);
    EXPECT_TRUE(t.call("renderPause", log.mark("b"), 5s));
    clock.advance(3s);
    EXPECT_TRUE(t.call("renderPause", log.mark("c"), 5s));
    clock.advance(1s);
    EXPECT_EQ(log.lines, QStringList{"5000:a"});
    clock.advance(100ms);
    EXPECT_FALSE(t.call("renderPause", log.mark("d"), 5s));
    clock.advance(10s);
    EXPECT_EQ(log.lines, (QStringList{"5000:a", "10100:d"}));
}

TEST(Throttler, WithFireRunsAtOnceAndBlocksThePeriod)
{
    FakeScheduler clock;
    Throttler t(clock);
    Log log{clock, {}};
    EXPECT_FALSE(t.call("k", log.mark("now"), 1s, true));
    EXPECT_EQ(log.lines, QStringList{"0:now"});
    clock.advance(999ms);
    EXPECT_TRUE(t.call("k", log.mark("dropped"), 1s, true));
    clock.advance(1ms);
    EXPECT_EQ(log.lines, QStringList{"0:now"});
    EXPECT_FALSE(t.isBlocked("k"));
    EXPECT_FALSE(t.call("k", log.mark("next"), 1s, true));
    EXPECT_EQ(log.lines, (QStringList{"0:now", "1000:next"}));
}

TEST(Throttler, CancelDropsTheDueRunAndOpensTheKey)
{
    FakeScheduler clock;
    Throttler t(clock);
    Log log{clock, {}};
    t.call("k", log.mark("due"), 5s);
    clock.advance(2s);
    t.cancel("k");
    // Accepted at 2000 ms only because cancel opened the key, so it runs at 7000. The cancelled
    // action would have run at 5000.
    EXPECT_FALSE(t.call("k", log.mark("fresh"), 5s));
    clock.advance(10s);
    EXPECT_EQ(log.lines, QStringList{"7000:fresh"});

    auto ended = std::make_unique<Throttler>(clock);
    ended->call("k", log.mark("never"), 5s);
    ended->cancel("k");
    ended.reset();
}

TEST(Throttler, TheKeyStaysBlockedWhileTheActionRuns)
{
    FakeScheduler clock;
    Throttler t(clock);
    bool droppedInside = false;
    // The action calls t again with its own key. If that inner call were accepted, it would start
    // a new period and the key would still be blocked afterwards.
    t.call("k", [&] { droppedInside = t.call("k", [] {}, 1s); }, 1s);
    clock.advance(1s);
    EXPECT_TRUE(droppedInside);
    EXPECT_FALSE(t.isBlocked("k"));
}

namespace {
QCoro::Task<int> valueAfter(FakeScheduler &clock, std::chrono::milliseconds delay, int value)
{
    co_await sleepFor(delay, clock);
    co_return value;
}

// Holds the outcome of one observed task. While at is -1 the task has not ended; after that, one
// of value or error is set.
template<typename T>
struct Observed {
    std::optional<T> value;
    QString error;
    std::chrono::milliseconds at{-1};
};

// The task is taken by value so that it lives in this coroutine's frame while it waits. out and
// clock are references, so both must outlive the wait. Value and error both lead to the last line,
// which notes the finishing time.
template<typename T>
QCoro::Task<void> observe(QCoro::Task<T> task, Observed<T> &out, FakeScheduler &clock)
{
    try {
        out.value = co_await std::move(task);
    } catch (const std::exception &e) {
        out.error = QString::fromUtf8(e.what());
    }
    out.at = clock.now();
}
} // namespace

TEST(Retry, AttemptTable)
{
    struct Case {
        const char *name;
        int maxAttempts;
        int goodFrom; // the attempt whose result the predicate accepts
        int expectCalls;
        int expectValue;
        std::chrono::milliseconds expectAt;
    };
    // With 200 ms between attempts, a third attempt comes at 400 ms. In the last row the predicate
    // still asks for more, but three attempts are the limit, so the third value is returned and no
    // error is raised.
    const Case cases[] = {
        {"one attempt, predicate still asks", 1, 99, 1, 1, 0ms},
        {"good at once", 3, 1, 1, 1, 0ms},
        {"good at second", 3, 2, 2, 2, 200ms},
        {"predicate holds three times", 3, 99, 3, 3, 400ms},
    };
    for (const auto &c : cases) {
        FakeScheduler clock;
        int calls = 0;
        Observed<int> out;
        // Each attempt returns its own number, so the value shows which attempt was used. A
        // goodFrom of 99 is never reached.
        auto task = [&]() -> QCoro::Task<int> { co_return ++calls; };
        auto retryIf = [&](const int &v) { return v < c.goodFrom; };
        auto running = observe<int>(retry<int>(task, retryIf, 200ms, c.maxAttempts, &clock), out, clock);
        clock.advance(10s);
        EXPECT_EQ(calls, c.expectCalls) << c.name;
        EXPECT_EQ(out.value, c.expectValue) << c.name;
        EXPECT_EQ(out.at, c.expectAt) << c.name;
    }
}

TEST(Retry, MisuseAndErrors)
{
    FakeScheduler clock;
    int calls = 0;
    auto counting = [&]() -> QCoro::Task<int> { co_return ++calls; };
    Observed<int> zero;
    auto a = observe<int>(retry<int>(counting, [](const int &) { return true; }, 200ms, 0, &clock), zero, clock);
    EXPECT_EQ(zero.error, "retry error");
    EXPECT_EQ(calls, 0);

    Observed<int> failing;
    auto throwing = [&]() -> QCoro::Task<int> {
        ++calls;
        throw std::runtime_error("task failed");
        // Never reached, but it makes the lambda a coroutine, so that the exception is kept in the
        // task and comes out at the co_await instead of at the call.
        co_return 0;
    };
    auto b = observe<int>(retry<int>(throwing, [](const int &) { return true; }, 200ms, 3, &clock), failing, clock);
    clock.advance(10s);
    EXPECT_EQ(failing.error, "task failed");
    EXPECT_EQ(calls, 1);

    Observed<int> badPredicate;
    auto c = observe<int>(
        retry<int>(counting, [](const int &) -> bool { throw std::runtime_error("predicate failed"); }, 200ms, 3, &clock),
        badPredicate, clock);
    clock.advance(10s);
    EXPECT_EQ(badPredicate.error, "predicate failed");
}

TEST(WithTimeout, Table)
{
    struct Case {
        const char *name;
        std::optional<std::chrono::milliseconds> finishesAt; // nullopt: never
        bool fails;
        std::optional<int> expectValue;
        const char *expectError;
        std::chrono::milliseconds expectAt;
    };
    // The limit is 1000 ms. A value or error at 500 ms is passed on at that time; a task that
    // would end at 1200 ms is given up at 1000 with the -1 from onTimeout.
    const Case cases[] = {
        {"never finishes", std::nullopt, false, -1, "", 1000ms},
        {"finishes in time", 500ms, false, 7, "", 500ms},
        {"fails in time", 500ms, true, std::nullopt, "inner failed", 500ms},
        {"finishes late", 1200ms, false, -1, "", 1000ms},
    };
    for (const auto &c : cases) {
        FakeScheduler clock;
        Completer<int> never;
        // The coroutine reads its captures through the lambda object, so inner is a named variable
        // that lives until the task has ended.
        auto inner = [&]() -> QCoro::Task<int> {
            if (!c.finishesAt)
                co_return co_await never;
            co_await sleepFor(*c.finishesAt, clock);
            if (c.fails)
                throw std::runtime_error("inner failed");
            co_return 7;
        };
        std::chrono::milliseconds cleanedAt{-1};
        Observed<int> out;
        TimeoutOptions<int> options;
        options.timeout = 1s;
        options.onTimeout = [] { return -1; };
        options.onCleanup = [&] { cleanedAt = clock.now(); };
        options.scheduler = &clock;
        auto running = observe<int>(withTimeout(inner(), options), out, clock);
        clock.advance(5s);
        EXPECT_EQ(out.value, c.expectValue) << c.name;
        EXPECT_EQ(out.error, c.expectError) << c.name;
        EXPECT_EQ(out.at, c.expectAt) << c.name;
        // The cleanup comes 300 ms after the 1000 ms limit in every row, also when the task
        // finished or failed at 500 ms.
        EXPECT_EQ(cleanedAt, 1300ms) << c.name;
        never.complete(0); // lets the abandoned wait finish
    }
}

TEST(WithTimeout, AsyncTimeoutValueAndMissingTimeoutFunction)
{
    FakeScheduler clock;
    Completer<int> never;
    Observed<int> viaTask;
    TimeoutOptions<int> options;
    options.timeout = 1s;
    options.scheduler = &clock;
    // The async form is awaited as part of the result: the limit at 1000 ms plus 100 ms for the
    // value gives 1100 ms.
    options.onTimeoutAsync = [&]() -> QCoro::Task<int> { co_return co_await valueAfter(clock, 100ms, 42); };
    auto a = observe<int>(withTimeout(never.future(), options), viaTask, clock);

    Observed<int> bare;
    TimeoutOptions<int> plain;
    plain.timeout = 2s;
    plain.scheduler = &clock;
    auto b = observe<int>(withTimeout(never.future(), plain), bare, clock);
    clock.advance(5s);
    EXPECT_EQ(viaTask.value, 42);
    EXPECT_EQ(viaTask.at, 1100ms);
    EXPECT_EQ(bare.error, "Timed out after 2000 ms");
    EXPECT_EQ(bare.at, 2000ms);
    never.complete(0);
}

TEST(WithTimeout, RealClockPassesAValueThrough)
{
    TimeoutOptions<int> options;
    options.timeout = 5s;
    auto quick = []() -> QCoro::Task<int> {
        co_await sleepFor(10ms);
        co_return 5;
    };
    EXPECT_EQ(test::runTask(withTimeout(quick(), options)), 5);

    bool timedOut = false;
    TimeoutOptions<void> voidOptions;
    voidOptions.timeout = 20ms;
    voidOptions.onTimeout = [&] { timedOut = true; };
    Completer<void> never;
    test::runTask(withTimeout(never.future(), voidOptions));
    EXPECT_TRUE(timedOut);
    never.complete();
}

TEST(Completer, SafeCompleterAndWaiters)
{
    Completer<std::optional<int>> c;
    Observed<std::optional<int>> first, second;
    FakeScheduler clock;
    auto a = observe<std::optional<int>>(c.future(), first, clock);
    auto b = observe<std::optional<int>>(c.future(), second, clock);
    // Completing resumes both waiters before the call returns, which is why the values can be
    // checked on the next lines.
    c.complete(5);
    EXPECT_EQ(first.value, std::optional<int>(5));
    EXPECT_EQ(second.value, std::optional<int>(5));
    EXPECT_NO_THROW(safeCompleter(c));
    Observed<std::optional<int>> late;
    auto d = observe<std::optional<int>>(c.future(), late, clock);
    EXPECT_EQ(late.value, std::optional<int>(5));
    EXPECT_THROW(c.complete(6), CompleterError);

    Completer<std::optional<int>> open;
    // On an open completer safeCompleter completes with an empty value, while on the completed one
    // above it did not throw. The outer optional of nullValue says that a result arrived, and the
    // inner one is that result.
    safeCompleter(open);
    Observed<std::optional<int>> nullValue;
    auto e = observe<std::optional<int>>(open.future(), nullValue, clock);
    ASSERT_TRUE(nullValue.value.has_value());
    EXPECT_EQ(*nullValue.value, std::nullopt);
}

TEST(Completer, ARenewedPendingCompleterCompletesOrFailsWithItsReplacement)
{
    FakeScheduler clock;
    Completer<int> slot;
    // The copy shares its state with slot, so it still names the old completer after renew has put
    // a new one into slot.
    const Completer<int> first = slot;
    Observed<int> waiter;
    auto a = observe<int>(first.future(), waiter, clock);
    renew(slot);
    renew(slot); // replaced twice: the chain still reaches the first waiter
    EXPECT_FALSE(first.isCompleted());
    slot.complete(7);
    EXPECT_EQ(waiter.value, 7);

    // A complete one stays as it was; a failure is handed on as well.
    renew(slot);
    EXPECT_EQ(first.result(), 7);
    // slot was renewed while complete, so it is pending again, and this copy has to receive the
    // error given to its replacement.
    const Completer<int> second = slot;
    renew(slot);
    slot.completeError(std::make_exception_ptr(TimeoutError("gone")));
    EXPECT_THROW((void)second.result(), TimeoutError);
}

TEST(WithTimeout, ACompleterWaitWithdrawsAtTheLimit)
{
    FakeScheduler clock;
    Completer<int> source;
    Observed<int> timedOut;
    TimeoutOptions<int> options;
    options.timeout = 1s;
    options.scheduler = &clock;
    options.onTimeout = [] { return -1; };
    auto a = observe<int>(withTimeout(source, options), timedOut, clock);
    clock.advance(1s);
    EXPECT_EQ(timedOut.value, -1);
    EXPECT_EQ(timedOut.at, 1000ms);
    // Nothing waits on the source any more: a late value changes nothing.
    source.complete(5);
    EXPECT_EQ(timedOut.value, -1);

    // In time, the source's value (or error) is the result and the limit goes.
    Completer<int> quick;
    Observed<int> inTime;
    auto b = observe<int>(withTimeout(quick, options), inTime, clock);
    quick.complete(3);
    EXPECT_EQ(inTime.value, 3);
    // Completing the source has to cancel the timer of the limit, otherwise it would still be
    // counted here.
    EXPECT_EQ(clock.pendingCount(), 0u);
    Completer<int> failing;
    Observed<int> failed;
    auto c = observe<int>(withTimeout(failing, options), failed, clock);
    failing.completeError(std::make_exception_ptr(TimeoutError("source failed")));
    EXPECT_EQ(failed.error, "source failed");
}

TEST(WithTimeout, TheToldFormSaysWhetherTheSignalCameInTime)
{
    FakeScheduler clock;
    Completer<int> late;
    Observed<Timed<int>> outOfTime;
    auto a = observe<Timed<int>>(withTimeout(late, 1s, clock), outOfTime, clock);
    clock.advance(999ms);
    EXPECT_FALSE(outOfTime.value);
    clock.advance(1ms);
    ASSERT_TRUE(outOfTime.value);
    EXPECT_TRUE(outOfTime.value->timedOut());
    late.complete(5); // nothing waits on it any more

    Completer<int> quick;
    Observed<Timed<int>> inTime;
    auto b = observe<Timed<int>>(withTimeout(quick, 1s, clock), inTime, clock);
    quick.complete(3);
    ASSERT_TRUE(inTime.value);
    EXPECT_FALSE(inTime.value->timedOut());
    EXPECT_EQ(inTime.value->value(), 3);
    EXPECT_EQ(clock.pendingCount(), 0u);

    Completer<void> signal;
    Observed<Timed<void>> voidInTime;
    auto c = observe<Timed<void>>(withTimeout(signal, 1s, clock), voidInTime, clock);
    signal.complete();
    ASSERT_TRUE(voidInTime.value);
    EXPECT_FALSE(voidInTime.value->timedOut());

    Completer<void> failing;
    Observed<Timed<void>> failed;
    auto d = observe<Timed<void>>(withTimeout(failing, 1s, clock), failed, clock);
    // Timed only tells a timely signal from a late one. A failure of the source comes out as an
    // exception, so value stays empty.
    failing.completeError(std::make_exception_ptr(TimeoutError("source failed")));
    EXPECT_FALSE(failed.value);
    EXPECT_EQ(failed.error, "source failed");
}

TEST(DetachTask, ErrorsAreLoggedNotThrown)
{
    auto failing = []() -> QCoro::Task<void> {
        throw std::runtime_error("detached failure");
        co_return;
    };
    // The exception is already stored in the task when detachTask receives it, as the coroutine
    // ran up to its throw during failing().
    EXPECT_NO_THROW(detachTask(failing(), QStringLiteral("test")));
}
