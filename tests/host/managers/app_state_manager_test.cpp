/*
 * Runs AppStateManager over a connected core and faked command line tools. A test changes cells in
 * the container, moves the test clock past a delay and then waits for what follows: listeners that
 * close or open, networksetup calls, a stopped proxy or a saved file. Two kinds of time are in
 * play, since the delays under test end when the clock is advanced, while sockets, processes and
 * queued events need waitUntil. The last test follows edited settings through the save sink into a
 * file and from there into a fresh container.
 */
#include "support/setup_harness.h"

#include "actions/setup_action.h"
#include "actions/store_action.h"
#include "managers/app_state_manager.h"
#include "platform/mac_os.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "storage/preferences.h"
#include "support/fake_credential_store.h"
#include "support/app_run.h"
#include "support/fake_tools.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace marigold {
namespace {

using test::acceptsConnections;
using test::FakeTools;
using test::runTask;
using test::SetupHarness;
using test::waitUntil;

// The name on the exclusion list; the tests use Home or no name at all for being elsewhere.
const QString kCafe = QStringLiteral("Cafe");

// A default route on en1, one service on it, and DNS servers that
// -setdnsservers replaces.
void addNetworkTools(FakeTools &tools)
{
    tools.add(QStringLiteral("route"), QStringLiteral("printf '   route to: default\\n  interface: en1\\n'"));
    // The device en1 printed by route leads to the service Wi-Fi through the order list. The dns
    // file carries state from one call to the next: shift 2 drops the flag and the service name,
    // the remaining addresses are written one per line, and Empty truncates the file, after which
    // a query prints the sentence again.
    tools.add(QStringLiteral("networksetup"), QStringLiteral(R"(case "$1" in
  -listnetworkserviceorder) printf '(1) Wi-Fi\n(Hardware Port: Wi-Fi, Device: en1)\n' ;;
  -getdnsservers) if [ -s "$FAKE_DIR/dns" ]; then cat "$FAKE_DIR/dns"; else echo "There aren't any DNS Servers set on $2."; fi ;;
  -setdnsservers) shift 2; if [ "$1" = Empty ]; then : > "$FAKE_DIR/dns"; else printf '%s\n' "$@" > "$FAKE_DIR/dns"; fi ;;
esac
)"));
}

// The manager over a connected core.
struct Lifecycle : SetupHarness {
    // The core is connected and the tools are in place before the manager exists, so nothing it
    // runs can reach the real networksetup. The exclusion list comes after it and arrives as an
    // ordinary change.
    Lifecycle()
    {
        connectCore();
        addNetworkTools(tools);
        AppStateManager::Services services;
        services.controller = controller.get();
        services.macOS = &mac;
        manager = std::make_unique<AppStateManager>(container, services);
        container.set(excludeSSIDsProvider, QStringList{kCafe});
    }
    // The manager was given a pointer to mac, so it has to go first.
    ~Lifecycle() { manager.reset(); }

    // Runs the start to its end, then moves the clock by 1 ms so that work due at once is not left
    // over for the test. A failed ASSERT here leaves this helper only, not the calling test.
    void start()
    {
        container.set(initProvider, true);
        runTask(setup().updateStatus(true));
        clock.advance(1ms);
        ASSERT_TRUE(setup().isStart());
    }
    void joinWifi(std::optional<QString> name) { container.set(currentSSIDProvider, std::move(name)); }

    FakeTools tools;
    MacOS mac;
    std::unique_ptr<AppStateManager> manager;
};

TEST(AppStateManager, JoiningAnExcludedNetworkWhileStoppedDoesNothing)
{
    Lifecycle l;
    // The counter is compared with its value before the change, because setting up may already
    // have raised it.
    const int checks = l.container.read(checkIpNumProvider);
    l.joinWifi(kCafe);
    EXPECT_FALSE(l.container.debouncer().isPending(FunctionTag::suspend));
    l.clock.advance(1s);
    EXPECT_EQ(l.container.read(checkIpNumProvider), checks);
}

TEST(AppStateManager, JoiningAndLeavingWithinTheDelayRunsOnceForTheLastValue)
{
    Lifecycle l;
    l.start();
    const int checks = l.container.read(checkIpNumProvider);
    l.joinWifi(kCafe);
    l.clock.advance(300ms);
    l.joinWifi(std::nullopt);
    // The join came at 0 ms and the leave at 300 ms, so the clock now stands at 900 ms. The leave
    // restarts the delay, and the counter rises by one for the two changes together.
    l.clock.advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return l.container.read(checkIpNumProvider) == checks + 1; }));
    EXPECT_TRUE(acceptsConnections(l.port));
    EXPECT_TRUE(l.setup().isStart());

    // Staying on the excluded network closes the listeners; the proxy stays started.
    l.joinWifi(kCafe);
    l.clock.advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return !acceptsConnections(l.port); }));
    EXPECT_TRUE(l.setup().isStart());
    ASSERT_TRUE(waitUntil([&] { return l.container.read(checkIpNumProvider) == checks + 2; }));

    // Leaving it opens them again.
    l.joinWifi(QStringLiteral("Home"));
    l.clock.advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return acceptsConnections(l.port); }));
}

