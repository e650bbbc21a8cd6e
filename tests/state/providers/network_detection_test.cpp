/*
 * Checks when the network detection starts a lookup of the public address, which answer it accepts
 * and what it shows meanwhile. The fixture replaces the lookup by one that records its cancel
 * token and waits until the test completes it, and a fake clock drives the pause and the timeouts.
 * A test thus calls startCheck, moves the clock, answers in the order it likes and reads the state
 * cell. The last test runs the real request against a local HTTP server.
 */
#include "providers/network_detection.h"

#include "net/request.h"
#include "providers/runtime_providers.h"
#include "support/fake_scheduler.h"
#include "support/local_http_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;
using test::waitUntil;

namespace {

IpInfo info(const char *ip)
{
    return IpInfo{QString::fromLatin1(ip), QStringLiteral("DE")};
}

// Neither state has an address; the loading flag alone separates a lookup under way from one that
// found nothing.
const NetworkDetectionState kLoading{true, std::nullopt};
const NetworkDetectionState kEmpty{false, std::nullopt};

// The detection on a hand-driven clock, its checks answered by the test.
class Detection : public ::testing::Test {
protected:
    // One lookup as the detection started it. The list holds a copy while the coroutine awaits its
    // own, which works because copies of a Completer share one result.
    struct Check {
        CancelToken token;
        Completer<Result<IpInfo>> answer;
    };

    test::FakeScheduler clock;
    StateContainer container;
    QList<NetworkDetectionState> published;
    QList<Check> checks;
    Subscription watching;

    void SetUp() override
    {
        // The container's timers and its idea of now come from the same clock, so advancing it
        // moves both together.
        container.setTime(clock, [this] { return qint64(clock.now().count()); });
        container.set(initProvider, true);
        // Besides recording the states, this subscription keeps the cell alive, since a cell that
        // nobody watches is removed.
        watching = container.watch(networkDetectionProvider,
                                   [this](const auto &, const NetworkDetectionState &next) { published.append(next); });
        detection().setCheckIp([this](CancelToken token) -> QCoro::Task<Result<IpInfo>> {
            Check check{token, {}};
            checks.append(check);
            co_return co_await check.answer;
        });
    }

    void TearDown() override
    {
        // Checks nobody answered end, so their frames do not outlive the test.
        for (Check &c : checks) {
            if (!c.answer.isCompleted())
                c.answer.complete(Result<IpInfo>::error(QStringLiteral("cancelled")));
        }
    }

    NetworkDetection &detection() { return networkDetection(container); }
    [[nodiscard]] NetworkDetectionState state() { return container.read(networkDetectionProvider); }

    // Moves the clock by just the pause, so that the lookup starts, if one is due, and is still
    // unanswered on return.
    void check()
    {
        detection().startCheck();
        clock.advance(NetworkDetection::kDebounce);
    }
    // A null is a successful lookup without an address, which is not the same as an error result.
    static void answer(Check &check, std::optional<IpInfo> found)
    {
        check.answer.complete(Result<IpInfo>::success(std::move(found)));
    }
};

} // namespace

