// The advanced hub, the network screen and the TUN rows over the real
// settings cells; the fall-back of the switches with the real core manager.

#include "config_screen.h"

#include "managers/core_manager.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "views/config/advanced_config_view.h"
#include "views/config/network_list_view.h"
#include "views/config/network_rows.h"
#include "views/tools/tools_view.h"
#include "widgets/frame/app_bar.h"
#include "widgets/lists/input_pages.h"

#include <QVBoxLayout>

using namespace marigold;
using test::ConfigScreen;
using test::settleScreen;

namespace {

// Gives a copy read at the moment of the call, so a test has to call it again after a tap to see
// what the tap wrote.
PatchVozidConfig patchOf(ConfigScreen &s)
{
    return s.container.read(patchVozidConfigProvider);
}

// As with patchOf, a result kept across a tap still holds the old settings.
NetworkProps networkOf(ConfigScreen &s)
{
    return s.container.read(networkSettingProvider);
}

} // namespace

TEST(NetworkScreen, TheHubLeadsToTheNetworkListWithItsTwoSections)
{
    ConfigScreen s;
    auto *hub = s.show(new AdvancedConfigView(s.container));
    EXPECT_EQ(hub->scaffold()->builtAppBar()->title(), QStringLiteral("Advanced configuration"));
    // The two lists run in parallel: index i joins a row's key to its title, so for i = 2 the row
    // "advanced.dns" must be titled "DNS". A new row needs an entry at the same place in both.
    const QStringList names{"network", "onDemand", "dns", "addedRules", "script"};
    const QStringList titles{"Network", "On Demand", "DNS", "Added rules", "Script"};
    for (int i = 0; i < names.size(); ++i) {
        ListItem *row = s.row(QStringLiteral("advanced.") + names[i]);
        // This has to be an ASSERT, since the next line goes through the pointer.
        ASSERT_NE(row, nullptr) << names[i].toStdString();
        EXPECT_EQ(row->tile()->title(), titles[i]);
    }
    EXPECT_EQ(s.row(QStringLiteral("advanced.dns"))->tile()->subtitle(), QStringLiteral("Update DNS related settings"));
    test::keepScreenshot(s.window.grab().toImage(), QStringLiteral("advanced-config.png"));

    s.tap(QStringLiteral("advanced.network"));
    auto *list = s.topPage<NetworkListView>();
    ASSERT_NE(list, nullptr);
    // The whole list is compared in order, headings marked with "# ", so a row that is added,
    // moved or dropped fails here.
    EXPECT_EQ(ConfigScreen::listed(list), (QStringList{"# System", "Enable Proxy", "Bypass domain", "# Options", "TUN",
                                                       "Auto set system DNS", "Stack mode"}));
    EXPECT_EQ(s.row(QStringLiteral("network.tunStack"))->tile()->subtitle(), QStringLiteral("mixed"));
    test::keepScreenshot(s.window.grab().toImage(), QStringLiteral("network-list.png"));
}

TEST(NetworkScreen, TheToolsFormOpensTheSheetOnATapAndFlipsOnlyFromItsSwitch)
{
    ConfigScreen s;
    s.show(new ToolsView(s.container));
    // The flips below mean something only if TUN starts off.
    ASSERT_FALSE(patchOf(s).tun.enable);

    // This tap lands on the row and not on its switch: the setting must stay off while the sheet
    // takes the navigator from depth 1 to 2.
    s.tap(QStringLiteral("tools.tun"));
    EXPECT_FALSE(patchOf(s).tun.enable);
    ASSERT_EQ(s.root->depth(), 2);
    ASSERT_NE(s.window.findChild<QWidget *>(QStringLiteral("tunSheet")), nullptr);
    test::keepScreenshot(s.window.grab().toImage(), QStringLiteral("tun-sheet.png"));

    // The sheet's plain row flips on a tap anywhere; the hub's row follows at once.
    s.tap(QStringLiteral("network.tun"));
    EXPECT_TRUE(patchOf(s).tun.enable);
    EXPECT_TRUE(s.switchOf(QStringLiteral("network.tun")));
    EXPECT_TRUE(s.switchOf(QStringLiteral("tools.tun")));

    // A dismissed stack dialog keeps the stack; a choice is stored with the rest of TUN kept.
    s.tap(QStringLiteral("network.tunStack"));
    // One step back takes away the dialog alone; the sheet stays open, and its stack row is tapped
    // again right after.
    s.back();
    EXPECT_EQ(patchOf(s).tun.stack, TunStack::mixed);
    s.tap(QStringLiteral("network.tunStack"));
    s.choose(QStringLiteral("system"));
    // The expected value starts from the defaults and changes just the two fields touched here.
    // Comparing the whole struct catches a write that would lose one of the other TUN fields.
    Tun expected = Tun{};
    expected.enable = true;
    expected.stack = TunStack::system;
    EXPECT_EQ(patchOf(s).tun, expected);
    EXPECT_EQ(s.row(QStringLiteral("network.tunStack"))->tile()->subtitle(), QStringLiteral("system"));

    // The second step back closes the sheet itself, which brings the depth from 2 to 1.
    s.back();
    ASSERT_EQ(s.root->depth(), 1);
    // The switch itself flips without opening anything.
    auto *toggle = s.row(QStringLiteral("tools.tun"))->findChild<CommonSwitch *>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("TUN"));
    // The click goes straight to the switch inside the row. The same row opened the sheet when
    // tapped above, so the depth staying at 1 shows that the switch keeps the click to itself.
    QTest::mouseClick(toggle, Qt::LeftButton);
    settleScreen();
    EXPECT_FALSE(patchOf(s).tun.enable);
    EXPECT_EQ(s.root->depth(), 1);
    EXPECT_FALSE(s.switchOf(QStringLiteral("tools.tun")));
}