TEST(AppStateManager, LeavingAnExcludedNetworkWhileSignedOutSwitchesTheProxyOff)
{
    Lifecycle l;
    l.start();
    l.joinWifi(kCafe);
    l.clock.advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return !acceptsConnections(l.port); }));
    // Signing out while suspended changes what leaving does: instead of opening the listeners
    // again, the manager stops the proxy and autoRun reads false.
    l.signIn(false);
    l.joinWifi(std::nullopt);
    l.clock.advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return !l.setup().isStart(); }));
    EXPECT_FALSE(l.container.read(appSettingProvider).autoRun);
}

TEST(AppStateManager, TunWithAutomaticDnsAddsTheServerAndStoppingRestores)
{
    Lifecycle l;
    {
        // The inner scope closes the file, which flushes it, before a tool reads it as the servers
        // in force.
        QFile dns(l.tools.dir() + QStringLiteral("/dns"));
        ASSERT_TRUE(dns.open(QIODevice::WriteOnly));
        dns.write("192.168.1.1\n");
    }
    l.container.update(networkSettingProvider, [](NetworkProps p) {
        p.autoSetSystemDns = true;
        return p;
    });
    l.start();
    l.container.set(realTunEnableProvider, true);
    // The resolver is appended to the server already set, not put in its place.
    const QStringList added{QStringLiteral("-setdnsservers"), QStringLiteral("Wi-Fi"), QStringLiteral("192.168.1.1"),
                            QString::fromLatin1(MacOS::kDefaultResolverAddress)};
    ASSERT_TRUE(waitUntil([&] { return l.tools.callsOf(QStringLiteral("networksetup")).contains(added); }));

    runTask(l.setup().handleStop());
    // Whole argument lists are compared, so the earlier call with four arguments cannot pass for
    // this one with three.
    const QStringList restored{QStringLiteral("-setdnsservers"), QStringLiteral("Wi-Fi"), QStringLiteral("192.168.1.1")};
    ASSERT_TRUE(waitUntil([&] { return l.tools.callsOf(QStringLiteral("networksetup")).contains(restored); }));
}

// The settings go to the real preferences file the way the application wires
// them, and a new start seeds its cells from that file.
TEST(AppStateManager, TheDesktopTurningDarkReachesTheBrightnessAfterTheCurrentTurn)
{
    test::FixedAppearance appearance;
    appearance.dark = false;
    // The override stands before the harness, so the manager finds the fake appearance when it is
    // built and is gone before the override ends.
    ServiceOverride<SystemAppearance> useAppearance{appearance};
    Lifecycle l;
    l.container.set(systemBrightnessProvider, Brightness::light);
    appearance.dark = true;
    Q_EMIT appearance.prefersDarkChanged();
    EXPECT_EQ(l.container.read(systemBrightnessProvider), Brightness::light) << "not under a build in progress";
    EXPECT_TRUE(waitUntil([&] { return l.container.read(systemBrightnessProvider) == Brightness::dark; }));
}

TEST(AppStateManager, TwoChangesApartAreOneWriteThatTheNextStartReadsBack)
{
    Lifecycle l;
    auto keychain = std::make_shared<test::FakeCredentialStore>();
    const QString file = l.home.path() + QStringLiteral("/prefs.json");
    auto store = std::make_unique<Preferences>(file, keychain, l.home.path() + QStringLiteral("/.pw"));
    int writes = 0;
    // The sink only starts the save and returns; writes counts the requests, and the file turns up
    // later.
    storeAction(l.container).setSink([&](const Config &config) {
        ++writes;
        detachTask(store->saveConfig(config), QStringLiteral("save"));
    });

    l.container.update(windowSettingProvider, [](WindowProps p) {
        p.width = 900;
        return p;
    });
    l.clock.advance(300ms);
    l.container.update(appSettingProvider, [](AppSettingProps p) {
        // Flipping the value, rather than setting it, makes sure that a starting value read back
        // by mistake would not match.
        p.minimizeOnExit = !p.minimizeOnExit;
        return p;
    });
    const bool minimize = l.container.read(appSettingProvider).minimizeOnExit;
    // The second change at 300 ms restarted the 600 ms delay: nothing is written at 899 ms, and
    // the one write comes at 900 ms.
    l.clock.advance(599ms);
    EXPECT_EQ(writes, 0);
    l.clock.advance(1ms);
    EXPECT_EQ(writes, 1);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file); }));
    l.clock.advance(2s);
    EXPECT_EQ(writes, 1);

    Preferences reopened(file, keychain, l.home.path() + QStringLiteral("/.pw"));
    // A file that exists may not hold the new settings yet, so the wait is for the width itself.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Json> map = runTask(reopened.getConfigMap());
        return map && Config::realFromJson(&*map).windowProps.width == 900;
    }));
    const std::optional<Json> map = runTask(reopened.getConfigMap());
    StateContainer next;
    for (const Seed &seed : buildConfigOverrides(Config::realFromJson(&*map)))
        seed(next);
    EXPECT_EQ(next.read(windowSettingProvider).width, 900);
    EXPECT_EQ(next.read(appSettingProvider).minimizeOnExit, minimize);
}

} // namespace
} // namespace marigold
