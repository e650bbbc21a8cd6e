/*
 * Drives the setup action through start, stop, apply and start-up against a real core process, and
 * checks the written configuration, the listening port, the refresh timer and the notices shown.
 * The harness supplies the container, profile, dialogs and core, and a Started one is already
 * connected and initialised. Most waits mix two kinds of time: the fake clock fires timers at
 * once, while waitUntil gives the core and background work real time to answer. Tests that restart
 * the core turn the fake clock off, because the restart waits on the event loop.
 */
#include "support/setup_harness.h"

#include "actions/setup_action.h"
#include "common/app_path.h"
#include "common/timing.h"
#include "platform/render.h"
#include "platform/system.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "support/fake_tools.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace marigold {
namespace {

using test::acceptsConnections;
using test::FakeTools;
using test::runTask;
using test::SetupHarness;
using test::waitUntil;

// Lower-case hex, the form in which the setup action keeps its digest, so the two can be compared
// as text.
QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Looks at the groups last reported to the container, so it tells whether a configuration really
// arrived in the core and not merely on disk.
bool hasGroup(StateContainer &c, const QString &name)
{
    const QList<Group> &groups = c.read(groupsProvider);
    return std::any_of(groups.begin(), groups.end(), [&](const Group &g) { return g.name == name; });
}

// A started harness: connected core, initialised application.
struct Started : SetupHarness {
    explicit Started(Options options = {}) : SetupHarness(std::move(options))
    {
        connectCore();
        container.set(initProvider, true);
    }
};

TEST(SetupAction, StartAppliesListensAndRefreshesEverySecondUntilStopped)
{
    Started h;
    SetupAction &setup = h.setup();
    runTask(setup.updateStatus(true));

    const QByteArray config = h.configFile();
    EXPECT_TRUE(config.contains("mixed-port: " + QByteArray::number(h.port))) << config.constData();
    // The digest is taken over the very bytes of the file, so it can be recomputed from what is on
    // disk.
    EXPECT_EQ(h.setup().lastSetupResult(), md5(config));
    // The core took it: it reports the profile's group, and its port accepts.
    EXPECT_TRUE(hasGroup(h.container, QStringLiteral("Proxy")));
    EXPECT_TRUE(acceptsConnections(h.port));
    EXPECT_TRUE(h.dialogs.notices.isEmpty()) << h.dialogs.notices.join(u'|').toStdString();

    // The run time is in milliseconds and is set by the start itself, before the clock has moved.
    EXPECT_EQ(h.container.read(runTimeProvider), std::optional<qint64>(0));
    ASSERT_TRUE(waitUntil([&] { return h.container.read(trafficsProvider).size() == 1; }));
    // The first sample came at second 0, so after second n the run time is n * 1000 and there are
    // n + 1 samples. Waiting for each sample keeps the refreshes from overlapping.
    for (qint64 second = 1; second <= 2; ++second) {
        h.clock.advance(1s);
        EXPECT_EQ(h.container.read(runTimeProvider), std::optional<qint64>(second * 1000));
        ASSERT_TRUE(waitUntil([&] { return h.container.read(trafficsProvider).size() == second + 1; }));
    }
    EXPECT_TRUE(setup.isStart());

    // Read just before the stop, which must ask for one new check of the address.
    const int checks = h.container.read(checkIpNumProvider);
    runTask(setup.updateStatus(false));
    EXPECT_FALSE(acceptsConnections(h.port));
    EXPECT_EQ(h.container.read(runTimeProvider), std::nullopt);
    EXPECT_TRUE(h.container.read(trafficsProvider).isEmpty());
    EXPECT_EQ(h.container.read(checkIpNumProvider), checks + 1);
    // Three seconds in which a timer left armed would set the run time again.
    h.clock.advance(3s);
    EXPECT_EQ(h.container.read(runTimeProvider), std::nullopt);
    // A stop keeps the proxy modes as they were.
    EXPECT_TRUE(h.container.read(networkSettingProvider).systemProxy);
}

TEST(SetupAction, WhileNothingIsDrawnTheRefreshSlowsToTheSpeedAndShowingBringsItBackAtOnce)
{
    Started h;
    Render frames(h.clock);
    // In place before the start, so that the action follows this instance and not another. It
    // works on the harness's clock, which lets one advance move both the pause and the refresh.
    ServiceOverride<Render> useFrames(frames);
    SetupAction &setup = h.setup();
    runTask(setup.updateStatus(true));
    const auto samples = [&] { return h.container.read(trafficsProvider).size(); };
    ASSERT_TRUE(waitUntil([&] { return samples() == 1; }));

    // Puts the pause halfway between two refreshes, so that no step lands on the same instant as a
    // tick.
    h.clock.advance(500ms);
    frames.pause();
    h.clock.advance(Render::kPauseDelay); // five more refreshes at the visible pace
    // One sample from the start and five from the ticks at 1 s to 5 s make six.
    ASSERT_TRUE(waitUntil([&] { return samples() == 6; }));
    ASSERT_TRUE(frames.isPaused());
    h.clock.advance(500ms); // the last one armed at the visible pace
    ASSERT_TRUE(waitUntil([&] { return samples() == 7; }));
    // A marker the totals would replace.
    const Traffic marker{123, 456};
    h.container.set(totalTrafficProvider, marker);
    // The slow interval counts from the seventh sample. One millisecond short of it there must be
    // no new one.
    h.clock.advance(SetupAction::kIdleRefreshInterval - 1ms);
    EXPECT_EQ(samples(), 7);
    h.clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return samples() == 8; }));
    // While nothing is drawn a sample is still taken, but the totals are left alone.
    EXPECT_EQ(h.container.read(totalTrafficProvider), marker);

    frames.resume();
    // No clock step comes before this: resuming refreshes at once and brings the totals up to
    // date, so the marker disappears.
    ASSERT_TRUE(waitUntil([&] { return samples() == 9 && h.container.read(totalTrafficProvider) != marker; }));
    h.clock.advance(SetupAction::kRefreshInterval);
    ASSERT_TRUE(waitUntil([&] { return samples() == 10; }));

    // Stopped, showing again starts nothing.
    runTask(setup.updateStatus(false));
    frames.pause();
    h.clock.advance(Render::kPauseDelay);
    frames.resume();
    h.clock.advance(SetupAction::kIdleRefreshInterval);
    EXPECT_TRUE(h.container.read(trafficsProvider).isEmpty());
}

