// The tray menu as data: its items and order for each state, what the items
// do, the title, and overlapping rebuilds.

#include "common/completer.h"
#include "l10n/app_localizations.h"
#include "managers/tray.h"
#include "managers/tray_manager.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "state/container.h"

#include "support/run_task.h"
#include "support/sample_records.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QLocale>

#include <gtest/gtest.h>

using namespace marigold;
using namespace Qt::StringLiterals;
using Kind = TrayMenuItem::Kind;

namespace {

// "-" for a separator, "group>" for a submenu, the message key otherwise.
QStringList outline(const QList<TrayMenuItem> &items)
{
    QStringList out;
    for (const TrayMenuItem &item : items) {
        if (item.kind == Kind::separator)
            out.append(u"-"_s);
        else if (item.kind == Kind::submenu)
            out.append(item.key + u">"_s);
        else
            out.append(item.key);
    }
    return out;
}

// Searches the top level only, so the nodes inside a group submenu are reached through children of
// the item found. The reference points into the list passed in and is valid just as long as that
// list.
const TrayMenuItem &itemOf(const QList<TrayMenuItem> &items, const QString &key)
{
    for (const TrayMenuItem &item : items) {
        if (item.key == key)
            return item;
    }
    // Static, so that the reference handed back after a miss outlives the call. A miss is recorded
    // as a failure, yet the test goes on with this blank item.
    static const TrayMenuItem none{};
    ADD_FAILURE() << "no item " << key.toStdString();
    return none;
}

// Leaves every field not set here at its default. In particular no node is stored as chosen for
// either group, so a test that wants a ticked node adds it to selectedMap itself.
TrayState stateWith(bool started, bool withGroups)
{
    TrayState state;
    state.isStart = started;
    state.port = 7890;
    if (withGroups) {
        state.groups = {test::group(GroupType::Selector, u"Proxy"_s, {u"HK"_s, u"JP"_s}),
                        test::group(GroupType::Selector, u"Media"_s, {u"DIRECT"_s, u"US"_s})};
    }
    return state;
}

TEST(TrayMenuTest, ItemsAndOrderFollowStartedAndGroups)
{
    struct Case {
        bool started;
        bool groups;
        QStringList expected;
    };
    // The four rows are all the combinations of the two flags. Each optional block brings its own
    // closing separator, so no two separators ever meet: the plain menu has 11 entries, the groups
    // add 3 (Proxy, Media, separator), the started state adds 3 (tun, enableProxy, separator), and
    // both together give 17. When both are there, the groups come before tun.
    const Case cases[] = {
        {false, false,
         {u"show"_s, u"start"_s, u"speedStatistics"_s, u"-"_s, u"smartRouting"_s, u"globalProxy"_s, u"-"_s,
          u"autoLaunch"_s, u"copyEnvVar"_s, u"-"_s, u"exit"_s}},
        {true, false,
         {u"show"_s, u"stop"_s, u"speedStatistics"_s, u"-"_s, u"smartRouting"_s, u"globalProxy"_s, u"-"_s, u"tun"_s,
          u"enableProxy"_s, u"-"_s, u"autoLaunch"_s, u"copyEnvVar"_s, u"-"_s, u"exit"_s}},
        {false, true,
         {u"show"_s, u"start"_s, u"speedStatistics"_s, u"-"_s, u"smartRouting"_s, u"globalProxy"_s, u"-"_s,
          u"Proxy>"_s, u"Media>"_s, u"-"_s, u"autoLaunch"_s, u"copyEnvVar"_s, u"-"_s, u"exit"_s}},
        {true, true,
         {u"show"_s, u"stop"_s, u"speedStatistics"_s, u"-"_s, u"smartRouting"_s, u"globalProxy"_s, u"-"_s,
          u"Proxy>"_s, u"Media>"_s, u"-"_s, u"tun"_s, u"enableProxy"_s, u"-"_s, u"autoLaunch"_s, u"copyEnvVar"_s,
          u"-"_s, u"exit"_s}},
    };
    for (const Case &k : cases) {
        // Built with no command wired, since the layout must not depend on the commands.
        const auto items = buildTrayMenu(stateWith(k.started, k.groups), {});
        EXPECT_EQ(outline(items), k.expected) << "started " << k.started << " groups " << k.groups;
        for (const TrayMenuItem &item : items)
            EXPECT_TRUE(item.enabled);
    }
}

TEST(TrayMenuTest, LabelsComeFromTheCurrentLanguage)
{
    // The loaded language is shared by the whole process. It is reset here so that an earlier
    // test's language does not count, and again at the end so that this one does not reach later
    // tests.
    AppLocalizations::resetForTesting();
    AppLocalizations::load(*localeForString(u"en"_s));
    // A menu carries the words of the language loaded when it was built, which is why the Japanese
    // check below builds a new one instead of looking at this one again.
    const auto stopped = buildTrayMenu(stateWith(false, false), {});
    EXPECT_EQ(itemOf(stopped, u"start"_s).label, u"Start"_s);
    EXPECT_EQ(itemOf(stopped, u"copyEnvVar"_s).label, u"Copying environment variables"_s);
    AppLocalizations::load(*localeForString(u"ja"_s));
    // Only a difference from the English word is asked for, so the Japanese wording may change
    // freely. The temporary menu lives until the end of the full expression, which keeps the
    // reference from itemOf valid for the comparison.
    EXPECT_NE(itemOf(buildTrayMenu(stateWith(false, false), {}), u"start"_s).label, u"Start"_s);
    AppLocalizations::resetForTesting();
}

TEST(TrayMenuTest, ASystemLocaleWithoutATableStillGivesWordsNotKeys)
{
    struct Case {
        QString system;
        QStringList labels; // show, speedStatistics, exit
    };
    const QStringList english{u"Show"_s, u"Speed statistics"_s, u"Exit"_s};
    // C and de_DE have to fall back to the same words as en_US. The zh_TW row expects simplified
    // characters, so a region without words of its own still gets Chinese and not English.
    const Case cases[] = {
        {u"C"_s, english},
        {u"de_DE"_s, english},
        {u"en_US"_s, english},
        {u"ja_JP"_s, {u"表示"_s, u"速度統計"_s, u"終了"_s}},
        {u"zh_TW"_s, {u"显示"_s, u"网速统计"_s, u"退出"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.system.toStdString());
        // Reset for every row; otherwise a row whose load changed nothing could pass on the words
        // left by the row before.
        AppLocalizations::resetForTesting();
        // Built from the ordered list that Qt derives from the locale name, so the order of
        // preference reaches startupLocale unchanged.
        QList<Locale> preferred;
        for (const QString &tag : QLocale(c.system).uiLanguages())
            preferred << Locale::fromLanguageTag(tag);
        // As the start-up loads it: no stored language, the system's preferences.
        AppLocalizations::load(startupLocale(std::nullopt, preferred));
        const auto menu = buildTrayMenu(stateWith(false, false), {});
        EXPECT_EQ((QStringList{itemOf(menu, u"show"_s).label, itemOf(menu, u"speedStatistics"_s).label,
                               itemOf(menu, u"exit"_s).label}),
                  c.labels);
    }
    AppLocalizations::resetForTesting();
}

TEST(TrayMenuTest, TicksFollowModeSwitchesAndSelection)
{
    // Started and with groups, because tun, enableProxy and the two submenus are in the menu only
    // then and itemOf would fail on them otherwise.
    TrayState state = stateWith(true, true);
    state.mode = Mode::global;
    state.tunEnable = true;
    state.systemProxy = false;
    state.autoLaunch = true;
    state.showTrayTitle = true;
    // Proxy gets a stored choice and Media does not, so one menu shows both cases.
    state.selectedMap.insert(u"Proxy"_s, u"JP"_s);
    auto items = buildTrayMenu(state, {});
    EXPECT_FALSE(itemOf(items, u"smartRouting"_s).checked);
    EXPECT_TRUE(itemOf(items, u"globalProxy"_s).checked);
    EXPECT_TRUE(itemOf(items, u"tun"_s).checked);
    EXPECT_FALSE(itemOf(items, u"enableProxy"_s).checked);
    EXPECT_TRUE(itemOf(items, u"autoLaunch"_s).checked);
    EXPECT_TRUE(itemOf(items, u"speedStatistics"_s).checked);
    EXPECT_FALSE(itemOf(items, u"stop"_s).checked);
    // Refers into items, so it must not be used after items is assigned again further down. The
    // children keep the order of the group: index 0 is HK, index 1 is JP.
    const auto &proxy = itemOf(items, u"Proxy"_s).children;
    ASSERT_EQ(proxy.size(), 2);
    EXPECT_FALSE(proxy[0].checked);
    EXPECT_TRUE(proxy[1].checked);
    // No stored choice and no `now`: nothing ticked.
    for (const TrayMenuItem &node : itemOf(items, u"Media"_s).children)
        EXPECT_FALSE(node.checked) << node.key.toStdString();

    // Direct mode has no item of its own in this menu, so neither of the two mode items may keep a
    // tick.
    state.mode = Mode::direct;
    items = buildTrayMenu(state, {});
    EXPECT_FALSE(itemOf(items, u"smartRouting"_s).checked);
    EXPECT_FALSE(itemOf(items, u"globalProxy"_s).checked);
}

TEST(TrayMenuTest, ItemsRunTheirCommands)
{
    // The commands hold this list by reference and append to it, so it records which command ran,
    // with what argument and in what order.
    QStringList calls;
    TrayCommands commands;
    commands.showWindow = [&] { calls << u"show"_s; };
    commands.updateStart = [&] { calls << u"start"_s; };
    commands.changeMode = [&](Mode mode) { calls << u"mode "_s + enumName(mode); };
    commands.selectProxy = [&](const QString &group, const QString &proxy) { calls << group + u"/"_s + proxy; };
    commands.copyEnv = [&](int port) { calls << u"copy %1"_s.arg(port); };
    commands.exit = [&] { calls << u"exit"_s; };
    // The state is stopped, so the second item has the key start; its command is updateStart. The
    // state's port, 7890, is what the copy command must receive.
    const auto items = buildTrayMenu(stateWith(false, true), commands);
    for (const QString &key : {u"show"_s, u"start"_s, u"smartRouting"_s, u"globalProxy"_s, u"copyEnvVar"_s, u"exit"_s})
        itemOf(items, key).onClick();
    // Index 1 of Media is US. The click has to pass on the group's name as well as the node's,
    // which gives Media/US.
    itemOf(items, u"Media"_s).children[1].onClick();
    // Commands left unwired do nothing.
    itemOf(items, u"autoLaunch"_s).onClick();
    // Follows the order of the clicks: the six keys of the loop, then the submenu node. The click
    // on autoLaunch leaves no entry. Smart routing stands for the rule mode.
    EXPECT_EQ(calls, (QStringList{u"show"_s, u"start"_s, u"mode rule"_s, u"mode global"_s, u"copy 7890"_s,
                                  u"exit"_s, u"Media/US"_s}));
}

TEST(TrayMenuTest, TheShellLineIsExact)
{
    // The port is written as plain digits, with no digit grouping and no padding, because the line
    // is meant to be pasted into a shell.
    EXPECT_EQ(proxyEnvLine(7890), u"export all_proxy=http://127.0.0.1:7890"_s);
    EXPECT_EQ(proxyEnvLine(1), u"export all_proxy=http://127.0.0.1:1"_s);
}

// A tray whose icon is set only when the test says so, to hold an update open.
class HeldTray final : public TrayService {
public:
    // Records the path first and then, while hold is set, suspends until the test completes the
    // matching entry in waits. That stops an update right after its icon step, before it has set a
    // menu. The path is taken by value, so it stays alive across the suspension.
    QCoro::Task<void> setIcon(QString path) override
    {
        icon = path;
        if (hold) {
            Completer<void> wait;
            // Stored before the await, since after it the test would have no handle to wake this
            // call. The stored copy and the awaited one act on the same wait.
            waits.append(wait);
            co_await wait;
        }
    }
    QCoro::Task<void> setToolTip(QString text) override
    {
        toolTip = text;
        co_return;
    }
    QCoro::Task<void> setContextMenu(QList<TrayMenuItem> items) override
    {
        menu = std::move(items);
        // Counts the menus that arrive, so that a test can tell a menu that was dropped from one
        // that was set and then overwritten.
        ++menus;
        co_return;
    }
    QCoro::Task<void> setTitle(QString text) override
    {
        title = text;
        co_return;
    }
    QCoro::Task<void> popUpContextMenu() override { co_return; }
    QCoro::Task<void> destroy() override
    {
        destroyed = true;
        co_return;
    }

    bool hold = false;
    QList<Completer<void>> waits;
    QString icon;
    QString toolTip;
    QList<TrayMenuItem> menu;
    int menus = 0;
    // Starts as a word no update would produce, so a title set to empty differs from a title never
    // set.
    QString title = u"unset"_s;
    bool destroyed = false;
};

TEST(TrayTest, UpdateSetsIconToolTipMenuThenTitle)
{
    HeldTray service;
    Tray tray(service, {});
    TrayState state = stateWith(true, false);
    state.showTrayTitle = false;
    // The traffic is not zero, so an empty title can only come from the switch being off.
    test::runTask(tray.update(Traffic{2048, 0}, state));
    EXPECT_EQ(service.icon, u"assets/images/icon/status_1.png"_s);
    EXPECT_EQ(service.toolTip, u"MARIGOLD"_s);
    // Index 1 is the start or stop entry. For a list that is too short, value gives an empty
    // string, so the comparison fails instead of the test crashing.
    EXPECT_EQ(outline(service.menu).value(1), u"stop"_s);
    EXPECT_EQ(service.title, QString()); // off: empty even while traffic flows

    // The same traffic with the title on. The check for non-empty text below makes sure that two
    // empty strings are not what is being compared.
    test::runTask(tray.updateTrayTitle(true, Traffic{2048, 0}));
    EXPECT_EQ(service.title, Traffic({2048, 0}).trayTitle());
    EXPECT_FALSE(service.title.isEmpty());
    test::runTask(tray.destroy());
    EXPECT_TRUE(service.destroyed);
}

TEST(TrayTest, OverlappingRebuildsKeepTheNewestMenu)
{
    HeldTray service;
    service.hold = true;
    Tray tray(service, {});
    // Both updates run at once up to the held icon step, so waits[0] belongs to the older update
    // and waits[1] to the newer.
    auto older = tray.update({}, stateWith(false, false));
    auto newer = tray.update({}, stateWith(true, true));
    ASSERT_EQ(service.waits.size(), 2);
    // The newer one gets through first, then the older one wakes up late.
    service.waits[1].complete();
    test::runTask(std::move(newer));
    // The older update resumes after the newer menu is in place. It must notice that it has been
    // overtaken and leave the menu alone.
    service.waits[0].complete();
    test::runTask(std::move(older));
    // One menu and not two: the stale update never called setContextMenu, not even for a moment.
    EXPECT_EQ(service.menus, 1);
    EXPECT_EQ(outline(service.menu).value(1), u"stop"_s);
    // Seven entries come before the groups: show, stop, speedStatistics, a separator,
    // smartRouting, globalProxy and another separator.
    EXPECT_EQ(outline(service.menu).value(7), u"Proxy>"_s);
}

TEST(TrayTest, CopyingTheEnvironmentLinePutsExactlyItOnTheClipboard)
{
    HeldTray service;
    Tray tray(service, {});
    TrayState state = stateWith(false, false);
    // Differs from the 7890 that stateWith sets, so the copied line proves that the port comes
    // from the state.
    state.port = 7891;
    test::runTask(tray.update({}, state));
    // A known text on the clipboard first, so that the click, and not something left over,
    // accounts for the line read back.
    QGuiApplication::clipboard()->setText(u"before"_s);
    itemOf(service.menu, u"copyEnvVar"_s).onClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"export all_proxy=http://127.0.0.1:7891"_s);
}

TEST(TrayManagerTest, StateChangesRebuildTheTrayAndTrafficOnlyTheTitle)
{
    StateContainer container;
    HeldTray service;
    Tray tray(service, {});
    int rebuilds = 0;
    int shows = 0;
    TrayManager manager(container, service, tray,
                        {[&] { ++rebuilds; }, [&] { ++shows; }, {}});
    EXPECT_EQ(rebuilds, 0); // the first menu is the start-up's

    container.set(isStartProvider, true);
    EXPECT_EQ(rebuilds, 1);
    // Setting the value it already has is no change, so it must not cause another rebuild.
    container.set(isStartProvider, true);
    EXPECT_EQ(rebuilds, 1);

    container.update(appSettingProvider, [](AppSettingProps p) {
        p.showTrayTitle = false;
        return p;
    });
    // Traffic arrives while the title is switched off; the title has to stay empty.
    container.update(trafficsProvider, [](FixedList<Traffic> list) {
        list.add(Traffic{4096, 1024});
        return list;
    });
    EXPECT_EQ(service.title, QString());
    // A baseline instead of a fixed number, because switching the title off above may count as a
    // rebuild too.
    const int afterSwitch = rebuilds;
    container.update(appSettingProvider, [](AppSettingProps p) {
        p.showTrayTitle = true;
        return p;
    });
    // The switch is part of the menu (its tick) and of the title, shown at once.
    EXPECT_EQ(rebuilds, afterSwitch + 1);
    EXPECT_EQ(service.title, Traffic({4096, 1024}).trayTitle());
    // One more sample with the title on: the title follows it while the rebuild count stays where
    // it was.
    container.update(trafficsProvider, [](FixedList<Traffic> list) {
        list.add(Traffic{1, 1});
        return list;
    });
    EXPECT_EQ(rebuilds, afterSwitch + 1);
    EXPECT_EQ(service.title, Traffic({1, 1}).trayTitle());

    Q_EMIT service.iconPressed();
    EXPECT_EQ(shows, 1);
}

} // namespace
