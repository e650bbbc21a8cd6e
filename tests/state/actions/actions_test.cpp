// The common, system, store, profiles and theme actions over the real
// stand-in core on a temporary home; the exit's watchdog in a child process.

#include "support/setup_harness.h"

#include "account/mari_account_token_store.h"
#include "actions/common_action.h"
#include "actions/mari_account_action.h"
#include "actions/profiles_action.h"
#include "actions/setup_action.h"
#include "actions/store_action.h"
#include "actions/system_action.h"
#include "actions/theme_action.h"
#include "common/app_path.h"
#include "common/utils.h"
#include "l10n/app_localizations.h"
#include "net/endpoints.h"
#include "net/request.h"
#include "platform/system.h"
#include "providers/database_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "storage/preferences.h"
#include "support/account_service_process.h"
#include "support/fake_credential_store.h"
#include "support/fake_tools.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace std::chrono_literals;

namespace marigold {
namespace {

using nlohmann::literals::operator""_json_pointer;
using test::runTask;
using test::SetupHarness;
using test::waitUntil;

// Creates the parent folders first, because QFile::open does not make them. The ASSERT returns
// from this helper alone: a failed open marks the test as failed, yet the caller carries on.
void writeFile(const QString &path, const QByteArray &text = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The harness's core connected, the settings store on the temporary home,
// and the process-wide system utilities put back afterwards.
struct Actions : SetupHarness {
    // Both hooks are replaced before a test body runs, so an exit under test is only recorded: a
    // real watchdog or terminate would end the whole test program.
    Actions()
        : preferences(appPath().sharedPreferencesPath(), std::make_shared<test::FakeCredentialStore>(),
                      appPath().homeDirPath() + QStringLiteral("/.webdav_password"))
    {
        connectCore();
        system().setWatchdog([this](std::chrono::milliseconds after) { watchdogs.append(after); });
        systemUtil().setTerminate([this](int code) { terminated.append(code); });
    }
    // The terminate hook captures this fixture and the window is a local of the test, while
    // systemUtil() outlives both. Left in place, they would dangle in the next test.
    ~Actions()
    {
        systemUtil().setWindow(nullptr);
        systemUtil().setTerminate({});
    }

    SystemAction &system() { return systemAction(container); }
    // A desktop whose every part records that it ran.
    SystemAction::Desktop recordingDesktop()
    {
        SystemAction::Desktop desktop;
        // Builds one desktop part that notes its name. The body never suspends and a QCoro task
        // starts eagerly, so the name is in steps as soon as the part is called, before anyone
        // awaits it.
        const auto step = [this](QString name) {
            return [this, name]() -> QCoro::Task<void> {
                steps.append(name);
                co_return;
            };
        };
        desktop.restoreDns = step(QStringLiteral("dns"));
        desktop.stopSystemProxy = step(QStringLiteral("proxy"));
        desktop.destroyTray = step(QStringLiteral("tray"));
        desktop.closeWindow = step(QStringLiteral("window"));
        return desktop;
    }

    // Declared before usePreferences, which refers to it: members are built in this order and
    // destroyed in reverse, so the override never outlives the store it points at.
    Preferences preferences;
    ServiceOverride<Preferences> usePreferences{preferences};
    // Each armed delay and each exit code is appended, not overwritten, so a test can check that
    // it happened exactly once.
    QList<std::chrono::milliseconds> watchdogs;
    QList<int> terminated;
    QStringList steps;
};

TEST(CommonActions, ModeCycleSpeedSwitchAndRunTime)
{
    Actions h;
    CommonAction &common = commonAction(h.container);
    // Starts from direct, which the cycle leaves but does not come back to.
    h.container.update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.mode = Mode::direct;
        return p;
    });
    QList<Mode> seen;
    for (int i = 0; i < 3; ++i) {
        common.updateMode();
        seen.append(h.container.read(patchVozidConfigProvider).mode);
    }
    // Three steps are needed: direct goes to rule, rule to global, and only the third shows that
    // global returns to rule and not to direct.
    EXPECT_EQ(seen, (QList<Mode>{Mode::rule, Mode::global, Mode::rule}));