TEST(SetupAction, OfTwoStartsInARowOnlyTheSecondApplies)
{
    Started h;
    SetupAction &setup = h.setup();
    // The second call is made before the first is awaited. QCoro runs a task from the call up to
    // its first suspension, so the first start is already under way when the second replaces it.
    QCoro::Task<void> first = setup.updateStatus(true);
    QCoro::Task<void> second = setup.updateStatus(true);
    runTask(std::move(first));
    runTask(std::move(second));
    // The replaced start gives up without having reached the setup, so one line is logged for the
    // two calls. It must also end quietly, without a notice.
    EXPECT_EQ(h.setupLines(SetupHarness::kProfileId), 1);
    EXPECT_TRUE(acceptsConnections(h.port));
    EXPECT_EQ(h.container.read(runTimeProvider), std::optional<qint64>(0));
    EXPECT_TRUE(h.dialogs.notices.isEmpty());
}

TEST(SetupAction, AStopWhileTheCoreLoadsLeavesNoListenersTimerOrDigest)
{
    // The core holds back its answer to setupConfig by 400 ms, which leaves time for the stop to
    // come in between.
    Started h({.faults = R"({"methods": {"setupConfig": {"delay-ms": 400}}})"});
    SetupAction &setup = h.setup();
    QCoro::Task<void> start = setup.updateStatus(true);
    // The configuration is written just before it is sent.
    ASSERT_TRUE(waitUntil([&] { return h.configFileExists(); }));
    // The stop is awaited while the start is still waiting for the core. The start is awaited
    // afterwards, to show that it notices the stop when the answer arrives.
    runTask(setup.updateStatus(false));
    runTask(std::move(start));

    EXPECT_FALSE(acceptsConnections(h.port));
    // Neither digest nor start time may stay behind, although the file was written and the core
    // got it.
    EXPECT_EQ(h.setup().lastSetupResult(), std::nullopt);
    EXPECT_EQ(setup.startTime(), std::nullopt);
    h.clock.advance(3s);
    EXPECT_EQ(h.container.read(runTimeProvider), std::nullopt);
    EXPECT_TRUE(h.container.read(trafficsProvider).isEmpty());
    EXPECT_TRUE(h.dialogs.notices.isEmpty()) << h.dialogs.notices.join(u'|').toStdString();
}

