/*
 * Runs the start-up sequence against a temporary home, with recording hooks and a dialog host that
 * presses scripted buttons. The fixture's start() builds a new run on the same home and
 * initialises it. Its attach() then carries out the remaining steps, moving a fake clock so that
 * the core can connect. Hook calls, begun steps and exits collect in fixture fields that outlive a
 * run, so a test can restart and look at the totals. Results are checked both in the state
 * container and in the settings file on disk.
 */
#include "actions/startup_sequence.h"

#include "actions/core_action.h"
#include "actions/store_action.h"
#include "common/common_print.h"
#include "common/file_ext.h"
#include "core/state_error.h"
#include "l10n/app_localizations.h"
#include "models/enums.h"
#include "providers/database_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "support/app_run.h"
#include "support/run_task.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;

namespace {

// A missing file and an unreadable one both give an empty string, which storedDisclaimer() takes
// as nothing stored.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The folder must exist already, as QFile does not create it. A failed ASSERT here leaves only
// this helper, not the test that called it.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What the stored settings say about the disclaimer; none when nothing is stored.
std::optional<bool> storedDisclaimer()
{
    const QString text = readText(appPath().sharedPreferencesPath());
    if (text.isEmpty())
        return std::nullopt;
    // With exceptions turned off, broken text such as "{not json" gives a discarded value, which
    // is not an object and so ends as none.
    const Json store = Json::parse(text.toStdString(), nullptr, false);
    if (!store.is_object() || !store.contains("config"))
        return std::nullopt;
    // The config is JSON held as a string inside the outer JSON, so it has to be parsed a second
    // time.
    const Json config = Json::parse(store["config"].get<std::string>());
    return config["appSettingProps"].value("disclaimerAccepted", false);
}

using Step = std::function<QCoro::Task<void>()>;

// Steps a test takes over; the others are recorded.
struct TestSteps {
    // An empty step falls back to recording its name. A step that a test supplies is missing from
    // the calls unless it appends itself.
    Step updateTray;
    Step restoreSession;
    Step initStatus;
};

// The start-up's hooks, recording their calls, the steps begun and the exits.
class RecordedHooks final : public StartupHooks {
public:
    // The lists and the counter are held by reference, so the fixture must outlive the hooks; they
    // go with the run in TearDown().
    RecordedHooks(TestSteps own, QStringList &calls, QList<StartupStep> &steps, int &exits)
        : _own(std::move(own)), _calls(calls), _steps(steps), _exits(exits)
    {
    }

    QCoro::Task<void> initWindow(int osMajorVersion, WindowProps) override
    {
        return _record(QStringLiteral("initWindow %1").arg(osMajorVersion));
    }
    QCoro::Task<void> updateTray() override
    {
        return _own.updateTray ? _own.updateTray() : _record(QStringLiteral("tray"));
    }
    QCoro::Task<void> restoreSession() override
    {
        return _own.restoreSession ? _own.restoreSession() : _record(QStringLiteral("restoreSession"));
    }
    QCoro::Task<void> autoCheckUpdate() override { return _record(QStringLiteral("autoCheckUpdate")); }
    QCoro::Task<void> updateAutoLaunch() override { return _record(QStringLiteral("autoLaunch")); }
    QCoro::Task<void> setWindowVisible(bool visible) override
    {
        return _record(visible ? QStringLiteral("show") : QStringLiteral("hide"));
    }
    QCoro::Task<void> initStatus() override
    {
        return _own.initStatus ? _own.initStatus() : _record(QStringLiteral("initStatus"));
    }
    QCoro::Task<void> checkPermissions() override { return _record(QStringLiteral("permissions")); }
    QCoro::Task<void> handleExit() override
    {
        // The exit is only counted and the process lives on, so a test can check what the sequence
        // did after asking for it.
        ++_exits;
        co_return;
    }
    // Steps are noted when they begin, not when they end, so the last entry names the step at
    // which a start stopped.
    void stepStarted(StartupStep step) override { _steps.append(step); }

private:
    // The name is taken by value so that the coroutine frame owns it. The body runs as soon as it
    // is called, which puts the calls in their true order.
    QCoro::Task<void> _record(QString name)
    {
        _calls.append(name);
        co_return;
    }

