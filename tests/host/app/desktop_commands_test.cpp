// What the tray menu and the global hot keys do in the application: each item
// and key reaches its action, the tray is the system action's, and a node
// picked in the tray is stored in the profile and switched in the real core.

#include "support/setup_harness.h"

#include "actions/proxies_action.h"
#include "actions/setup_action.h"
#include "actions/system_action.h"
#include "app/desktop_commands.h"
#include "l10n/app_localizations.h"
#include "managers/window_manager.h"
#include "platform/tray_service.h"
#include "providers/database_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "support/run_task.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace marigold {
namespace {

using test::runTask;
using test::SetupHarness;
using test::waitUntil;

// Adds recorders for the window to the harness. Showing, hiding and leaving append a word to
// windowSteps instead of touching a real window, so a test can compare the whole sequence. The
// callbacks capture this, so the object must stay in place and outlive whatever calls them.
struct DesktopCommands : SetupHarness {
    DesktopCommands()
    {
        SystemAction::Desktop desktop;
        // The view key decides between show and hide by this answer, so the two callbacks below
        // must keep visible up to date.
        desktop.isWindowVisible = [this]() -> QCoro::Task<bool> { co_return visible; };
        desktop.showWindow = [this]() -> QCoro::Task<void> {
            windowSteps.append(QStringLiteral("show"));
            visible = true;
            co_return;
        };
        desktop.hideWindow = [this]() -> QCoro::Task<void> {
            windowSteps.append(QStringLiteral("hide"));
            visible = false;
            co_return;
        };
        systemAction(container).setDesktop(desktop);
        windowActions.handleExit = [this]() -> QCoro::Task<void> {
            windowSteps.append(QStringLiteral("exit"));
            co_return;
        };
        windowActions.handleBackOrExit = [this]() -> QCoro::Task<void> {
            windowSteps.append(QStringLiteral("back or exit"));
            co_return;
        };
    }

    // The readers below ask the container anew on each call, so they see a change made by a
    // command just before.
    [[nodiscard]] Mode mode() { return container.read(patchVozidConfigProvider).mode; }
    [[nodiscard]] bool tun() { return container.read(patchVozidConfigProvider).tun.enable; }
    [[nodiscard]] bool systemProxy() { return container.read(networkSettingProvider).systemProxy; }
    [[nodiscard]] bool autoLaunch() { return container.read(appSettingProvider).autoLaunch; }
    [[nodiscard]] bool speed() { return container.read(appSettingProvider).showTrayTitle; }

