/*
 * Runs small shell scripts through the runner and checks what the caller gets back: exit code and
 * output, or an exception for a failed start or a timeout. The scripts are real processes running
 * in real time, while the limit is counted on a fake clock that the test moves by hand.
 */
#include "platform/command_runner.h"

#include "support/fake_scheduler.h"
#include "support/fake_tools.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

using namespace marigold;
using namespace std::chrono_literals;
using marigold::test::FakeScheduler;
using marigold::test::FakeTools;
using marigold::test::runTask;
using marigold::test::waitUntil;

namespace {

struct RunOutcome {
    bool done = false;
    std::optional<CommandResult> result;
    std::exception_ptr error;
};

// Stores how the task ended, so the test can look while it is still running; done is set last. The
// by-value shared pointer keeps the outcome alive while the coroutine is suspended.
QCoro::Task<void> collectRun(QCoro::Task<CommandResult> task, std::shared_ptr<RunOutcome> out)
{
    try {
        out->result = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// A killed child stays in /proc as a zombie until its parent waits for it, so a missing entry
// shows the reaping and not just the kill.
bool isReaped(qint64 pid)
{
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

TEST(CommandRunner, ReportsHowAToolEnded)
{
    FakeTools tools;
    tools.add(QStringLiteral("speaks"), QStringLiteral("printf 'out:%s' \"$1\"; printf 'err' >&2; exit 3"));
    tools.add(QStringLiteral("crashes"), QStringLiteral("kill -9 $$"));
    const CommandRunner runner;

    // The space, the semicolon and $(x) must arrive unexpanded in one argument.
    const CommandResult spoke = runTask(runner.run(QStringLiteral("speaks"), {QStringLiteral("a b;$(x)")}));
    EXPECT_EQ(spoke.exitCode, 3);
    EXPECT_FALSE(spoke.succeeded());
    EXPECT_EQ(spoke.standardOutput, "out:a b;$(x)");
    EXPECT_EQ(spoke.standardError, "err");

    EXPECT_EQ(runTask(runner.run(QStringLiteral("crashes"), {})).exitCode, -1);
    EXPECT_THROW(runTask(runner.run(tools.dir() + QStringLiteral("/missing"), {})), CommandStartError);
}

TEST(CommandRunner, AToolPastItsLimitIsKilledAndTheCallerToldSo)
{
    FakeTools tools;
    // exec puts sleep in the shell's place under the same pid, so the file names the very process
    // to be killed.
    tools.add(QStringLiteral("hangs"), QStringLiteral("echo $$ > \"$FAKE_DIR/pid\"\nexec sleep 30"));
    FakeScheduler clock;
    const CommandRunner runner(clock);
    auto out = std::make_shared<RunOutcome>();
    auto running = collectRun(runner.run(QStringLiteral("hangs"), {}, 5s), out);

    QFile pidFile(tools.dir() + QStringLiteral("/pid"));
    ASSERT_TRUE(waitUntil([&] { return pidFile.size() > 0; }));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    clock.advance(4999ms);
    // The predicate is never true: this runs events for 100 ms of real time, so a kill at 4999 of
    // 5000 ms would show.
    waitUntil([] { return false; }, 100ms);
    EXPECT_FALSE(out->done);

    clock.advance(1ms);
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->result);
    try {
        std::rethrow_exception(out->error);
    } catch (const CommandTimeout &e) {
        EXPECT_EQ(e.message(), QStringLiteral("hangs did not end within 5000 ms and was killed"));
    } catch (...) {
        ADD_FAILURE() << "expected CommandTimeout";
    }
    // Killed and reaped without anyone waiting, and its process object goes too.
    EXPECT_TRUE(waitUntil([&] { return isReaped(pid); }));
    EXPECT_TRUE(waitUntil([] { return QCoreApplication::instance()->findChildren<QProcess *>().isEmpty(); }));
}