    // Keeps the test's closures alive. A suspended coroutine lambda still reads its captures
    // through its closure, so that must outlast the task.
    TestSteps _own;
    QStringList &_calls;
    QList<StartupStep> &_steps;
    int &_exits;
};

// A temporary home, the desktop's look, a scripted window, the start-up hooks
// recorded, and the log lines collected.
class Startup : public ::testing::Test {
protected:
    test::TempHome home;
    test::FakeScheduler clock;
    test::FixedAppearance appearance;
    // Declared after the appearance it refers to, because members are destroyed in reverse order
    // and the override has to go first. The same holds for the dialog host below.
    ServiceOverride<SystemAppearance> useAppearance{appearance};
    test::ScriptedDialogHost host;
    ServiceOverride<DialogHost> useHost{host};
    TandemLib lib;
    // Optional, so that one test can end a run and begin another on the same home.
    std::optional<test::AppRun> run;
    std::optional<test::AppCore> core;
    QStringList calls;
    QList<StartupStep> steps;
    QStringList logged;
    int exits = 0;

    void SetUp() override
    {
        // The texts are shared by the whole process. Resetting them before and after each test
        // keeps a loaded locale, such as zh_CN, out of the next one.
        AppLocalizations::resetForTesting();
        runTask(lib.init());
        commonPrint().attach([this](LogLevel, const QString &line, const QDateTime &) { logged.append(line); });
    }
    void TearDown() override
    {
        // The run goes before the core, and the log callback last, since it captures this fixture
        // and must not outlive it.
        run.reset();
        core.reset();
        commonPrint().detach();
        AppLocalizations::resetForTesting();
    }

    StartupSequence &state() { return run->startup; }
    // The reference belongs to the current run, so don't keep it across start().
    StateContainer &container() { return run->startup.container(); }

    // A fresh start on the same home, its hooks recording their calls.
    void start(TestSteps own = {})
    {
        run.reset();
        run.emplace(clock);
        // The hooks go in before init(), which already calls initWindow. The recorded lists are
        // not cleared here: a test with several starts sees the sum unless it clears them itself.
        state().setHooks(std::make_unique<RecordedHooks>(std::move(own), calls, steps, exits));
        runTask(state().init(12));
    }

    // Runs the start-up after the first frame with the stand-in core, moving
    // the clock past the core's minimum connect time.
    void attach()
    {
        if (!core)
            core.emplace(lib);
        QCoro::Task<void> attaching = state().attach();
        // Either condition ends the wait. A start that stops at the damaged preferences or the
        // disclaimer never reaches connectCore, and then only the finished task can end it.
        waitUntil([&] {
            return attaching.isReady() || steps.contains(StartupStep::connectCore);
        });
        clock.advance(CoreAction::kMinConnectTime);
        runTask(std::move(attaching));
    }

    // Moves the clock past the save pause and waits for the write.
    void saveSettings()
    {
        clock.advance(StoreAction::kSaveDelay);
        // Both none and a stored false keep this waiting, so call it only once the disclaimer is
        // accepted and config saves are being watched.
        waitUntil([] { return storedDisclaimer() == true; });
    }
};

// The full order of a successful start. It is compared as a whole, so an added, dropped or moved
// step has to be changed here too.
const QList<StartupStep> kAllSteps = {
    StartupStep::errorHook,        StartupStep::tray,        StartupStep::restoreSession,
    StartupStep::autoCheckUpdate,  StartupStep::autoLaunch,  StartupStep::windowVisibility,
    StartupStep::failedPreference, StartupStep::disclaimer,  StartupStep::connectCore,
    StartupStep::initCore,         StartupStep::initStatus,  StartupStep::init,
    StartupStep::permissions,
};

} // namespace

// Two starts share one home: the first asks and stores the answer, the second has to find it
// there.
TEST_F(Startup, AFreshInstallAsksTheDisclaimerOnceAndAgreeingIsKept)
{
    start();
    // False is not the same as none here: it shows that init() has already written a settings file
    // with the flag unset.
    EXPECT_EQ(storedDisclaimer(), false) << "a fresh install saves the default settings";
    EXPECT_TRUE(container().read(profilesProvider).isEmpty());
    auto saves = watchConfigSaves(container());

    host.script = {QStringLiteral("Agree")};
    attach();
    ASSERT_EQ(host.dialogs.size(), 1);
    const DialogRequest &disclaimer = host.dialogs[0];
    EXPECT_EQ(disclaimer.title, "Disclaimer");
    EXPECT_EQ(disclaimer.message, AppLocalizations::current().disclaimerDesc());
    EXPECT_EQ(test::ScriptedDialogHost::labels(disclaimer), (QStringList{"Exit", "Agree"}));
    EXPECT_FALSE(disclaimer.dismissible);
    EXPECT_TRUE(state().isAttached());
    EXPECT_TRUE(container().read(initProvider));
    EXPECT_EQ(container().read(coreStatusProvider), CoreStatus::connected);
    EXPECT_TRUE(container().read(appSettingProvider).disclaimerAccepted);
    saveSettings();
    EXPECT_EQ(storedDisclaimer(), true);
    // This subscription watches the first run's container, so it ends before start() replaces that
    // run.
    saves.cancel();

    // Dropping the core makes the next attach() build a new one, as a new process would.
    core.reset();
    start();
    attach();
    // The dialog list is not cleared between the starts, so one is the total for both.
    EXPECT_EQ(host.dialogs.size(), 1) << "nothing asked on the next start";
    EXPECT_TRUE(state().isAttached());
    EXPECT_EQ(exits, 0);
}

