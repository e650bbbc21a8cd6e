/*
 * Runs the proxy manager against a fake networksetup and checks the commands that reach it. A test
 * sets the shared state cell, waits for pendingUpdate() and then reads the tool's call log, either
 * raw or cut into whole runs by runs(). With one network service a start is eight calls and a stop
 * six, so an update that breaks off or mixes with another does not parse. Warnings are collected
 * through commonPrint(), which the fixture attaches and detaches. One test uses a throwing
 * platform instead, to show that an exception ends one update and not the following ones.
 */
#include "managers/proxy_manager.h"

#include "common/common_print.h"
#include "models/enums.h"
#include "support/fake_tools.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace marigold;
using marigold::test::FakeTools;
using marigold::test::runTask;

namespace {

// Both flags are set because the proxy is started only when both hold; a test clears one of them
// to get a stop.
ProxyState started(int port, QStringList bypass = {})
{
    return ProxyState{.isStart = true, .systemProxy = true, .bassDomain = std::move(bypass), .port = port};
}

// One start or stop run as networksetup saw it.
struct ProxyRun {
    bool start = false;
    QString port;
};

class ProxyManagerTest : public ::testing::Test {
protected:
    ProxyManagerTest()
    {
        // The plugin is the real one, pointed at the fake tool so that the proxy settings of the
        // machine stay untouched.
        plugin.setNetworksetupPath(tools.path(QStringLiteral("networksetup")));
        serve();
        commonPrint().attach([this](LogLevel level, const QString &payload, const QDateTime &) {
            if (level == LogLevel::warning)
                warnings.append(payload);
        });
    }
    // The attached callback captures this fixture, so it must be gone before the fixture is.
    ~ProxyManagerTest() override { commonPrint().detach(); }

    void serve(const QString &failing = QStringLiteral("-none-"))
    {
        // `failing` becomes the first case pattern, so that subcommand exits with 1, while the
        // default matches no subcommand in use. A later call replaces the script but keeps the
        // log. Listing just Wi-Fi fixes the length of each run.
        tools.add(QStringLiteral("networksetup"),
                  QStringLiteral("case \"$1\" in\n  %1) exit 1 ;;\n  -listallnetworkservices) printf '%s\\n' Wi-Fi ;;\nesac")
                      .arg(failing));
    }

    // Splits the log into whole runs; a run cut short or mixed with another fails.
    [[nodiscard]] QList<ProxyRun> runs() const
    {
        QList<ProxyRun> result;
        const auto calls = tools.callsOf(QStringLiteral("networksetup"));
        for (qsizetype i = 0; i < calls.size();) {
            // EXPECT, since ASSERT cannot be used in a function that returns a value.
            EXPECT_EQ(calls[i].value(0), QStringLiteral("-listallnetworkservices"));
            // The call after the listing tells a start from a stop. value() gives an empty entry
            // past the end, so a log cut short fails a check instead of reading out of range.
            const bool start = calls.value(i + 1).value(0) == QStringLiteral("-setwebproxy");
            const qsizetype length = start ? 8 : 6;
            const auto last = calls.value(i + length - 1);
            EXPECT_EQ(last.value(0), QStringLiteral("-setproxybypassdomains")) << "run at " << i << " is not whole";
            // `start` is true only when entry i + 1 exists. Its arguments are the subcommand,
            // service, host and port, so the port is at index 3.
            result.append({start, start ? calls[i + 1].value(3) : QString()});
            i += length;
        }
        return result;
    }

    FakeTools tools;
    SystemProxyPlugin plugin;
    QStringList warnings;
    std::shared_ptr<Cell<ProxyState>> state = std::make_shared<Cell<ProxyState>>(QStringLiteral("proxyState"), ProxyState{});
};

// A platform whose first call throws.
struct ThrowingOnce : ProxyPlatform {
    int calls = 0;
    // Goes through stopProxy() so that one counter covers both kinds of call.
    QCoro::Task<bool> startProxy(int, QStringList) override { co_return co_await stopProxy(); }
    QCoro::Task<bool> stopProxy() override
    {
        // Counted before the throw, so the failed call is included in `calls`.
        if (++calls == 1)
            throw std::runtime_error("no route to the tool");
        co_return true;
    }
};

} // namespace