    const bool shown = h.container.read(appSettingProvider).showTrayTitle;
    common.updateSpeedStatistics();
    EXPECT_NE(h.container.read(appSettingProvider).showTrayTitle, shown);
    common.updateSpeedStatistics();
    EXPECT_EQ(h.container.read(appSettingProvider).showTrayTitle, shown);

    // Stopped: no start time, so no run time, whatever was shown before.
    h.container.set(runTimeProvider, std::optional<qint64>(5000));
    common.updateRunTime();
    EXPECT_EQ(h.container.read(runTimeProvider), std::nullopt);
}

TEST(CommonActions, StartAndStopGoThroughTheSetup)
{
    Actions h;
    h.container.set(initProvider, true);
    // Stopped: a start, which the setup refuses without an account.
    h.signIn(false);
    // updateStart hands back nothing to await, so the test waits for a visible effect: here the
    // notice, further down the check counter.
    commonAction(h.container).updateStart();
    ASSERT_TRUE(waitUntil([&] { return !h.dialogs.notices.isEmpty(); }));
    EXPECT_EQ(h.dialogs.notices, QStringList{AppLocalizations().loginRequiredMarigold()});

    // Started: a stop, whose last step raises the check counter.
    h.signIn(true);
    runTask(h.setup().updateStatus(true));
    h.clock.advance(1ms);
    ASSERT_TRUE(h.container.read(isStartProvider));
    // Read after the start has finished, so that only the stop can account for a change.
    const int checks = h.container.read(checkIpNumProvider);
    commonAction(h.container).updateStart();
    // The counter is the stop's last step, so once it moves the started flag has its final value
    // and can be read without a further wait.
    ASSERT_TRUE(waitUntil([&] { return h.container.read(checkIpNumProvider) != checks; }));
    EXPECT_FALSE(h.container.read(isStartProvider));
}

TEST(CommonActions, UpdateChecksShareOneFlightAndOnlyTheUserSeesTheOutcome)
{
    Actions h;
    test::AccountServiceProcess service;
    ASSERT_TRUE(service.start()) << service.errorOutput().toStdString();
    trustExtraCertificate(readEndpoints(service.endpointsFile()));
    Request::Options options;
    options.updateManifestUrl = service.url() + QStringLiteral("/manifest.json");
    Request request(options);
    ServiceOverride<Request> useRequest{request};
    // Counts the manifest requests in what the service has logged to stderr. The count runs over
    // the whole test: 0 with the setting off, 1 after the shared flight, 2 after the lone check.
    const auto manifestRequests = [&] { return QString::fromUtf8(service.errorOutput()).count("/manifest.json"); };
    CommonAction &common = commonAction(h.container);

    h.container.update(appSettingProvider, [](AppSettingProps p) {
        p.autoCheckUpdate = false;
        return p;
    });
    runTask(common.autoCheckUpdate());
    EXPECT_EQ(manifestRequests(), 0);

    h.container.update(appSettingProvider, [](AppSettingProps p) {
        p.autoCheckUpdate = true;
        return p;
    });
    // The service answers the manifest with status 500, so every check from here on fails and the
    // outcome to look for is the error dialog.
    service.setFaults({{"manifest", {{"status", 500}}}});
    h.dialogs.script = {QStringLiteral("Confirm")};
    // Both checks are begun before either is awaited, the silent one first. The user's check has
    // to join a request that is already running and still get its dialog, although it did not
    // start that request.
    QCoro::Task<void> automatic = common.autoCheckUpdate();
    QCoro::Task<void> user = common.checkUpdate(true);
    runTask(std::move(automatic));
    runTask(std::move(user));
    EXPECT_EQ(manifestRequests(), 1);
    ASSERT_EQ(h.dialogs.dialogs.size(), 1);
    EXPECT_EQ(h.dialogs.dialogs[0].title, QStringLiteral("Check for updates"));
    EXPECT_EQ(h.dialogs.dialogs[0].message, QStringLiteral("Failed to check for updates"));

    // Alone, an automatic check that fails says nothing.
    runTask(common.autoCheckUpdate());
    // A second request shows that a finished flight is not reused, even a failed one. The dialog
    // count staying at 1 shows that this failure was silent.
    EXPECT_EQ(manifestRequests(), 2);
    EXPECT_EQ(h.dialogs.dialogs.size(), 1);
}

TEST(SystemActions, ExitCleansUpTogetherThenClosesShutsDownAndEndsOnce)
{
    Actions h;
    QWidget window;
    systemUtil().setWindow(&window);
    SystemAction::Desktop desktop = h.recordingDesktop();
    // The DNS restore holds on until the test lets it go: the other two have started meanwhile.
    Completer<void> dnsDone;
    // Replaces the recording part before the desktop is handed over. The lambda refers to locals
    // of the test, so both exits must finish before the test returns, which the two runTask calls
    // below see to.
    desktop.restoreDns = [&]() -> QCoro::Task<void> {
        h.steps.append(QStringLiteral("dns"));
        co_await dnsDone;
    };
    h.system().setDesktop(desktop);

    // The second exit is asked for while the first is still held at the DNS restore, the moment at
    // which a repeated clean-up could happen.
    QCoro::Task<void> first = h.system().handleExit();
    QCoro::Task<void> second = h.system().handleExit();
    // All three clean-ups have started although the first has not finished, so they run side by
    // side. The window is absent because closing it waits for all of them.
    EXPECT_EQ(h.steps, (QStringList{"dns", "proxy", "tray"}));
    // The watchdog is armed before the clean-up completes; armed afterwards, it could not end a
    // clean-up that hangs.
    EXPECT_EQ(h.watchdogs, QList<std::chrono::milliseconds>{SystemAction::kExitWatchdog});
    dnsDone.complete();
    runTask(std::move(first));
    // The second call must complete as well, not stay suspended. The checks below then show that
    // it added no step, log line, watchdog or terminate of its own.
    runTask(std::move(second));

    EXPECT_EQ(h.steps, (QStringList{"dns", "proxy", "tray", "window"}));
    EXPECT_FALSE(h.service->hasProcess());
    EXPECT_EQ(h.logLines.count(QStringLiteral("[APP] exit")), 1);
    EXPECT_EQ(h.terminated, QList<int>{0});
    EXPECT_EQ(h.watchdogs.size(), 1);
}

TEST(SystemActions, AFailedCleanUpSkipsTheRestButStillEnds)
{
    Actions h;
    QWidget window;
    systemUtil().setWindow(&window);
    SystemAction::Desktop desktop = h.recordingDesktop();
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // error is therefore kept in the task and surfaces when the task is awaited, not out of the
    // call itself.
    desktop.destroyTray = []() -> QCoro::Task<void> {
        throw Error("tray gone");
        co_return;
    };
    h.system().setDesktop(desktop);
    runTask(h.system().handleExit());
    EXPECT_EQ(h.steps, (QStringList{"dns", "proxy"}));
    // The failure skips closing the window, the core's shutdown and the exit line, so the core
    // still has its process here. Terminate is called all the same, with code 0.
    EXPECT_TRUE(h.service->hasProcess());
    EXPECT_EQ(h.logLines.count(QStringLiteral("[APP] exit")), 0);
    EXPECT_EQ(h.terminated, QList<int>{0});
}

TEST(SystemActions, BackRequestIgnoredHiddenOrExit)
{
    struct Case {
        const char *name;
        bool backBlock;
        bool minimizeOnExit;
        // Whether the settings were stored when the window went (hidden or closed).
        std::optional<bool> savedWhenGone;
        bool exited;
    };
    // The first case sets both flags, which shows that the block wins over minimizing: nothing
    // hides and nothing exits.
    for (const Case &c : {Case{"blocked", true, true, std::nullopt, false}, Case{"to the tray", false, true, true, false},
                          Case{"exit", false, false, false, true}}) {
        SCOPED_TRACE(c.name);
        Actions h;
        h.system().setDesktop(h.recordingDesktop());
        QWidget window;
        window.show();
        systemUtil().setWindow(&window);
        h.container.set(backBlockProvider, c.backBlock);
        h.container.update(appSettingProvider, [&c](AppSettingProps p) {
            p.minimizeOnExit = c.minimizeOnExit;
            p.autoCheckUpdate = false; // a change the saved document must show
            return p;
        });
        // What the store holds at the moment the window hides.
        std::optional<bool> savedWhenHidden;
        struct HideProbe : QObject {
            std::function<void()> onHide;
            bool eventFilter(QObject *, QEvent *event) override
            {
                // Qt delivers the hide event inside the hide call, so the probe sees the store
                // exactly as it is when the window goes. A save made afterwards would be too late
                // to count.
                if (event->type() == QEvent::Hide)
                    onHide();
                // Returning false lets the window go on to handle the event itself.
                return false;
            }
        } probe;
        probe.onHide = [&] {
            const std::optional<Json> stored = runTask(h.preferences.getConfigMap());
            // The fallback is true, so a document without the key counts as not saved. Only a
            // stored false, the value set above, gives true here.
            savedWhenHidden = stored && stored->value("/appSettingProps/autoCheckUpdate"_json_pointer, true) == false;
        };
        window.installEventFilter(&probe);

        runTask(h.system().handleBackOrExit());
        window.removeEventFilter(&probe);
        // In the exit case the desktop's closeWindow only records its name, so the widget stays
        // visible and the probe never fires. That is why this case expects no saved value and is
        // recognised by the watchdog instead.
        EXPECT_EQ(window.isHidden(), c.savedWhenGone.has_value());
        EXPECT_EQ(savedWhenHidden, c.savedWhenGone);
        EXPECT_EQ(!h.watchdogs.isEmpty(), c.exited);
        EXPECT_EQ(h.service->hasProcess(), !c.exited) << "the proxy keeps running unless the user exits";
    }
}

TEST(SystemActions, SwitchesVisibilityTrayAndLocalAddress)
{
    Actions h;
    SystemAction &system = h.system();
    // Copies of the state before any switch. Comparing whole values after the second round also
    // shows that the switches disturbed no other field.
    const AppSettingProps app = h.container.read(appSettingProvider);
    const NetworkProps network = h.container.read(networkSettingProvider);
    const PatchVozidConfig patch = h.container.read(patchVozidConfigProvider);
    system.updateAutoLaunch();
    system.updateSystemProxy();
    system.updateTun();
    EXPECT_NE(h.container.read(appSettingProvider).autoLaunch, app.autoLaunch);
    EXPECT_NE(h.container.read(networkSettingProvider).systemProxy, network.systemProxy);
    // Switching the tunnel must change only its enable flag and keep the rest of the tun settings,
    // such as the stack.
    EXPECT_EQ(h.container.read(patchVozidConfigProvider).tun.stack, patch.tun.stack);
    EXPECT_NE(h.container.read(patchVozidConfigProvider).tun.enable, patch.tun.enable);
    system.updateAutoLaunch();
    system.updateSystemProxy();
    system.updateTun();
    EXPECT_EQ(h.container.read(appSettingProvider), app);
    EXPECT_EQ(h.container.read(networkSettingProvider), network);
    EXPECT_EQ(h.container.read(patchVozidConfigProvider), patch);

    bool visible = true;
    QList<Traffic> trayTraffic;
    SystemAction::Desktop desktop;
    desktop.isWindowVisible = [&]() -> QCoro::Task<bool> { co_return visible; };
    desktop.hideWindow = [&]() -> QCoro::Task<void> {
        visible = false;
        co_return;
    };
    desktop.showWindow = [&]() -> QCoro::Task<void> {
        visible = true;
        co_return;
    };
    desktop.updateTray = [&](Traffic traffic, TrayState) -> QCoro::Task<void> {
        trayTraffic.append(traffic);
        co_return;
    };
    system.setDesktop(desktop);
    // updateVisible asks the desktop whether the window is visible and does the opposite, so two
    // calls hide it and show it again.
    runTask(system.updateVisible());
    EXPECT_FALSE(visible);
    runTask(system.updateVisible());
    EXPECT_TRUE(visible);
    system.updateTray();
    EXPECT_EQ(trayTraffic, QList<Traffic>{Traffic{}}) << "no samples yet: a zero sample";

    h.container.set(localIpProvider, std::optional<QString>(QStringLiteral("old")));
    // The old address is cleared at once, the new one is set only after the pause. The clock stops
    // 1 ms short of the pause to show that the value is still empty, then takes the last step.
    QCoro::Task<void> refresh = system.updateLocalIp();
    EXPECT_EQ(h.container.read(localIpProvider), std::nullopt);
    h.clock.advance(SystemAction::kLocalIpPause - 1ms);
    EXPECT_EQ(h.container.read(localIpProvider), std::nullopt);
    h.clock.advance(1ms);
    runTask(std::move(refresh));
    EXPECT_EQ(h.container.read(localIpProvider), std::optional<QString>(utils().getLocalIpAddress()));
}

TEST(StoreActions, ABurstOfChangesIsOneWriteOfTheLastState)
{
    Actions h;
    QList<Config> written;
    storeAction(h.container).setSink([&](const Config &config) { written.append(config); });
    Subscription saves = watchConfigSaves(h.container);
    for (int i = 1; i <= 10; ++i) {
        h.container.update(patchVozidConfigProvider, [i](PatchVozidConfig p) {
            p.mixedPort = 7000 + i;
            return p;
        });
        // Each change comes 50 ms after the one before and puts the save off again.
        h.clock.advance(50ms);
    }
    // The loop already moved the clock 50 ms past the last change, so this stops 1 ms before the
    // delay counted from that change. A delay counted from the first change, 450 ms earlier, would
    // have written by now.
    h.clock.advance(StoreAction::kSaveDelay - 50ms - 1ms);
    EXPECT_TRUE(written.isEmpty());
    h.clock.advance(1ms);
    ASSERT_EQ(written.size(), 1);
    // The last round set 7000 + 10, so the single write carries 7010 and none of the values in
    // between.
    EXPECT_EQ(written[0].patchVozidConfig.mixedPort, 7010);
}

TEST(StoreActions, OrphanFilesGoOwnedOnesStay)
{
    Actions h;
    const QString profiles = appPath().profilesPath();
    const QString owned = appPath().getProfilePath(SetupHarness::kProfileId);
    // Three kinds of orphan: a numeric name no profile has, a name that is not a number, and a
    // file in the providers folder below.
    const QStringList orphans{profiles + "/9999.yaml", profiles + "/notes.yaml",
                              profiles + "/providers/8888.yaml"};
    for (const QString &path : orphans)
        writeFile(path);
    runTask(storeAction(h.container).shakingStore());
    EXPECT_TRUE(QFile::exists(owned));
    for (const QString &path : orphans)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    // Nothing left to remove: nothing is asked.
    EXPECT_NO_THROW(runTask(storeAction(h.container).shakingStore()));
}

TEST(StoreActions, ClearErasesTheSignInAndTheHomeButNothingALinkPointsAt)
{
    Actions h;
    h.system().setDesktop(h.recordingDesktop());
    // A stored sign-in would sign the cleared program in again.
    auto keyring = std::make_shared<test::FakeCredentialStore>();
    MariAccountTokenStore tokens(keyring, appPath().homeDirPath() + QStringLiteral("/.token"));
    h.container.seed(mariAccountTokenStoreProvider, &tokens);
    runTask(tokens.write(QStringLiteral("live-token")));
    // Makes sure the token really was stored; otherwise the empty read after the clear would prove
    // nothing. The configuration saved next serves the same purpose for the preferences.
    ASSERT_EQ(runTask(tokens.read()), QStringLiteral("live-token"));
    ASSERT_TRUE(runTask(h.preferences.saveConfig(h.container.read(configProvider))));
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath(QStringLiteral("keep.txt"));
    const QString outsideDirFile = outside.filePath(QStringLiteral("folder/keep.txt"));
    writeFile(outsideFile);
    writeFile(outsideDirFile);
    const QString profiles = appPath().profilesPath();
    writeFile(profiles + "/providers/1.yaml");
    // One link to a file at the top level and one to a folder a level down, so that both kinds are
    // met during the clear. The links must go, their targets must stay.
    ASSERT_TRUE(QFile::link(outsideFile, profiles + "/file-link"));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("folder")), profiles + "/providers/folder-link"));

    runTask(storeAction(h.container).handleClear());

    EXPECT_TRUE(QFile::exists(outsideFile));
    EXPECT_TRUE(QFile::exists(outsideDirFile));
    // QDir leaves out hidden entries and broken links unless asked, so without these flags a
    // leftover could pass for an empty folder.
    EXPECT_TRUE(QDir(profiles).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    EXPECT_FALSE(QFile::exists(appPath().databasePath()));
    EXPECT_EQ(runTask(h.preferences.getConfigMap()), std::nullopt);
    EXPECT_EQ(runTask(tokens.read()), std::nullopt);
    EXPECT_TRUE(keyring->items.isEmpty());
    EXPECT_TRUE(h.logLines.contains(QStringLiteral("[APP] clear preferences")));
    ASSERT_TRUE(waitUntil([&] { return !h.watchdogs.isEmpty(); })) << "the erase ends in the exit";
}