TEST_F(Startup, ExitOnTheDisclaimerEndsTheStartAndKeepsNothingOfIt)
{
    start();
    auto saves = watchConfigSaves(container());
    host.script = {QStringLiteral("Exit")};
    attach();
    EXPECT_EQ(exits, 1);
    // connectCore comes straight after the disclaimer in kAllSteps, so this being the last step
    // shows that it never began.
    EXPECT_EQ(steps.last(), StartupStep::disclaimer) << "the core is not started";
    EXPECT_FALSE(state().isAttached());
    EXPECT_FALSE(container().read(initProvider));
    EXPECT_FALSE(container().read(appSettingProvider).disclaimerAccepted);
    // Gives a delayed save time to run; the file must still hold the default false.
    clock.advance(1s);
    EXPECT_EQ(storedDisclaimer(), false);
}

TEST_F(Startup, DamagedPreferencesAskToClearTheCacheAndExitEitherWay)
{
    struct Case {
        std::optional<QString> press;
        bool deleted;
    };
    // A missing press means the dialog was dismissed, which has to count as Cancel and keep the
    // file.
    for (const Case &c : {Case{QStringLiteral("Confirm"), true}, Case{QStringLiteral("Cancel"), false},
                          Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.press.value_or(QStringLiteral("dismissed")).toStdString());
        const QString file = appPath().sharedPreferencesPath();
        // The previous run ends before the damaged file is written, so it cannot write over it.
        run.reset();
        QDir().mkpath(appPath().homeDirPath());
        writeText(file, "{not json");
        // The recorded state adds up over starts, so each pass clears it; otherwise the checks for
        // one dialog and one exit would fail from the second pass on.
        exits = 0;
        steps.clear();
        host.dialogs.clear();
        host.script = {c.press};
        start();
        attach();
        ASSERT_EQ(host.dialogs.size(), 1);
        EXPECT_EQ(host.dialogs[0].title, "tip");
        EXPECT_EQ(host.dialogs[0].message, "The cache is corrupt. Do you want to clear it?");
        EXPECT_EQ(test::ScriptedDialogHost::labels(host.dialogs[0]), (QStringList{"Cancel", "Confirm"}));
        EXPECT_EQ(QFile::exists(file), !c.deleted);
        if (!c.deleted) {
            // Keeping the file means keeping its exact text: neither init() nor the exit may
            // replace it with defaults.
            EXPECT_EQ(readText(file), "{not json");
        }
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(steps.last(), StartupStep::failedPreference);
        EXPECT_FALSE(state().isAttached());
    }
}

TEST_F(Startup, InitRunsOnce)
{
    start();
    StateContainer *first = &container();
    EXPECT_FALSE(state().isPreRelease());
    // The refused call must have no side effects: the container stays the same object and
    // initWindow is recorded once.
    EXPECT_THROW(runTask(state().init(12)), StateError);
    EXPECT_EQ(&container(), first);
    EXPECT_EQ(calls, QStringList{"initWindow 12"});
    EXPECT_EQ(container().read(versionProvider), 12);
}