    bool visible = false;
    QStringList windowSteps;
    WindowActions windowActions;
};

TEST(DesktopCommandsTest, EveryTrayItemAndHotKeyReachesItsAction)
{
    DesktopCommands h;
    // Tray and keys are built over the same container and window actions, which lets one undo what
    // the other has done.
    const TrayCommands tray = trayCommands(h.container, h.windowActions);
    const HotKeyManager::Actions keys = hotKeyActions(h.container, h.windowActions);

    // Each switch twice, once from the tray and once from a key where both have it.
    struct Case {
        const char *name;
        std::function<bool()> read;
        std::function<void()> fromTray;
        std::function<void()> fromKey;
    };
    // Auto launch and speed statistics have no hot key in this table, so the tray command stands
    // in both columns and is run twice.
    const Case switches[] = {
        {"tun", [&] { return h.tun(); }, tray.updateTun, [&] { keys.run(HotAction::tun); }},
        {"system proxy", [&] { return h.systemProxy(); }, tray.updateSystemProxy,
         [&] { keys.run(HotAction::proxy); }},
        {"auto launch", [&] { return h.autoLaunch(); }, tray.updateAutoLaunch, tray.updateAutoLaunch},
        {"speed statistics", [&] { return h.speed(); }, tray.updateSpeedStatistics, tray.updateSpeedStatistics},
    };
    // The first call must flip the value and the second must restore it. Comparing with the value
    // read beforehand makes the check independent of the defaults and leaves the settings as they
    // were.
    for (const Case &c : switches) {
        const bool before = c.read();
        c.fromTray();
        EXPECT_NE(c.read(), before) << c.name;
        c.fromKey();
        EXPECT_EQ(c.read(), before) << c.name;
    }

    // Setting global first gives the key a known starting point, from which the next mode is rule.
    tray.changeMode(Mode::global);
    EXPECT_EQ(h.mode(), Mode::global);
    keys.run(HotAction::mode);
    EXPECT_EQ(h.mode(), Mode::rule) << "the key cycles the mode";

    // The window: the tray shows it, the key switches it; exit and the close
    // shortcut take the window's own ways out.
    tray.showWindow();
    // The tray has just set visible to true, so the first press hides the window and the second
    // shows it again. With exit and close this makes five steps: show, hide, show, exit, back or
    // exit.
    keys.run(HotAction::view);
    keys.run(HotAction::view);
    tray.exit();
    keys.closeWindow();
    // The commands return nothing to wait on, so the test polls for the count before it compares
    // the order.
    EXPECT_TRUE(waitUntil([&] { return h.windowSteps.size() == 5; }));
    EXPECT_EQ(h.windowSteps, (QStringList{QStringLiteral("show"), QStringLiteral("hide"), QStringLiteral("show"),
                                          QStringLiteral("exit"), QStringLiteral("back or exit")}));

    // Start from the tray and from a key: the setup refuses it without an account.
    h.container.set(initProvider, true);
    h.signIn(false);
    tray.updateStart();
    keys.run(HotAction::start);
    // One refusal is expected from the tray and one from the key. Waiting for two notices proves
    // that both arrived, and the second one is then checked for its text.
    EXPECT_TRUE(waitUntil([&] { return h.dialogs.notices.size() == 2; }));
    EXPECT_EQ(h.dialogs.notices.value(1), AppLocalizations().loginRequiredMarigold());
}

TEST(DesktopCommandsTest, TheSystemActionRebuildsAndRemovesTheAttachedTray)
{
    DesktopCommands h;
    // Declared before the tray that refers to it, so that it is destroyed after it.
    QtTrayService service;
    auto tray = std::make_shared<Tray>(service, trayCommands(h.container, h.windowActions));
    attachTray(h.container, tray);
    trayManagerActions(h.container).updateTray();
    // updateTray gives no task to await, hence the polling. It is an ASSERT because the next line
    // dereferences the menu.
    ASSERT_TRUE(waitUntil([&] { return service.menu() != nullptr; }));
    EXPECT_EQ(service.menu()->actions().value(0)->text(), QStringLiteral("Show"));
    // The removal is awaited, so the icon can be checked straight away without polling.
    runTask(systemAction(h.container).desktop().destroyTray());
    EXPECT_EQ(service.icon(), nullptr);

    // With the tray gone (the root disposed), a late rebuild does nothing.
    tray.reset();
    // The test held the owning pointer, so after the reset the attached callbacks must cope with a
    // tray that no longer exists and must not create a new icon.
    runTask(systemAction(h.container).desktop().updateTray(Traffic{}, TrayState{}));
    EXPECT_EQ(service.icon(), nullptr);
}

TEST(DesktopCommandsTest, ANodePickedInTheTrayIsStoredAndSwitchedInTheCore)
{
    DesktopCommands h;
    h.connectCore();
    h.container.set(initProvider, true);
    // The order matters: the core has to be connected before a profile is applied, and the groups
    // are fetched after that so that "Proxy" can be looked up.
    runTask(h.setup().applyProfile());
    ProxiesAction &proxies = proxiesAction(h.container);
    runTask(proxies.updateGroups());
    const auto now = [&] { return getGroup(h.container.read(groupsProvider), QStringLiteral("Proxy")).value().now; };
    const QString before = now().value_or(QString());
    // Picks a node other than the current one, since choosing the same node again would prove
    // nothing. If DIRECT is selected the test takes "first", otherwise DIRECT.
    const QString picked = before == QStringLiteral("DIRECT") ? QStringLiteral("first") : QStringLiteral("DIRECT");

    trayCommands(h.container, h.windowActions).selectProxy(QStringLiteral("Proxy"), picked);
    // A missing profile gives nullopt, which never equals the picked name, so the wait below goes
    // on until it times out instead of failing on access.
    const auto stored = [&] {
        const auto profile = getProfile(h.container.read(profilesProvider), SetupHarness::kProfileId);
        return profile ? profile->selectedMap.value(QStringLiteral("Proxy")) : std::nullopt;
    };
    EXPECT_TRUE(waitUntil([&] { return stored() == picked; })) << "the profile remembers the node";
    // The provider holds the groups as last fetched, so every round asks the core again before
    // comparing; reading it alone could show the old node.
    EXPECT_TRUE(waitUntil([&] {
        runTask(proxies.updateGroups());
        return now() == picked;
    })) << "the core switched to it";
}

} // namespace
} // namespace marigold
