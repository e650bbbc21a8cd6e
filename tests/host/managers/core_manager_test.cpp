/*
 * Runs CoreManager against a real core process and checks how it reacts to edited profile files,
 * changed settings, log lines and a core that dies. Managed connects the core, puts the manager on
 * top and offers helpers that pair a change with the wait it needs. The usual order is to note a
 * counter, make the change, wait for the file event where there is one, advance the test clock and
 * wait for finishedRuns to grow. Counters are noted first because a run may end before the test
 * looks again. Tests that turn the test clock off wait in real time instead.
 */
#include "support/setup_harness.h"

#include "actions/core_action.h"
#include "actions/setup_action.h"
#include "core/core_event_manager.h"
#include "core/core_handler_interface.h"
#include "common/app_path.h"
#include "managers/core_manager.h"
#include "platform/system.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "support/fake_tools.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace std::chrono_literals;

namespace marigold {
namespace {

using test::acceptsConnections;
using test::CountingScheduler;
using test::FakeTools;
using test::runTask;
using test::SetupHarness;
using test::waitUntil;

// A second profile in the same folder as the harness's own, used both as a bystander and as the
// target of a switch.
constexpr qint64 kOtherProfile = 7002;

// A connected core with the proxy started, and the manager on top. The 300 ms
// re-apply timers are counted, so a test knows when a file event arrived.
struct Managed : SetupHarness {
    explicit Managed(Options options = {}) : SetupHarness(options)
    {
        // The counting scheduler has to be in place before the manager arms its first timer, or
        // that timer would be missing from the count. Its time is the fixed start plus the test
        // clock, so both move together.
        if (options.testClock)
            container.setTime(counting, [this] { return kStartMs + clock.now().count(); });
        connectCore();
        manager = std::make_unique<CoreManager>(container, *controller, events);
        // The lambda reads the member on each call, so a test can change foreground after the
        // manager is built.
        manager->setForeground([this] { return foreground; });
        // The manager's deferred first apply runs now, before the start, where
        // it finds the application not yet initialised. Left queued, it would
        // run beside the start and end inside a test's own wait.
        QCoreApplication::sendPostedEvents(manager.get(), QEvent::MetaCall);
    }
    // The manager refers to the container, the controller, the events and the foreground member,
    // so it goes before them.
    ~Managed() { manager.reset(); }

    void start()
    {
        container.set(initProvider, true);
        runTask(setup().updateStatus(true));
        // Lines from the start are dropped so that later checks see just what the test itself
        // caused.
        logLines.clear();
    }

    // Waits until the file watch has armed its re-apply once more than before.
    bool rearmed(int before) { return waitUntil([&] { return counting.armed > before; }); }
    // Lets the quiet time run out and waits for the re-apply to end.
    void reapply(std::chrono::milliseconds rest)
    {
        const int finished = guarded.finishedRuns;
        clock.advance(rest);
        ASSERT_TRUE(waitUntil([&] { return guarded.finishedRuns > finished; }));
    }

    void replaceByRename(qint64 id, const QByteArray &text)
    {
        const QString target = appPath().getProfilePath(id);
        // The temporary file lies in the profile's own folder, as rename works only within one
        // file system.
        const QString temporary = QFileInfo(target).absolutePath() + QStringLiteral("/.next.yaml");
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // The POSIX call replaces an existing target, which QFile::rename refuses to do. The path
        // then leads to a different file, so a watch tied to the old one alone would miss the
        // change.
        ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()), 0);
    }

    // The second argument picks out the timers that count: those armed for the quiet time raise
    // armed.
    CountingScheduler counting{clock, CoreManager::kProfileQuiet};
    bool foreground = true;
    std::unique_ptr<CoreManager> manager;
};