TEST_F(Startup, StepsRunInOrderAndTheAwaitedOnesHoldTheNext)
{
    // These two completers hold their steps open, so the test can look at the sequence while it
    // waits.
    Completer<void> session;
    Completer<void> initStatus;
    TestSteps hooks;
    hooks.restoreSession = [&]() -> QCoro::Task<void> {
        calls.append(QStringLiteral("restoreSession"));
        co_await session;
    };
    hooks.initStatus = [&]() -> QCoro::Task<void> {
        calls.append(QStringLiteral("initStatus"));
        co_await initStatus;
    };
    // A step that is not awaited fails: it is logged and shown, and the start goes on.
    hooks.updateTray = []() -> QCoro::Task<void> {
        throw StateError("no tray here");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being stored in the task.
        co_return;
    };
    start(hooks);
    // Accepted beforehand, so that no dialog is needed on the way to the core.
    container().update(appSettingProvider, [](AppSettingProps p) {
        p.disclaimerAccepted = true;
        return p;
    });
    if (!core)
        core.emplace(lib);

    // Called directly, not through the fixture, because the test has to stop halfway. The task
    // runs at once up to its first real wait, the session restore, with the tray step already
    // failed.
    QCoro::Task<void> attaching = state().attach();
    EXPECT_EQ(steps.last(), StartupStep::restoreSession);
    EXPECT_FALSE(calls.contains("autoCheckUpdate")) << "the session restore is awaited";
    session.complete();
    ASSERT_TRUE(waitUntil([&] { return steps.contains(StartupStep::connectCore); }));
    clock.advance(CoreAction::kMinConnectTime);
    ASSERT_TRUE(waitUntil([&] { return calls.contains("initStatus"); }));
    EXPECT_FALSE(container().read(initProvider)) << "Init waits for the start-up decision";
    EXPECT_FALSE(calls.contains("permissions"));
    initStatus.complete();
    runTask(std::move(attaching));

    EXPECT_EQ(steps, kAllSteps);
    // The tray is missing from the calls because its replacement throws without recording, though
    // its step is in the list above.
    EXPECT_EQ(calls, (QStringList{"initWindow 12", "restoreSession", "autoCheckUpdate", "autoLaunch", "show",
                                  "initStatus", "permissions"}));
    EXPECT_TRUE(container().read(initProvider));
    EXPECT_TRUE(state().isAttached());
    EXPECT_EQ(host.notices, QStringList{"no tray here"});
    EXPECT_TRUE(logged.contains("[APP] updateTray ===> no tray here, marigold::StateError"));

    // A second attach does nothing.
    steps.clear();
    runTask(state().attach());
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(Startup, AFailingAwaitedStepEndsTheStartForTheCaller)
{
    TestSteps hooks;
    hooks.restoreSession = []() -> QCoro::Task<void> {
        throw StateError("session store unreadable");
        co_return;
    };
    start(hooks);
    // Unlike the tray failure, this one leaves attach() itself, and no later step begins.
    EXPECT_THROW(runTask(state().attach()), StateError);
    EXPECT_EQ(steps.last(), StartupStep::restoreSession);
    EXPECT_FALSE(state().isAttached());
    EXPECT_FALSE(container().read(initProvider));
}

TEST_F(Startup, SilentLaunchKeepsTheWindowHidden)
{
    start();
    container().update(appSettingProvider, [](AppSettingProps p) {
        p.silentLaunch = true;
        // Without this the disclaimer would be asked and the start could stop there.
        p.disclaimerAccepted = true;
        return p;
    });
    attach();
    EXPECT_TRUE(calls.contains("hide"));
    EXPECT_FALSE(calls.contains("show"));
}

TEST_F(Startup, TheStoredLocaleIsLoaded)
{
    QDir().mkpath(appPath().homeDirPath());
    Json config = Config{}.toJson();
    config["appSettingProps"]["locale"] = "zh_CN";
    // The config is dumped to a string first, the same nested form that storedDisclaimer() reads.
    Json store = {{"config", config.dump()}, {"version", 1}};
    writeText(appPath().sharedPreferencesPath(), QByteArray::fromStdString(store.dump()));
    start();
    EXPECT_EQ(container().read(appSettingProvider).locale, QStringLiteral("zh_CN"));
    // Checked without attach(), so the locale must be in place once init() is done.
    EXPECT_EQ(AppLocalizations::current().tip(), QStringLiteral("提示"));
    EXPECT_EQ(AppLocalizations::current().cacheCorrupt(), QStringLiteral("缓存已损坏，是否清除？"));
}

TEST_F(Startup, LogLinesEnterTheLogListOnlyOnceAttached)
{
    start();
    container().update(appSettingProvider, [](AppSettingProps p) {
        p.disclaimerAccepted = true;
        return p;
    });
    commonPrint().log(QStringLiteral("before attach"));
    attach();
    commonPrint().log(QStringLiteral("after attach"), LogLevel::warning);
    QStringList lines;
    for (const Log &line : container().read(logsProvider).list())
        lines.append(line.payload);
    EXPECT_FALSE(lines.contains("[APP] before attach"));
    // Stops the test when the line is missing, as last() below must not be called on an empty
    // list.
    ASSERT_TRUE(lines.contains("[APP] after attach"));
    EXPECT_EQ(container().read(logsProvider).list().last().logLevel, LogLevel::warning);
}
