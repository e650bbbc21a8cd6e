/*
 * Checks how the guards run a task, report its failure and keep the loading flag up. The tests
 * hand in small coroutines that return, throw or never get called, and then compare the value, the
 * warning lines, the notices or dialogs, and the order of the start and end callbacks. SafeRun
 * needs just a scripted window and a log sink, while LoadingRun adds an initialised state
 * container. Time in LoadingRun comes from a fake clock, so the flag falls when a test advances
 * it.
 */
#include "actions/guards.h"

#include "common/common_print.h"
#include "l10n/app_localizations.h"
#include "models/enums.h"
#include "providers/runtime_providers.h"
#include "support/app_run.h"
#include "support/run_task.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;
using test::runTask;

namespace {

// A type of its own, derived from Error, so the guards are seen to handle errors they have no
// special knowledge of.
struct Failure : Error {
    using Error::Error;
};

// The co_return after the throw is unreachable but makes the function a coroutine. The exception
// is therefore kept in the task and comes out where the task is awaited, not at the call.
QCoro::Task<int> failing(QString text)
{
    throw Failure(std::move(text));
    co_return 0;
}

QCoro::Task<int> answer()
{
    co_return 42;
}

// The guards with a scripted window; log lines and calls collected.
class SafeRun : public ::testing::Test {
protected:
    Guards guards;
    test::ScriptedDialogHost host;
    ServiceOverride<DialogHost> useHost{host};
    QStringList logged;
    QStringList calls;

    void SetUp() override
    {
        AppLocalizations::resetForTesting();
        // Warnings alone are collected, so other log traffic does not upset the counts. The sink
        // captures this and has to be detached before the fixture goes away.
        commonPrint().attach([this](LogLevel level, const QString &line, const QDateTime &) {
            if (level == LogLevel::warning)
                logged.append(line);
        });
    }
    void TearDown() override { commonPrint().detach(); }

    // Options whose callbacks write to calls, so a test can see that both ran, how often and in
    // which order. They capture this and must not outlive the fixture.
    SafeRunOptions recorded(bool silence = true, std::optional<QString> title = std::nullopt)
    {
        SafeRunOptions options;
        options.silence = silence;
        options.title = std::move(title);
        options.onStart = [this] { calls.append(QStringLiteral("start")); };
        options.onEnd = [this] { calls.append(QStringLiteral("end")); };
        return options;
    }
};

} // namespace