TEST(StoreActions, TheClearWalkNeverLeavesItsFolder)
{
    QTemporaryDir home;
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("a/b.txt")));
    const QString root = home.filePath(QStringLiteral("profiles"));
    writeFile(root + "/1.yaml");
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("a")), root + "/dir-link"));
    const QStringList walked = clearWalk(root);
    // Compared as sets because the order of the walk does not matter. The linked folder is listed
    // as one entry, and the b.txt behind it does not appear.
    EXPECT_EQ(QSet<QString>(walked.begin(), walked.end()), (QSet<QString>{root + "/1.yaml", root + "/dir-link"}));

    // A profiles folder that is itself a link is that link alone.
    const QString linked = home.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("a")), linked));
    EXPECT_EQ(clearWalk(linked), QStringList{linked});
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_EQ(clearWalk(home.filePath(QStringLiteral("missing"))), QStringList{});
}

TEST(ProfilesAndTheme, TheNodeChoiceIsStoredOnceAndSizesWaitForTheFrame)
{
    Actions h;
    ProfilesAction &profiles = profilesAction(h.container);
    profiles.updateCurrentSelectedMap(QStringLiteral("Proxy"), QStringLiteral("first"));
    const QList<Profile> stored = h.container.read(profilesProvider);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.first().selectedMap.value(QStringLiteral("Proxy")), QStringLiteral("first"));
    profiles.updateCurrentSelectedMap(QStringLiteral("Proxy"), QStringLiteral("first"));
    // QList shares its data between copies until one is written, so still sharing with the earlier
    // copy proves that the list was not replaced, not even by an equal one.
    EXPECT_TRUE(h.container.read(profilesProvider).isSharedWith(stored)) << "the same choice writes nothing";

    themeAction(h.container).updateViewSize(QSizeF(640, 480));
    // The size must not change within the call itself; it arrives once waitUntil lets the event
    // loop run.
    EXPECT_NE(h.container.read(viewSizeProvider), QSizeF(640, 480));
    ASSERT_TRUE(waitUntil([&] { return h.container.read(viewSizeProvider) == QSizeF(640, 480); }));
}