TEST(CoreManager, SavesWithinTheQuietTimeReapplyOnceAndARenameOverTheFileCounts)
{
    Managed h;
    h.start();

    int armed = h.counting.armed;
    h.writeProfile(SetupHarness::kProfileId, SetupHarness::profileText(QStringLiteral("second")));
    ASSERT_TRUE(h.rearmed(armed));
    h.clock.advance(200ms);
    armed = h.counting.armed;
    h.replaceByRename(SetupHarness::kProfileId, SetupHarness::profileText(QStringLiteral("third")));
    ASSERT_TRUE(h.rearmed(armed));
    h.clock.advance(200ms);
    armed = h.counting.armed;
    h.writeProfile(SetupHarness::kProfileId, SetupHarness::profileText(QStringLiteral("fourth")));
    ASSERT_TRUE(h.rearmed(armed));
    // Each event restarts the 300 ms. The changes come at 0, 200 and 400 ms, so nothing has run at
    // 699 ms, and the single re-apply at 700 ms reads the file as it is then, with the fourth
    // text.
    h.clock.advance(299ms);
    EXPECT_EQ(h.setupLines(SetupHarness::kProfileId), 0);
    h.reapply(1ms);
    EXPECT_TRUE(h.configFile().contains("fourth"));
    EXPECT_EQ(h.setupLines(SetupHarness::kProfileId), 1);

    // A rename alone is a change too.
    armed = h.counting.armed;
    h.replaceByRename(SetupHarness::kProfileId, SetupHarness::profileText(QStringLiteral("fifth")));
    ASSERT_TRUE(h.rearmed(armed));
    h.reapply(CoreManager::kProfileQuiet);
    EXPECT_TRUE(h.configFile().contains("fifth"));
    EXPECT_EQ(h.setupLines(SetupHarness::kProfileId), 2);
    EXPECT_TRUE(h.dialogs.notices.isEmpty()) << h.dialogs.notices.join(u'|').toStdString();

    // Other files in the folder are none of its business.
    armed = h.counting.armed;
    QFile other(QFileInfo(appPath().getProfilePath(kOtherProfile)).absoluteFilePath());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("rules: []\n");
    other.close();
    // A condition that stays false makes this a plain wait of 200 ms in real time, long enough for
    // a file event to come in if the watch reacted to the other file.
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(h.counting.armed, armed);
}

TEST(CoreManager, ASwitchWithinTheQuietTimeDropsTheWatchReapply)
{
    Managed h;
    h.start();
    // The target profile is written before the counter is noted, so that the wait below is for the
    // event of the profile in use.
    h.writeProfile(kOtherProfile, SetupHarness::profileText(QStringLiteral("other")));
    const int armed = h.counting.armed;
    h.writeProfile(SetupHarness::kProfileId, SetupHarness::profileText(QStringLiteral("second")));
    ASSERT_TRUE(h.rearmed(armed));
    h.clock.advance(100ms);
    // The switch starts a new watch and applies the new profile.
    const int finished = h.guarded.finishedRuns;
    h.useProfile(kOtherProfile);
    // The old timer had 200 ms left at the switch and would fire within this second if it were
    // still armed.
    h.clock.advance(1s);
    // Two guarded runs end after the switch, but the core is set up once for the new profile. The
    // further second gives a late run the chance to show itself in the counts below.
    ASSERT_TRUE(waitUntil([&] { return h.guarded.finishedRuns == finished + 2; }));
    h.clock.advance(1s);
    EXPECT_EQ(h.setupLines(kOtherProfile), 1);
    EXPECT_EQ(h.setupLines(SetupHarness::kProfileId), 0);
    EXPECT_TRUE(h.configFile().contains("other"));
    // The delays, logs and connections start again for the new profile.
    EXPECT_EQ(h.container.read(logsProvider).capacity(), kProfileChangeCapacity);
    EXPECT_EQ(h.container.read(requestsProvider).capacity(), kProfileChangeCapacity);
}