TEST_F(SafeRun, ASucceedingTaskGivesItsValue)
{
    EXPECT_EQ(runTask(guards.safeRun([] { return answer(); }, recorded())), 42);
    // A task without a value still has to report success. This run gets no recording options,
    // which is why calls below holds a single start and end.
    EXPECT_TRUE(runTask(guards.safeRun([]() -> QCoro::Task<void> { co_return; })));
    EXPECT_EQ(calls, (QStringList{"start", "end"}));
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(SafeRun, AFailureWithoutTitleIsLoggedAsNullAndShownAsANotice)
{
    const std::optional<int> value = runTask(guards.safeRun([] { return failing(QStringLiteral("boom")); }, recorded()));
    EXPECT_FALSE(value);
    ASSERT_EQ(logged.size(), 1);
    // Without a title the log line says null in its place. Just the beginning is compared, since
    // more text follows the comma.
    EXPECT_TRUE(logged[0].startsWith("[APP] null ===> boom, ")) << logged[0].toStdString();
    EXPECT_EQ(host.notices, QStringList{"boom"});
    EXPECT_EQ(calls, (QStringList{"start", "end"}));
}

TEST_F(SafeRun, AFailureOutOfSilenceShowsADialogThatIsNotWaitedFor)
{
    const std::optional<int> value =
        runTask(guards.safeRun([] { return failing(QStringLiteral("disk full")); }, recorded(false)));
    EXPECT_FALSE(value);
    ASSERT_EQ(host.dialogs.size(), 1);
    // The failing task has already given back its empty value here, so the open dialog cannot be
    // what the caller waited for.
    EXPECT_EQ(host.openCount(), 1) << "still open while safeRun has returned";
    // The title used when the options carry none; the second run below passes Backup and gets that
    // instead.
    EXPECT_EQ(host.dialogs[0].title, "tip");
    EXPECT_EQ(host.dialogs[0].message, "disk full");
    EXPECT_EQ(test::ScriptedDialogHost::labels(host.dialogs[0]), (QStringList{"Cancel", "Confirm"}));
    // Closes the first dialog before the second failure opens another.
    host.press(QStringLiteral("Confirm"));

    runTask(guards.safeRun([] { return failing(QStringLiteral("x")); }, recorded(false, QStringLiteral("Backup"))));
    EXPECT_EQ(host.dialogs.last().title, "Backup");
    EXPECT_TRUE(logged.last().startsWith("[APP] Backup ===> x, "));
    host.dismiss();
}

TEST_F(SafeRun, AThrowingOnStartIsReportedAndOnEndRunsOnce)
{
    SafeRunOptions options = recorded();
    // Records the call before throwing, so the list shows that onStart was entered. The task
    // itself must then be skipped, yet onEnd still follows, once.
    options.onStart = [this] {
        calls.append(QStringLiteral("start"));
        throw Failure(QStringLiteral("cannot start"));
    };
    bool ran = false;
    const std::optional<int> value = runTask(guards.safeRun(
        [&ran]() -> QCoro::Task<int> {
            ran = true;
            co_return 1;
        },
        options));
    EXPECT_FALSE(value);
    EXPECT_FALSE(ran);
    EXPECT_EQ(calls, (QStringList{"start", "end"}));
    EXPECT_EQ(host.notices, QStringList{"cannot start"});
}

TEST_F(SafeRun, AFailureThatCannotBeShownReachesTheCallerAfterOnEnd)
{
    // With silence off the report needs a dialog, and without a window that throws. The caller
    // then sees NoDialogContextError in place of the original failure.
    host.context = false;
    EXPECT_THROW(runTask(guards.safeRun([] { return failing(QStringLiteral("boom")); }, recorded(false))),
                 NoDialogContextError);
    EXPECT_EQ(calls, (QStringList{"start", "end"}));
    EXPECT_EQ(logged.size(), 1) << "logged before the report failed";

    // A short message without a window is dropped, not a failure.
    calls.clear();
    EXPECT_FALSE(runTask(guards.safeRun([] { return failing(QStringLiteral("quiet")); }, recorded())));
    EXPECT_EQ(calls, (QStringList{"start", "end"}));
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(SafeRun, ErrorTextsCarryNoSecretsOfTheirUrls)
{
    // The address is cut down to scheme and host: user, password, path, query and fragment all go,
    // and the words around it stay. No options are passed, so this also shows that a notice is the
    // default report.
    runTask(guards.safeRun(
        [] { return failing(QStringLiteral("GET https://me:pw@sub.example/api/sub?token=abc#x failed")); }));
    EXPECT_EQ(host.notices, QStringList{"GET https://sub.example failed"});
    ASSERT_EQ(logged.size(), 1);
    EXPECT_FALSE(logged[0].contains("token")) << logged[0].toStdString();
    EXPECT_FALSE(logged[0].contains("/api/sub")) << "a path may hold a token too";
    EXPECT_FALSE(logged[0].contains("pw@"));
}

// Guards that read the state container: made by init on a temporary home.
class LoadingRun : public SafeRun {
protected:
    test::TempHome home;
    test::FakeScheduler clock;
    test::FixedAppearance appearance;
    ServiceOverride<SystemAppearance> useAppearance{appearance};
    // Declared last, so it is destroyed first, while the clock it was built with, the appearance
    // override and the temporary home still exist.
    std::optional<test::AppRun> run;

    // The base set-up comes first so that the language is reset and warnings are collected before
    // init runs.
    void SetUp() override
    {
        SafeRun::SetUp();
        run.emplace(clock);
        runTask(run->startup.init(12));
    }
    StateContainer &container() { return run->startup.container(); }
};

TEST_F(LoadingRun, HoldsTheFlagAtLeastASecond)
{
    const Provider<bool> &flag = loadingProvider(container(), LoadingTag::backup_restore).provider();
    bool seenUp = false;
    const std::optional<int> value = runTask(guards.loadingRun(
        container(),
        [&]() -> QCoro::Task<int> {
            // Read from inside the task, since a look from outside could not tell whether the flag
            // was raised before the work began.
            seenUp = container().read(flag);
            co_return 7;
        },
        LoadingTag::backup_restore));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(seenUp);
    // The task took no time on the fake clock, so the flag stays up for the rest of its second:
    // still true at 999 ms, down at 1000 ms.
    EXPECT_TRUE(container().read(flag));
    clock.advance(999ms);
    EXPECT_TRUE(container().read(flag));
    clock.advance(1ms);
    EXPECT_FALSE(container().read(flag));

    // Answers the dialog that the failure opens. Unlike safeRun with its defaults, loadingRun
    // reports through a dialog here, under the title it was given.
    host.script = {QStringLiteral("Confirm")};
    EXPECT_FALSE(runTask(guards.loadingRun(container(), [] { return failing(QStringLiteral("restore failed")); },
                                         LoadingTag::backup_restore, QStringLiteral("Restore"))));
    ASSERT_EQ(host.dialogs.size(), 1);
    EXPECT_EQ(host.dialogs[0].title, "Restore");
    // A failed task must bring the flag down as well, or the page would look busy for good.
    clock.advance(1s);
    EXPECT_FALSE(container().read(flag));
}