// Run only as children of the next test, with a DNS restore that never
// returns: once with the UI loop free to run, once with it blocked, so that
// only the watchdog can end the process.
void beginExitInChild(SystemAction &action)
{
    // The parent waits for this line and starts its stopwatch on it, so it is printed before the
    // exit begins and flushed at once.
    std::fputs("exit begins\n", stderr);
    std::fflush(stderr);
    detachTask(action.handleExit(), QStringLiteral("handleExit"));
}

TEST(SystemExitChild, DISABLED_HungDnsRestore)
{
    // A bare container without the Actions fixture: the watchdog and terminate hooks are not
    // replaced here, so the process really ends. The DISABLED_ prefix keeps this out of a normal
    // run.
    StateContainer container;
    SystemAction action(container);
    beginExitInChild(action);
    (void)waitUntil([] { return false; }, 30s);
    // Reached only if the process outlives the wait. The failure then gives the child a non-zero
    // exit code, which the parent would notice.
    ADD_FAILURE() << "the watchdog did not end the process";
}

TEST(SystemExitChild, DISABLED_BlockedLoop)
{
    StateContainer container;
    SystemAction action(container);
    beginExitInChild(action);
    // Sleeping on the main thread keeps its event loop from running, so no timer of that loop can
    // fire. The watchdog has to work without it.
    std::this_thread::sleep_for(30s);
    ADD_FAILURE() << "the watchdog did not end the process";
}