TEST(CoreManager, OnlyAChangeBeyondTheModeMayAskForAdministratorRights)
{
    FakeTools tools;
    // The core file belongs to an ordinary user and has no set-user-ID bit, so TUN needs a prompt;
    // the failing osascript stands for a user who refuses it.
    tools.add(QStringLiteral("stat"), QStringLiteral("echo 'me:staff -rwxr-xr-x'"));
    tools.add(QStringLiteral("osascript"), QStringLiteral("exit 1"));
    systemUtil().setCorePath(QStringLiteral("/opt/MARIGOLD/TesseraCore"));
    Managed h;
    h.start();
    // Makes one settings change, lets the debounce run out and waits for the guarded run. It
    // returns the result instead of asserting, so that a failure ends the test and not just the
    // lambda.
    const auto runOnce = [&](auto change) {
        const int finished = h.guarded.finishedRuns;
        h.container.update(patchVozidConfigProvider, change);
        h.clock.advance(Debouncer::kDefaultDelay);
        return waitUntil([&] { return h.guarded.finishedRuns > finished; });
    };
    // TUN wanted but not really on: a run that may ask does ask (and is refused).
    ASSERT_TRUE(runOnce([](PatchVozidConfig p) {
        p.tun.enable = true;
        return p;
    }));
    EXPECT_EQ(tools.callsOf(QStringLiteral("osascript")).size(), 1);
    tools.clearCalls();

    // The wish for TUN is still stored after the refusal, so the missing prompt here is due to the
    // mode being the sole change.
    ASSERT_TRUE(runOnce([](PatchVozidConfig p) {
        p.mode = Mode::global;
        return p;
    }));
    EXPECT_TRUE(tools.callsOf(QStringLiteral("osascript")).isEmpty());

    const quint16 moved = test::freeTcpPort();
    // The mode changes here too, but the new port takes the change beyond the mode, and the prompt
    // comes back.
    ASSERT_TRUE(runOnce([moved](PatchVozidConfig p) {
        p.mode = Mode::direct;
        p.mixedPort = moved;
        return p;
    }));
    EXPECT_EQ(tools.callsOf(QStringLiteral("osascript")).size(), 1);
    // The refused prompt leaves TUN off and the core follows the new port.
    EXPECT_TRUE(acceptsConnections(moved));
    EXPECT_TRUE(h.dialogs.notices.isEmpty()) << h.dialogs.notices.join(u'|').toStdString();
    // The path is held outside the harness and would otherwise carry over into later tests.
    systemUtil().setCorePath(std::nullopt);
}

TEST(CoreManager, ACrashWhileConnectingIsLeftToTheStart)
{
    Managed h({.testClock = false});
    // The core that was connected goes away as a restart would stop it; the
    // next one never connects.
    h.container.set(coreStatusProvider, CoreStatus::disconnected);
    runTask(h.controller->shutdown(true));
    h.setFaults(R"({"exit-before-connect": 3})");
    runTask(h.coreAction().connectCore());
    // Leaves time for a crash event that comes in after connectCore has returned.
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(h.container.read(coreStatusProvider), CoreStatus::disconnected);
    // Only the start's own notice; the proxy modes are untouched.
    ASSERT_EQ(h.dialogs.notices.size(), 1);
    EXPECT_NE(h.dialogs.notices.first(), QStringLiteral("core done"));
    EXPECT_TRUE(h.container.read(networkSettingProvider).systemProxy);
}

TEST(CoreManager, ACoreKilledWhileConnectedIsShutDownAndTheProxyModesGoOff)
{
    for (const bool foreground : {true, false}) {
        SCOPED_TRACE(foreground ? "in front" : "in the background");
        // The long delay keeps the getMemory call open, so the shutdown has a waiting caller to
        // answer. Each pass builds its own harness, as the core of the pass before is dead.
        Managed h({.faults = R"({"methods": {"getMemory": {"delay-ms": 60000}}})"});
        h.foreground = foreground;
        h.start();
        ASSERT_TRUE(h.container.read(runTimeProvider).has_value());
        // Empty means not answered yet, which keeps it apart from the 0 that the shutdown gives as
        // the answer.
        std::optional<qint64> memory;
        // The coroutine reaches its captures through the lambda object, so the lambda needs a name
        // and has to live until the answer is in.
        auto ask = [&]() -> QCoro::Task<void> { memory = co_await h.controller->getMemory(); };
        QCoro::Task<void> waiting = ask();

        ASSERT_EQ(::kill(pid_t(h.service->processId()), SIGKILL), 0);
        ASSERT_TRUE(waitUntil([&] { return h.container.read(coreStatusProvider) == CoreStatus::disconnected; }));
        // Answered by the shutdown, long before its own time-out.
        ASSERT_TRUE(waitUntil([&] { return memory.has_value(); }));
        EXPECT_EQ(memory, std::optional<qint64>(0));
        EXPECT_FALSE(h.service->hasProcess());
        // Being in front decides about the notice alone; the modes below go off in both passes.
        EXPECT_EQ(h.dialogs.notices, foreground ? QStringList{QStringLiteral("core done")} : QStringList{});
        ASSERT_TRUE(waitUntil([&] { return !h.container.read(networkSettingProvider).systemProxy; }));
        EXPECT_FALSE(h.container.read(patchVozidConfigProvider).tun.enable);
        EXPECT_FALSE(h.container.read(vpnSettingProvider).enable);
        EXPECT_FALSE(h.container.read(vpnSettingProvider).systemProxy);
        EXPECT_EQ(h.container.read(runTimeProvider), std::nullopt);
    }
}