TEST_F(Detection, CallsWithinThePauseRunOneCheck)
{
    EXPECT_EQ(state(), kLoading);
    detection().startCheck();
    clock.advance(100ms);
    detection().startCheck();
    clock.advance(100ms);
    detection().startCheck();
    // Now 499 ms have passed since the first call but 299 ms since the last. Each call restarts
    // the pause of 300 ms, so nothing may have run yet.
    clock.advance(299ms);
    EXPECT_TRUE(checks.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(checks.size(), 1);
    answer(checks[0], info("1.2.3.4"));
    EXPECT_EQ(state(), (NetworkDetectionState{false, info("1.2.3.4")}));
}

TEST_F(Detection, OnlyTheNewestCheckApplies)
{
    check();
    check();
    ASSERT_EQ(checks.size(), 2);
    EXPECT_TRUE(checks[0].token.isCancelled()) << "the older request is aborted";
    answer(checks[1], info("5.6.7.8"));
    // Cancelling the token does not stop this fake from answering, so the detection itself has to
    // drop the result of an older check.
    answer(checks[0], info("1.1.1.1")); // arrives late all the same
    EXPECT_EQ(state(), (NetworkDetectionState{false, info("5.6.7.8")}));
}

TEST_F(Detection, NoAnswerShowsTheEmptyStateAfterTwoSecondsUnlessANewCheckStarts)
{
    check();
    answer(checks[0], std::nullopt);
    clock.advance(NetworkDetection::kEmptyAfter - 1ms);
    EXPECT_EQ(state(), kLoading);
    clock.advance(1ms);
    EXPECT_EQ(state(), kEmpty);

    published.clear();
    check();
    answer(checks[1], std::nullopt);
    // One second into the two-second wait a new check starts. It must cancel the wait, or the
    // empty state would appear during the 5 s that follow.
    clock.advance(1s);
    check();
    clock.advance(5s);
    EXPECT_EQ(state(), kLoading) << "the second check is still waiting";
    EXPECT_FALSE(published.contains(kEmpty));
}

TEST_F(Detection, ChecksWaitForInitAndAStoppedProxyKeepsItsAnswer)
{
    // A check asked for before init is dropped and not kept for later: after init the list starts
    // with the check made below.
    container.set(initProvider, false);
    check();
    EXPECT_TRUE(checks.isEmpty());
    container.set(initProvider, true);

    check();
    answer(checks[0], info("1.2.3.4"));
    check(); // stopped, and the check before saw it stopped
    EXPECT_EQ(checks.size(), 1);
    EXPECT_EQ(state().ipInfo, info("1.2.3.4"));

    // A run time of 0 already counts as running; a stopped proxy has no value at all.
    container.set(runTimeProvider, std::optional<qint64>(0));
    check();
    EXPECT_EQ(checks.size(), 2);
    answer(checks[1], info("9.9.9.9"));
    container.set(runTimeProvider, std::optional<qint64>());
    check(); // the last check saw the proxy running
    EXPECT_EQ(checks.size(), 3);
}

TEST_F(Detection, ACellNobodyWatchesAbortsItsCheck)
{
    check();
    watching.cancel();
    // The cell is removed later from the event loop, so the test has to wait for it before looking
    // at the token.
    ASSERT_TRUE(waitUntil([this] { return !container.contains(networkDetectionProvider.name); }));
    EXPECT_TRUE(checks[0].token.isCancelled());
    answer(checks[0], info("1.2.3.4")); // nothing left to apply it to
    EXPECT_EQ(container.read(networkDetectionProvider), kLoading) << "a new cell starts again";
}

TEST(DetectionOverHttp, OneCheckAsksTheSourceOnce)
{
    test::LocalHttpServer server;
    // The handler runs on a thread of the server, so the counter is atomic.
    std::atomic<int> hits = 0;
    server.server().Get("/ip", [&](const httplib::Request &, httplib::Response &res) {
        ++hits;
        res.set_content(R"({"ip": "203.0.113.7", "cc": "NL"})", "application/json");
    });
    server.start();
    Request::Options options;
    options.ipSources = {IpSource{QUrl(server.url(QStringLiteral("/ip"))), QStringLiteral("ip"), QStringLiteral("cc")}};
    Request request(options);
    ServiceOverride<Request> useRequest{request};

    test::FakeScheduler clock;
    StateContainer container;
    container.setTime(clock, [&] { return qint64(clock.now().count()); });
    container.set(initProvider, true);
    auto watching = container.watch(networkDetectionProvider, [](const auto &, const auto &) {});
    for (int i = 0; i < 3; ++i)
        networkDetection(container).startCheck();
    clock.advance(NetworkDetection::kDebounce);
    // The pause runs on the fake clock but the request takes real time, so this waits for the
    // answer.
    ASSERT_TRUE(waitUntil([&] { return !container.read(networkDetectionProvider).isLoading; }));
    EXPECT_EQ(container.read(networkDetectionProvider).ipInfo, (IpInfo{"203.0.113.7", "NL"}));
    EXPECT_EQ(hits.load(), 1);
}