TEST(SystemExit, TheWatchdogEndsAHungExitWithCodeZero)
{
    for (const char *child : {"DISABLED_HungDnsRestore", "DISABLED_BlockedLoop"}) {
        SCOPED_TRACE(child);
        // New for each child, so the recorded calls belong to this round alone.
        test::FakeTools tools;
        // The DNS restore's default route lookup never returns; the system
        // proxy finds no network service and is done at once.
        tools.add(QStringLiteral("route"), QStringLiteral("exec sleep 20"));
        tools.add(QStringLiteral("networksetup"));
        QProcess process;
        // The marker goes to stderr, so both channels are merged for readAll to see it together
        // with the log.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same test program again, filtered to the one disabled child test.
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_also_run_disabled_tests"),
                       QStringLiteral("--gtest_filter=SystemExitChild.%1").arg(QLatin1String(child))});
        QByteArray output;
        // Ends when the marker is seen, or when 20 s pass without new output or the child has
        // gone; the ASSERT below tells these apart.
        while (!output.contains("exit begins") && process.waitForReadyRead(20000))
            output += process.readAll();
        ASSERT_TRUE(output.contains("exit begins")) << output.toStdString();
        // Started only after the marker, so the time the child needs to load is not counted
        // against the watchdog.
        QElapsedTimer elapsed;
        elapsed.start();
        ASSERT_TRUE(process.waitForFinished(20000)) << output.toStdString();
        const qint64 took = elapsed.elapsed();
        output += process.readAll();
        // A normal exit rules out a crash or a kill by signal, and code 0 rules out the child's
        // own failure after its 30 s wait.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[APP] exit")) << output.toStdString();
        // Without this check the test could pass on an exit that never reached the hanging lookup.
        EXPECT_FALSE(tools.callsOf(QStringLiteral("route")).isEmpty()) << "the restore was under way";
        // The watchdog's 3 s, and a slack for a loaded machine only.
        EXPECT_LT(took, 4500);
    }
}

} // namespace
} // namespace marigold