TEST(CoreManager, SwitchingTheSystemProxyOnNeedsAConnectedCore)
{
    Managed h;
    // The switch goes off first, since setting a value that is already there would not be a change
    // and would start no run.
    h.container.update(networkSettingProvider, [](NetworkProps n) {
        n.systemProxy = false;
        return n;
    });
    // Connected with a valid profile: the switch stays on.
    int finished = h.guarded.finishedRuns;
    h.container.update(networkSettingProvider, [](NetworkProps n) {
        n.systemProxy = true;
        return n;
    });
    ASSERT_TRUE(waitUntil([&] { return h.guarded.finishedRuns > finished; }));
    EXPECT_TRUE(h.container.read(networkSettingProvider).systemProxy);

    // Only the status cell is set and the test stops no process, so the check has to go by the
    // status.
    h.container.set(coreStatusProvider, CoreStatus::disconnected);
    h.container.update(networkSettingProvider, [](NetworkProps n) {
        n.systemProxy = false;
        return n;
    });
    h.container.update(vpnSettingProvider, [](VpnProps v) {
        v.enable = false;
        v.systemProxy = false;
        return v;
    });
    // Noted after the cells are switched off, so the wait belongs to switching on.
    finished = h.guarded.finishedRuns;
    h.container.update(networkSettingProvider, [](NetworkProps n) {
        n.systemProxy = true;
        return n;
    });
    ASSERT_TRUE(waitUntil([&] { return h.guarded.finishedRuns > finished; }));
    // The run itself takes the switch back: the value was set to true above and reads false once
    // the run has ended.
    EXPECT_FALSE(h.container.read(networkSettingProvider).systemProxy);
}

TEST(CoreManager, TheLogSwitchReachesEachCoreAsItConnectsAndNothingWaitsBefore)
{
    // Collects log payloads; loaded() looks for the line a core writes after it has read its
    // configuration. The object is registered by pointer and stands before the harness, so it
    // outlives the events that call it.
    struct Lines : CoreEventListener {
        void onLog(const Log &log) override { payloads << log.payload; }
        [[nodiscard]] bool loaded() const
        {
            return std::any_of(payloads.begin(), payloads.end(),
                               [](const QString &p) { return p.startsWith(QStringLiteral("Configuration loaded")); });
        }
        QStringList payloads;
    } lines;
    SetupHarness h({.testClock = false, .coreOnTestClock = true});
    h.container.update(appSettingProvider, [](AppSettingProps p) {
        p.openLogs = true;
        return p;
    });
    h.container.update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.logLevel = LogLevel::info;
        return p;
    });
    h.events.addListener(&lines);
    // Built while no core is connected, with the log switch already on, so the manager has to hold
    // the switch back until a core is there.
    CoreManager manager(h.container, *h.controller, h.events);

    // A start-up held up (a dialog waiting for the user) sends nothing ahead.
    h.clock.advance(CoreHandlerInterface::kConnectWait);
    EXPECT_FALSE(h.logLines.join(u'\n').contains(QStringLiteral("Invoke pre")))
        << h.logLines.join(u'\n').toStdString();

    h.connectCore();
    h.container.set(initProvider, true);
    runTask(h.setup().updateStatus(true));
    EXPECT_TRUE(waitUntil([&] { return lines.loaded(); })) << "the first core logs";

    // Without this the line of the first core would satisfy the second wait as well.
    lines.payloads.clear();
    runTask(h.coreAction().restartCore(true));
    EXPECT_TRUE(waitUntil([&] { return lines.loaded(); })) << "so does the core that replaced it";
    h.events.removeListener(&lines);
}

// A notice for the warning would stand ahead of the one for the error, so comparing the whole list
// after the first notice shows that the warning raised none.
TEST(CoreManager, AnErrorLineOfTheCoreIsShownAWarningIsNot)
{
    Managed h;
    h.events.sendEvent(CoreEvent{CoreEventType::log, Json{{"LogLevel", "warning"}, {"Payload", "slow"}}});
    h.events.sendEvent(CoreEvent{CoreEventType::log, Json{{"LogLevel", "error"}, {"Payload", "broken"}}});
    // Both lines are handed out in one pass, the warning first.
    ASSERT_TRUE(waitUntil([&] { return !h.dialogs.notices.isEmpty(); }));
    EXPECT_EQ(h.dialogs.notices, QStringList{QStringLiteral("broken")});
}

} // namespace
} // namespace marigold