TEST(NetworkScreen, TheBypassEditorStoresAReorderAndItsResetReturnsToTheOpenedList)
{
    ConfigScreen s;
    // Three different entries make any change of order visible. They are stored before the counter
    // below is attached, so this update is not counted.
    s.container.update(networkSettingProvider, [](NetworkProps n) {
        n.bypassDomain = {"a.lan", "b.lan", "c.lan"};
        return n;
    });
    s.show(AdvancedConfigView::networkPage(s.container));
    int writes = 0;
    // The callback holds the counter by reference. The counter is declared first and so outlives
    // the subscription.
    const Subscription counting =
        s.container.watch(networkSettingProvider, [&writes](const NetworkProps &, const NetworkProps &) { ++writes; });

    s.tap(QStringLiteral("network.bypassDomain"));
    auto *editor = s.topPage<ListInputPage>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->result().toStringList(), (QStringList{"a.lan", "b.lan", "c.lan"}));
    // Moves the entry at index 2 to index 0: a, b, c becomes c, a, b.
    editor->reorder(2, 0);
    s.back();
    EXPECT_EQ(networkOf(s).bypassDomain, (QStringList{"c.lan", "a.lan", "b.lan"}));
    // The whole edit, from opening the editor to leaving it, reaches the settings as one change.
    EXPECT_EQ(writes, 1);

    // The editor's reset goes back to the list it opened with, not to the defaults.
    s.tap(QStringLiteral("network.bypassDomain"));
    // The earlier editor was left with back(), so the pointer must be fetched again after each tap
    // that opens one.
    editor = s.topPage<ListInputPage>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    editor->deleteSelected();
    ASSERT_TRUE(editor->entries().isEmpty());
    QTest::mouseClick(editor->resetButton(), Qt::LeftButton);
    settleScreen();
    // The reset asks first, and the list comes back only after this answer. The events are settled
    // before it so that the question is up.
    s.press(QStringLiteral("Confirm"));
    EXPECT_EQ(editor->result().toStringList(), (QStringList{"c.lan", "a.lan", "b.lan"}));
    s.back();
    EXPECT_EQ(networkOf(s).bypassDomain, (QStringList{"c.lan", "a.lan", "b.lan"}));
    // The count is still 1: neither the deletion, nor the reset, nor leaving with the list as it
    // was makes a further change to the stored setting.
    EXPECT_EQ(writes, 1);

    // An emptied list is stored as empty.
    s.tap(QStringLiteral("network.bypassDomain"));
    editor = s.topPage<ListInputPage>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    editor->deleteSelected();
    s.back();
    EXPECT_TRUE(networkOf(s).bypassDomain.isEmpty());
}

TEST(NetworkScreen, WithoutACoreTheProxySwitchesFallBackOff)
{
    ConfigScreen s;
    // Nothing calls the manager by name; it works by being alive over the same container,
    // controller and events as the screen, so it must stay in scope until the last check.
    CoreManager manager(s.container, *s.controller, s.events);
    s.container.update(networkSettingProvider, [](NetworkProps n) {
        n.systemProxy = false;
        return n;
    });
    // TUN starts on and the system proxy off, so a single tap on the proxy row has to end with
    // both of them off.
    s.container.update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.tun.enable = true;
        return p;
    });
    s.show(AdvancedConfigView::networkPage(s.container));
    ASSERT_NE(s.container.read(coreStatusProvider), CoreStatus::connected);

    s.tap(QStringLiteral("network.systemProxy"));
    // The fall-back need not be finished when the tap returns, so the stored value is waited for,
    // and the screen is settled before its switches are read.
    ASSERT_TRUE(test::waitUntil([&] { return !networkOf(s).systemProxy; }));
    settleScreen();
    // TUN was not tapped, so finding it off shows that the fall-back drops it together with the
    // system proxy. The two VPN flags below go the same way.
    EXPECT_FALSE(patchOf(s).tun.enable);
    EXPECT_FALSE(s.container.read(vpnSettingProvider).enable);
    EXPECT_FALSE(s.container.read(vpnSettingProvider).systemProxy);
    EXPECT_FALSE(s.switchOf(QStringLiteral("network.systemProxy")));
    EXPECT_FALSE(s.switchOf(QStringLiteral("network.tun")));
}

TEST(NetworkScreen, TheVpnRowsWriteTheirOwnFlags)
{
    ConfigScreen s;
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // These two rows are not among those the network page lists in the first test, so they are put
    // on a bare page of their own.
    column->addWidget(vpnItem(s.container));
    column->addWidget(vpnSystemProxyItem(s.container));
    s.show(page);
    s.tap(QStringLiteral("network.vpnSystemProxy"));
    // Both flags start on. The first tap turns off the system proxy and leaves the VPN on, and the
    // second then turns off the VPN, so neither row writes the other's flag.
    EXPECT_TRUE(s.container.read(vpnSettingProvider).enable);
    EXPECT_FALSE(s.container.read(vpnSettingProvider).systemProxy);
    s.tap(QStringLiteral("network.vpn"));
    EXPECT_FALSE(s.container.read(vpnSettingProvider).enable);
    EXPECT_EQ(s.row(QStringLiteral("network.vpn"))->tile()->subtitle(),
              QStringLiteral("When enabled, system VPN handles device network requests"));
}