TEST(SetupAction, AnUnchangedConfigurationIsNotWrittenOrSentUnlessForced)
{
    Started h;
    SetupAction &setup = h.setup();
    runTask(setup.updateStatus(true));
    const std::optional<QString> digest = h.setup().lastSetupResult();
    ASSERT_TRUE(digest);
    h.clock.advance(1s); // the loading flag of the start comes down
    Loading &loading = loadingProvider(h.container, LoadingTag::proxies);
    ASSERT_FALSE(loading.value());
    int raised = 0;
    // Adds 1 when the flag goes up and 0 when it comes down, so raised counts the times loading
    // began.
    Subscription watch = h.container.watch(loading.provider(), [&](const bool &, const bool &next) { raised += next; });
    // Gone: a send would make the core fail to read it.
    ASSERT_TRUE(QFile::remove(appPath().configFilePath()));

    SetupAction::ApplyOptions quiet;
    quiet.allowAdminRequest = false;
    runTask(setup.applyProfile(quiet));
    // The setup line is logged for a skipped pass too, so it cannot tell whether anything was
    // sent. The missing file and the flag that stayed down show that.
    EXPECT_EQ(h.setupLines(SetupHarness::kProfileId), 2);
    EXPECT_FALSE(h.configFileExists());
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(h.setup().lastSetupResult(), digest);

    // Same options apart from force, so force alone explains the different outcome.
    SetupAction::ApplyOptions forced = quiet;
    forced.force = true;
    runTask(setup.applyProfile(forced));
    // The rebuilt file has the same bytes as before: force repeats the work and does not change
    // the result.
    EXPECT_EQ(md5(h.configFile()), *digest);
    EXPECT_EQ(raised, 1);
}