TEST_F(ProxyManagerTest, FirstStateIsAppliedAtOnce)
{
    // Set before the manager exists: the state it finds must be applied without waiting for a
    // change.
    state->set(started(7890, {QStringLiteral("localhost")}));
    ProxyManager manager(*state, plugin);
    runTask(manager.pendingUpdate());

    const auto calls = tools.callsOf(QStringLiteral("networksetup"));
    ASSERT_EQ(calls.size(), 8);
    EXPECT_EQ(calls[1], (QStringList{QStringLiteral("-setwebproxy"), QStringLiteral("Wi-Fi"), QStringLiteral("127.0.0.1"), QStringLiteral("7890")}));
    EXPECT_EQ(calls[7], (QStringList{QStringLiteral("-setproxybypassdomains"), QStringLiteral("Wi-Fi"), QStringLiteral("localhost")}));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(ProxyManagerTest, StartNeedsBothStartedAndSystemProxy)
{
    auto notSystem = started(7890);
    notSystem.systemProxy = false;
    state->set(notSystem);
    ProxyManager manager(*state, plugin);
    runTask(manager.pendingUpdate());

    auto notStarted = started(7890);
    notStarted.isStart = false;
    state->set(notStarted);
    runTask(manager.pendingUpdate());

    const auto seen = runs();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FALSE(seen[0].start);
    EXPECT_FALSE(seen[1].start);
}

TEST_F(ProxyManagerTest, QuickChangesRunOneAtATimeAndEndInTheLastState)
{
    state->set(started(1000));
    ProxyManager manager(*state, plugin);
    // The first update is running now; three changes arrive meanwhile.
    state->set(started(2000));
    state->set(ProxyState{});
    state->set(started(3000));
    // Setting an equal state schedules nothing.
    state->set(started(3000));
    runTask(manager.pendingUpdate());

    const auto seen = runs();
    // One run for the first state and one for each of the three real changes. The stop in between
    // never reaches the tool, being overwritten before its update ran.
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].port, QStringLiteral("1000"));
    // Each later update applies the state current when it runs: the last one.
    for (qsizetype i = 1; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i].start);
        EXPECT_EQ(seen[i].port, QStringLiteral("3000"));
    }
}

TEST_F(ProxyManagerTest, FailedRunLogsOneWarningAndLaterChangesTryAgain)
{
    serve(QStringLiteral("-setwebproxystate"));
    state->set(started(7890));
    ProxyManager manager(*state, plugin);
    runTask(manager.pendingUpdate());

    // The listing, -setwebproxy and the failing -setwebproxystate; the remaining five calls of a
    // start are skipped.
    EXPECT_EQ(tools.callsOf(QStringLiteral("networksetup")).size(), 3);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("[APP] update system proxy failed")});

    serve();
    // Another port, because setting an equal state would schedule no new attempt.
    state->set(started(7891));
    runTask(manager.pendingUpdate());
    EXPECT_EQ(tools.callsOf(QStringLiteral("networksetup")).size(), 3 + 8);
    EXPECT_EQ(warnings.size(), 1);
}

TEST_F(ProxyManagerTest, ThrownErrorIsLoggedAndDoesNotStopLaterUpdates)
{
    ThrowingOnce platform;
    // The cell still holds its default, stopped state, so the throwing call is a stop and the
    // start on 7890 is the second call.
    ProxyManager manager(*state, platform);
    state->set(started(7890));
    runTask(manager.pendingUpdate());

    EXPECT_EQ(platform.calls, 2);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("[APP] update system proxy failed: no route to the tool")});
}

TEST_F(ProxyManagerTest, UpdatesPendingWhenTheManagerGoesDoNothing)
{
    state->set(started(1000));
    auto manager = std::make_unique<ProxyManager>(*state, plugin);
    state->set(started(2000));
    // Fetched while the manager lives, then awaited after it is gone: the task has to finish
    // without it.
    auto last = manager->pendingUpdate();
    manager.reset();
    state->set(started(3000));

    runTask(std::move(last));
    const auto seen = runs();
    // The run under way is completed, since runs() would report a partial one, while the queued
    // update to 2000 and the later change to 3000 leave no trace.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].port, QStringLiteral("1000"));
}
