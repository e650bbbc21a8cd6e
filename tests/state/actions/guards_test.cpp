#include "actions/global_state.h"

#include "common/app_info.h"
#include "common/common_print.h"
#include "l10n/app_localizations.h"
#include "models/enums.h"
#include "net/endpoints.h"
#include "platform/url_opener.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "support/app_run.h"
#include "support/recording_opener.h"
#include "support/run_task.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_home.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;
using test::RecordingOpener;
using test::runTask;

namespace {

struct Failure : Error {
    using Error::Error;
};

QCoro::Task<int> failing(QString text)
{
    throw Failure(std::move(text));
    co_return 0;
}

QCoro::Task<int> answer()
{
    co_return 42;
}

// A global state with a scripted window; log lines and calls collected.
class Guards : public ::testing::Test {
protected:
    GlobalState state;
    test::ScriptedDialogHost host;
    ServiceOverride<DialogHost> useHost{host};
    QStringList logged;
    QStringList calls;

    void SetUp() override
    {
        AppLocalizations::resetForTesting();
        commonPrint().attach([this](LogLevel level, const QString &line, const QDateTime &) {
            if (level == LogLevel::warning)
                logged.append(line);
        });
    }
    void TearDown() override { commonPrint().detach(); }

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

TEST_F(Guards, ASucceedingTaskGivesItsValue)
{
    EXPECT_EQ(runTask(state.safeRun([] { return answer(); }, recorded())), 42);
    EXPECT_TRUE(runTask(state.safeRun([]() -> QCoro::Task<void> { co_return; })));
    EXPECT_EQ(calls, (QStringList{"start", "end"}));
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(Guards, AFailureWithoutTitleIsLoggedAsNullAndShownAsANotice)
{
    const std::optional<int> value = runTask(state.safeRun([] { return failing(QStringLiteral("boom")); }, recorded()));
    EXPECT_FALSE(value);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("[APP] null ===> boom, ")) << logged[0].toStdString();
    EXPECT_EQ(host.notices, QStringList{"boom"});
    EXPECT_EQ(calls, (QStringList{"start", "end"}));
}

TEST_F(Guards, AFailureOutOfSilenceShowsADialogThatIsNotWaitedFor)
{
    const std::optional<int> value =
        runTask(state.safeRun([] { return failing(QStringLiteral("disk full")); }, recorded(false)));
    EXPECT_FALSE(value);
    ASSERT_EQ(host.dialogs.size(), 1);
    EXPECT_EQ(host.openCount(), 1) << "still open while safeRun has returned";
    EXPECT_EQ(host.dialogs[0].title, "tip");
    EXPECT_EQ(host.dialogs[0].message, "disk full");
    EXPECT_EQ(test::ScriptedDialogHost::labels(host.dialogs[0]), (QStringList{"Cancel", "Confirm"}));
    host.press(QStringLiteral("Confirm"));

    runTask(state.safeRun([] { return failing(QStringLiteral("x")); }, recorded(false, QStringLiteral("Backup"))));
    EXPECT_EQ(host.dialogs.last().title, "Backup");
    EXPECT_TRUE(logged.last().startsWith("[APP] Backup ===> x, "));
    host.dismiss();
}

TEST_F(Guards, AThrowingOnStartIsReportedAndOnEndRunsOnce)
{
    SafeRunOptions options = recorded();
    options.onStart = [this] {
        calls.append(QStringLiteral("start"));
        throw Failure(QStringLiteral("cannot start"));
    };
    bool ran = false;
    const std::optional<int> value = runTask(state.safeRun(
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

TEST_F(Guards, AFailureThatCannotBeShownReachesTheCallerAfterOnEnd)
{
    host.context = false;
    EXPECT_THROW(runTask(state.safeRun([] { return failing(QStringLiteral("boom")); }, recorded(false))),
                 NoDialogContextError);
    EXPECT_EQ(calls, (QStringList{"start", "end"}));
    EXPECT_EQ(logged.size(), 1) << "logged before the report failed";

    // A short message without a window is dropped, not a failure.
    calls.clear();
    EXPECT_FALSE(runTask(state.safeRun([] { return failing(QStringLiteral("quiet")); }, recorded())));
    EXPECT_EQ(calls, (QStringList{"start", "end"}));
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(Guards, ErrorTextsCarryNoSecretsOfTheirUrls)
{
    runTask(state.safeRun(
        [] { return failing(QStringLiteral("GET https://me:pw@sub.example/api/sub?token=abc#x failed")); }));
    EXPECT_EQ(host.notices, QStringList{"GET https://sub.example failed"});
    ASSERT_EQ(logged.size(), 1);
    EXPECT_FALSE(logged[0].contains("token")) << logged[0].toStdString();
    EXPECT_FALSE(logged[0].contains("/api/sub")) << "a path may hold a token too";
    EXPECT_FALSE(logged[0].contains("pw@"));
}

TEST_F(Guards, MessagesAndNotices)
{
    MessageOptions options;
    options.cancelable = false;
    options.title = QStringLiteral("Heads up");
    options.confirmText = QStringLiteral("OK");
    host.script = {std::nullopt, QStringLiteral("Cancel"), QStringLiteral("Confirm")};
    EXPECT_EQ(runTask(state.showMessage(QStringLiteral("a"), options)), std::nullopt);
    EXPECT_EQ(test::ScriptedDialogHost::labels(host.dialogs[0]), QStringList{"OK"});
    EXPECT_EQ(host.dialogs[0].title, "Heads up");
    EXPECT_EQ(runTask(state.showMessage(QStringLiteral("b"))), false);
    EXPECT_EQ(runTask(state.showMessage(QStringLiteral("c"))), true);
    EXPECT_TRUE(host.dialogs[2].dismissible);

    state.showNotifier(QString());
    state.showNotifier(QStringLiteral("saved"));
    host.context = false;
    state.showNotifier(QStringLiteral("nobody sees this"));
    EXPECT_EQ(host.notices, QStringList{"saved"});
    EXPECT_THROW(runTask(state.showMessage(QStringLiteral("d"))), NoDialogContextError);
}

TEST_F(Guards, OpenUrlAsksBeforeOpeningTheWebSite)
{
    RecordingOpener opener;
    ServiceOverride<UrlOpener> useOpener{opener};
    host.script = {QStringLiteral("Cancel"), QStringLiteral("Go")};
    runTask(state.openUrl());
    EXPECT_TRUE(opener.opened.isEmpty());
    runTask(state.openUrl());
    ASSERT_EQ(host.dialogs.size(), 2);
    EXPECT_EQ(host.dialogs[1].title, "External link");
    EXPECT_EQ(host.dialogs[1].message, endpoints().website);
    EXPECT_EQ(test::ScriptedDialogHost::labels(host.dialogs[1]), (QStringList{"Cancel", "Go"}));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(endpoints().website)});
}

// Guards that read the state container: made by init on a temporary home.
class ContainerGuards : public Guards {
protected:
    test::TempHome home;
    test::FakeScheduler clock;
    test::FixedAppearance appearance;
    ServiceOverride<SystemAppearance> useAppearance{appearance};
    std::optional<test::AppRun> run;

    void SetUp() override
    {
        Guards::SetUp();
        run.emplace(clock);
        runTask(run->state.init(12));
    }
    StateContainer &container() { return run->state.container(); }
};

TEST_F(ContainerGuards, UserAgentIsTheTrimmedGlobalUaElseThePackages)
{
    struct Case {
        std::optional<QString> globalUa;
        QString expected;
    };
    const QString package = packageUa();
    EXPECT_EQ(package, "MARIGOLD/v" + appVersion() + " vozid-verge Platform/macos");
    for (const Case &c : {Case{std::nullopt, package}, Case{QStringLiteral("   "), package},
                          Case{QStringLiteral("  curl/8 "), QStringLiteral("curl/8")}}) {
        container().update(patchVozidConfigProvider, [&](PatchVozidConfig patch) {
            patch.globalUa = c.globalUa;
            return patch;
        });
        EXPECT_EQ(run->state.ua(), c.expected);
    }
}

TEST_F(ContainerGuards, LoadingRunHoldsTheFlagAtLeastASecond)
{
    const Provider<bool> &flag = loadingProvider(container(), LoadingTag::backup_restore).provider();
    bool seenUp = false;
    const std::optional<int> value = runTask(run->state.loadingRun(
        [&]() -> QCoro::Task<int> {
            seenUp = container().read(flag);
            co_return 7;
        },
        LoadingTag::backup_restore));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(seenUp);
    EXPECT_TRUE(container().read(flag));
    clock.advance(999ms);
    EXPECT_TRUE(container().read(flag));
    clock.advance(1ms);
    EXPECT_FALSE(container().read(flag));

    host.script = {QStringLiteral("Confirm")};
    EXPECT_FALSE(runTask(run->state.loadingRun([] { return failing(QStringLiteral("restore failed")); },
                                               LoadingTag::backup_restore, QStringLiteral("Restore"))));
    ASSERT_EQ(host.dialogs.size(), 1);
    EXPECT_EQ(host.dialogs[0].title, "Restore");
    clock.advance(1s);
    EXPECT_FALSE(container().read(flag));
}