TEST(SetupAction, AnUnforcedApplyBuildsOnlyWhenWhatTheConfigurationIsMadeOfChanged)
{
    Started h;
    SetupAction &setup = h.setup();
    runTask(setup.updateStatus(true));
    const std::optional<QString> first = setup.lastSetupResult();
    ASSERT_TRUE(first);
    // Counts the line logged when a pass finds nothing to build. The steps below use the
    // difference, as the total keeps growing.
    const auto unchangedLines = [&] {
        return int(h.logLines.count(QStringLiteral("[APP] setup unchanged ===> %1").arg(SetupHarness::kProfileId)));
    };
    SetupAction::ApplyOptions quiet;
    quiet.allowAdminRequest = false;
    quiet.silence = true;

    // One change and whether the apply after it has to build. The steps run in order on one
    // harness, so each is compared with the state the previous apply left.
    struct Step {
        const char *change;
        std::function<void()> make;
        bool built;
    };
    const Step steps[] = {
        {"nothing", [] {}, false},
        // What a sync of an unchanged subscription leaves behind.
        {"the download time",
         [&] {
             h.container.update(profilesProvider, [](QList<Profile> profiles) {
                 for (Profile &p : profiles)
                     p.lastUpdateDate = QDateTime::fromMSecsSinceEpoch(SetupHarness::kStartMs + 60'000);
                 return profiles;
             });
         },
         false},
        {"the profile's text", [&] { h.writeProfile(SetupHarness::kProfileId, SetupHarness::profileText("second")); },
         true},
        {"the route mode",
         [&] {
             // Flips between two modes, so the value differs from the earlier one whichever it
             // started with.
             h.container.update(networkSettingProvider, [](NetworkProps n) {
                 n.routeMode = n.routeMode == RouteMode::config ? RouteMode::bypassPrivate : RouteMode::config;
                 return n;
             });
         },
         true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.change);
        const int before = unchangedLines();
        step.make();
        runTask(setup.applyProfile(quiet));
        // A skipped pass adds one line, a pass that builds adds none.
        EXPECT_EQ(unchangedLines() - before, step.built ? 0 : 1);
    }
    // The new text reached the core; the route mode changes nothing it is sent.
    EXPECT_NE(setup.lastSetupResult(), first);
    // The changed profile text made it into the file as well as into the digest.
    EXPECT_TRUE(h.configFile().contains("second")) << h.configFile().constData();
    EXPECT_TRUE(hasGroup(h.container, QStringLiteral("Proxy")));
    EXPECT_TRUE(h.dialogs.notices.isEmpty()) << h.dialogs.notices.join(u'|').toStdString();
}

TEST(SetupAction, StartWhileSignedOutSwitchesTheModesOffAndAsksToSignIn)
{
    Started h;
    // The core is connected and the profile is valid, so the missing sign-in is the one thing that
    // can stop this start.
    h.signIn(false);
    SetupAction::StatusOptions options;
    // Asks for the proxy modes to be switched on with the start; the refused start has to leave
    // them off.
    options.enableProxyModes = true;
    runTask(h.setup().updateStatus(true, options));
    EXPECT_EQ(h.dialogs.notices, QStringList{QStringLiteral("Please sign in to your MARIGOLD account first")});
    EXPECT_FALSE(h.container.read(networkSettingProvider).systemProxy);
    EXPECT_FALSE(h.container.read(vpnSettingProvider).enable);
    EXPECT_FALSE(h.configFileExists());
    // The start ends before any setup: no file, no setup line.
    EXPECT_EQ(h.setupLines(SetupHarness::kProfileId), 0);
}

TEST(SetupAction, AFailedStartSwitchesEveryModeOffAndSaysWhy)
{
    // The notice is this text with the reason after it; the colon and space belong to the part
    // compared.
    const QString unavailable = QStringLiteral("The local profile is missing or invalid. Proxy modes have been "
                                               "disabled. Please sync the subscription.: ");
    struct Case {
        const char *name;
        QByteArray faults;
        QByteArray profile; // empty: the harness's valid one
        QString shownAfterPrefix; // empty: any error text
    };
    // The three failures come at successive stages: building from the profile, loading in the
    // core, and opening the listeners. By the last one the core has already accepted the
    // configuration, so the digest has to be taken back as well.
    const Case cases[] = {
        {"empty profile file", {}, "\n", {}},
        {"core refuses the configuration", R"({"methods": {"setupConfig": {"error": true}}})", {}, {}},
        {"listeners do not start", R"({"start-listener": false})", {}, QStringLiteral("Unable to start proxy listeners")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per case, since a failed start changes the settings the next case relies
        // on.
        Started h({.faults = c.faults});
        if (!c.profile.isEmpty())
            h.writeProfile(SetupHarness::kProfileId, c.profile);
        // Switched on beforehand, so that finding it off afterwards proves the failed start did
        // it.
        h.container.update(appSettingProvider, [](AppSettingProps s) {
            s.autoRun = true;
            return s;
        });
        SetupAction::StatusOptions options;
        options.enableProxyModes = true;
        runTask(h.setup().updateStatus(true, options));

        ASSERT_EQ(h.dialogs.notices.size(), 1) << h.dialogs.notices.join(u'|').toStdString();
        const QString &notice = h.dialogs.notices.first();
        EXPECT_TRUE(notice.startsWith(unavailable)) << notice.toStdString();
        // Some reason has to follow the fixed text, even where the case does not say which.
        EXPECT_GT(notice.size(), unavailable.size());
        if (!c.shownAfterPrefix.isEmpty())
            EXPECT_EQ(notice.mid(unavailable.size()), c.shownAfterPrefix);
        EXPECT_FALSE(h.container.read(networkSettingProvider).systemProxy);
        EXPECT_FALSE(h.container.read(patchVozidConfigProvider).tun.enable);
        EXPECT_FALSE(h.container.read(vpnSettingProvider).enable);
        EXPECT_FALSE(h.container.read(appSettingProvider).autoRun);
        EXPECT_EQ(h.setup().lastSetupResult(), std::nullopt);
        EXPECT_EQ(h.setup().startTime(), std::nullopt);
        EXPECT_FALSE(acceptsConnections(h.port));
        // Two refresh intervals, to show that no timer survived the failure.
        h.clock.advance(2s);
        EXPECT_EQ(h.container.read(runTimeProvider), std::nullopt);
    }
}

TEST(SetupAction, StartWithoutARunningCoreCompletesThroughTheRestart)
{
    // The restart waits for its new core on the event loop's clock.
    SetupHarness h({.testClock = false});
    h.container.set(initProvider, true);
    // Allows 30 s of real time, because a new core process has to come up before the start can
    // finish.
    runTask(h.setup().updateStatus(true), 30s);
    EXPECT_EQ(h.container.read(coreStatusProvider), CoreStatus::connected);
    EXPECT_TRUE(acceptsConnections(h.port));
    EXPECT_TRUE(h.container.read(runTimeProvider).has_value());
    // The first call hands over to the restart, whose start is the one that applies. Two lines
    // would mean that the profile had been set up twice.
    EXPECT_EQ(h.setupLines(SetupHarness::kProfileId), 1);
    EXPECT_TRUE(h.dialogs.notices.isEmpty()) << h.dialogs.notices.join(u'|').toStdString();
    // The restart's start counts as the start-up one.
    EXPECT_FALSE(h.setup().initStatusPending());
}

TEST(SetupAction, TheStartUpDecisionIsTakenOnceAndAProfileSwitchWaitsForTheStartUp)
{
    SetupHarness h;
    h.connectCore();
    SetupAction &setup = h.setup();
    // Before the start-up a profile switch leaves everything as it is.
    const DelayMap delays{{QStringLiteral("https://t.test"), {{QStringLiteral("a"), 120}}}};
    h.container.set(delayDataSourceProvider, delays);
    setup.fullSetup();
    EXPECT_EQ(h.container.read(delayDataSourceProvider), delays);

    // With autoRun on, the start-up decision is to start, which the open port below confirms.
    h.container.update(appSettingProvider, [](AppSettingProps s) {
        s.autoRun = true;
        return s;
    });
    runTask(setup.initStatus());
    EXPECT_TRUE(h.logLines.contains(QStringLiteral("[APP] init status")));
    EXPECT_TRUE(acceptsConnections(h.port));
    EXPECT_FALSE(h.setup().initStatusPending());
    // The decision has been taken, so this call logs the cancel line and returns. The setup count
    // stays at one.
    runTask(setup.initStatus());
    EXPECT_TRUE(h.logLines.contains(QStringLiteral("[APP] init status cancel")));
    EXPECT_EQ(h.setupLines(SetupHarness::kProfileId), 1);
}

// TUN wanted on a core program that is not privileged yet: the stand-ins of
// stat and osascript play the administrator prompt; an accepted prompt
// leaves the program owned by root with the set-user-ID bit.
struct TunPrompt {
    // The two tools share a marker file in the fake directory. While it is missing, stat reports
    // an ordinary owner; accepting the prompt creates it, and the next stat reports root with the
    // set-user-ID bit. Refusing is a failed osascript that leaves no marker.
    explicit TunPrompt(bool accept)
    {
        tools.add(QStringLiteral("stat"), QStringLiteral("if [ -e \"$FAKE_DIR/admin\" ]; then echo 'root:admin -rwsr-xr-x';"
                                                         " else echo 'me:staff -rwxr-xr-x'; fi"));
        tools.add(QStringLiteral("osascript"),
                  accept ? QStringLiteral("touch \"$FAKE_DIR/admin\"") : QStringLiteral("exit 1"));
        systemUtil().setCorePath(QStringLiteral("/opt/MARIGOLD/TesseraCore"));
    }
    // The core path is process-wide and would carry over into later tests.
    ~TunPrompt() { systemUtil().setCorePath(std::nullopt); }

    FakeTools tools;
};

TEST(SetupAction, AnAcceptedTunPromptRestartsTheCoreAndTheRestartStartsWithTun)
{
    TunPrompt prompt(true);
    // The restart waits for its new core on the event loop's clock.
    Started h({.testClock = false});
    h.container.update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.tun.enable = true;
        return p;
    });
    // Nobody listens to this provider, so the read at the end also shows that its value holds
    // without a watcher.
    ASSERT_FALSE(h.watched(realTunEnableProvider));
    // A different process ID later on proves that the core was replaced and not merely set up
    // again.
    const qint64 firstCore = h.service->processId();

    // Start, prompt, core restart and second start are all awaited through this one call.
    runTask(h.setup().updateStatus(true), 30s);
    // The restarted pass finds the program privileged and must not ask again.
    EXPECT_EQ(prompt.tools.callsOf(QStringLiteral("osascript")).size(), 1);
    EXPECT_NE(h.service->processId(), firstCore);
    EXPECT_EQ(h.container.read(coreStatusProvider), CoreStatus::connected);
    EXPECT_TRUE(h.container.read(realTunEnableProvider));
    EXPECT_TRUE(h.configFile().contains("tun:\n  enable: true")) << h.configFile().constData();
    EXPECT_TRUE(acceptsConnections(h.port));
    EXPECT_TRUE(h.container.read(runTimeProvider).has_value());
    // The first pass ended without a word; only the restart's pass applied.
    EXPECT_TRUE(h.dialogs.notices.isEmpty()) << h.dialogs.notices.join(u'|').toStdString();
    EXPECT_EQ(h.setupLines(SetupHarness::kProfileId), 2);
    EXPECT_FALSE(h.setup().initStatusPending());
}

TEST(SetupAction, ARefusedTunPromptStartsWithoutTun)
{
    TunPrompt prompt(false);
    Started h;
    h.container.update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.tun.enable = true;
        return p;
    });
    ASSERT_FALSE(h.watched(realTunEnableProvider));
    const qint64 core = h.service->processId();

    runTask(h.setup().updateStatus(true));
    EXPECT_EQ(prompt.tools.callsOf(QStringLiteral("osascript")).size(), 1);
    // A refusal leaves the running core in place, since nothing about its privileges changed.
    EXPECT_EQ(h.service->processId(), core);
    EXPECT_FALSE(h.container.read(realTunEnableProvider));
    // The file follows what is possible now, while the user's setting, checked last, still asks
    // for TUN.
    EXPECT_TRUE(h.configFile().contains("tun:\n  enable: false")) << h.configFile().constData();
    EXPECT_TRUE(acceptsConnections(h.port));
    EXPECT_TRUE(h.dialogs.notices.isEmpty());
    // The wish stays; only what runs is without TUN.
    EXPECT_TRUE(h.container.read(patchVozidConfigProvider).tun.enable);
}

// Holds every worker of the shared pool while closed, so background work waits in the queue.
class PoolGate {
public:
    // Releases the workers even when a test leaves early; they use the semaphore, which must not
    // be destroyed under them.
    ~PoolGate() { open(); }
    // Queues one blocking job per worker thread, so jobs started afterwards stay in the queue.
    // Call it once before each open: a second call would overwrite the count of jobs to release.
    void close()
    {
        _held = QThreadPool::globalInstance()->maxThreadCount();
        for (int i = 0; i < _held; ++i)
            QThreadPool::globalInstance()->start([this] { _open.acquire(); });
    }
    // Taking the count and setting it to zero in one step lets the destructor call this again
    // without releasing more. It returns after the pool has finished, including the work that was
    // held back.
    void open()
    {
        _open.release(std::exchange(_held, 0));
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    QSemaphore _open;
    int _held = 0;
};

TEST(SetupAction, APassThatOutlivesItsContainerEndsWithoutTouchingIt)
{
    Started h;
    // A second container on the heap, so that the test can destroy it in the middle of a pass
    // while the harness keeps its own.
    auto other = std::make_unique<StateContainer>();
    h.prepare(*other);
    // This container has not connected to a core itself; the status is set by hand so that the
    // pass goes on to its setup without a restart.
    other->set(coreStatusProvider, CoreStatus::connected);

    // The pass raises the loading flag and then writes the file in the
    // background: the write waits at the gate until the container is gone.
    PoolGate gate;
    // Closes the gate from within the change of the flag, which comes before the write is queued.
    // Held in an optional so that the watch can be dropped before its container.
    std::optional<Subscription> atWrite = other->watch(
        loadingProvider(*other, LoadingTag::proxies).provider(), [&](const bool &, const bool &up) {
            if (up)
                gate.close();
        });
    bool ended = false;
    // The action and the result flag are parameters and not captures, because a coroutine keeps
    // its parameters in its frame but not the lambda's captures. After the await it touches the
    // result flag alone, as the action may be gone by then.
    const auto pass = [](SetupAction &setup, bool &done) -> QCoro::Task<void> {
        try {
            // The write is going to fail, so an exception may come out here. Catching it lets done
            // be set in either case.
            co_await setup.applyProfile();
        } catch (...) {
        }
        done = true;
    };
    detachTask(pass(setupAction(*other), ended), QStringLiteral("pass"));
    // Once the flag is up the gate is closed, so the pass cannot finish before the container is
    // destroyed.
    ASSERT_TRUE(waitUntil([&] { return loadingProvider(*other, LoadingTag::proxies).value(); }));
    atWrite.reset();
    other.reset();

    // The write fails, and the pass unwinds past its loading flag.
    const QString config = appPath().configFilePath();
    QFile::remove(config);
    // A directory in the file's place makes the write fail.
    ASSERT_TRUE(QDir().mkpath(config));
    // Returns when the held write has run. The pass itself resumes later on the event loop, hence
    // the wait that follows.
    gate.open();
    EXPECT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(h.dialogs.notices.isEmpty()) << h.dialogs.notices.join(u'|').toStdString();
}

} // namespace
} // namespace marigold
