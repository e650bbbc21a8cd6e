/*
 * Checks how the setup of a profile is put together from the profile list, the settings and rows
 * of a real database, and how smaller cells for the tray, hot keys, system DNS and update
 * parameters follow their inputs. The fixture stores its rows first and then seeds the profile
 * list, so the list is fixed while rules, groups and scripts come from the tables. Setup states
 * load asynchronously, so the tests go through read(), which waits for the load. The other cells
 * need no database and are read at once from a bare container.
 */
#include "database/daos.h"
#include "models/time_codec.h"
#include "providers/database_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/setup_providers.h"

#include "support/qt_printers.h"
#include "support/sample_records.h"
#include "support/run_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::ids;
using marigold::test::proxyGroup;
using marigold::test::runTask;

namespace {

Rule setupRule(qint64 id)
{
    return test::rule(id, QStringLiteral("r%1.example").arg(id));
}

Profile profile(qint64 id, OverwriteType type, std::optional<qint64> scriptId = {})
{
    Profile p;
    p.id = id;
    p.label = QStringLiteral("p%1").arg(id);
    p.overwriteType = type;
    p.scriptId = scriptId;
    return p;
}

// A real database file: global rules 1..3; profile 7 (standard) adds rule 4
// and disables rule 2; profile 8 (custom) has rule 5 and a group; script 4
// exists, script 3 does not.
class SetupStateTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared before the container and the override. Members are destroyed in reverse, so the
    // database object outlives both.
    Database db{[p = dir.filePath(QStringLiteral("database.sqlite"))] { return p; }};
    StateContainer c;
    // The three script profiles differ in what they point to: 9 names script 3, which is not
    // stored, 10 names the stored script 4, and 11 names none.
    QList<Profile> profiles{profile(7, OverwriteType::standard), profile(8, OverwriteType::custom),
                            profile(9, OverwriteType::script, 3), profile(10, OverwriteType::script, 4),
                            profile(11, OverwriteType::script)};

    ServiceOverride<Database> useDb{db};

    void SetUp() override
    {
        const Script script{4, QStringLiteral("tidy"), QDateTime::fromSecsSinceEpoch(1'700'000'000)};
        // A link without a profile id makes its rule global. Rule 2 has two links, one global and
        // one that disables it for profile 7, so it applies everywhere except there.
        runTask(db.restore(profiles, {script}, {setupRule(1), setupRule(2), setupRule(3), setupRule(4), setupRule(5)},
                           {ProfileRuleLink{std::nullopt, 1, std::nullopt, QStringLiteral("a1")},
                            ProfileRuleLink{std::nullopt, 2, std::nullopt, QStringLiteral("a2")},
                            ProfileRuleLink{std::nullopt, 3, std::nullopt, QStringLiteral("a3")},
                            ProfileRuleLink{7, 4, RuleScene::added, QStringLiteral("a4")},
                            ProfileRuleLink{7, 2, RuleScene::disabled, QStringLiteral("a5")},
                            ProfileRuleLink{8, 5, RuleScene::custom, QStringLiteral("a6")}},
                           {proxyGroup(1, 8, QStringLiteral("Custom"))}));
        // The list as given, not as the stored table streams it.
        c.seed(profilesProvider, profiles);
    }
    // The test that closes the database itself makes this a second close.
    void TearDown() override { runTask(db.close()); }

    // Blocks until the load has ended, then returns the state or throws if the load failed.
    SetupState read(std::optional<qint64> id) { return runTask(readAsync(c, setupStateProvider(id))); }
};

} // namespace

TEST_F(SetupStateTest, EachOverwriteTypeReadsItsOwnRows)
{
    // No profile or link uses id 42, so the query returns just the global rules 1, 2 and 3. The
    // same list is expected again for the unknown profile further down.
    const QList<qint64> globalRules = ids(runTask(db.rulesDao().queryAddedRules(42).get()));
    ASSERT_EQ(globalRules.size(), 3);

    const SetupState standard = read(7);
    EXPECT_EQ(standard.overwriteType, OverwriteType::standard);
    // Compared with the query itself, so the order has to agree as well. The rules are 1 and 3
    // from the global ones plus 4 of its own, without the disabled 2.
    EXPECT_EQ(ids(standard.addedRules), ids(runTask(db.rulesDao().queryAddedRules(7).get())));
    EXPECT_TRUE(ids(standard.addedRules).contains(4));
    EXPECT_FALSE(ids(standard.addedRules).contains(2));
    EXPECT_TRUE(standard.rules.isEmpty() && standard.proxyGroups.isEmpty() && !standard.script);

    const SetupState custom = read(8);
    EXPECT_EQ(custom.overwriteType, OverwriteType::custom);
    // A custom profile gets its own rule alone; the global rules do not join in.
    EXPECT_EQ(ids(custom.rules), QList<qint64>{5});
    ASSERT_EQ(custom.proxyGroups.size(), 1);
    EXPECT_EQ(custom.proxyGroups[0].name, QStringLiteral("Custom"));
    EXPECT_TRUE(custom.addedRules.isEmpty());

    // A script id that finds no row gives the same result as no id at all: the type stays script,
    // the script is empty, and the load does not fail.
    const struct {
        qint64 id;
        std::optional<qint64> script;
    } scripts[] = {{9, std::nullopt}, {10, 4}, {11, std::nullopt}};
    for (const auto &k : scripts) {
        SCOPED_TRACE(k.id);
        const SetupState state = read(k.id);
        EXPECT_EQ(state.overwriteType, OverwriteType::script);
        EXPECT_EQ(state.script ? std::optional<qint64>(state.script->id) : std::nullopt, k.script);
        EXPECT_TRUE(state.rules.isEmpty() && state.proxyGroups.isEmpty() && state.addedRules.isEmpty());
    }

    // An id without a profile: standard, with the global added rules alone.
    const SetupState unknown = read(42);
    EXPECT_EQ(unknown.profileId, 42);
    EXPECT_EQ(unknown.overwriteType, OverwriteType::standard);
    EXPECT_EQ(ids(unknown.addedRules), globalRules);

    // No id at all: standard, nothing read, the current DNS settings.
    c.set(overrideDnsProvider, true);
    // Changed before the read without an id, so the checks can tell the current settings from the
    // defaults.
    c.update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.dns.listen = QStringLiteral("127.0.0.1:5353");
        return p;
    });
    const SetupState none = read(std::nullopt);
    EXPECT_EQ(none.profileId, std::nullopt);
    EXPECT_EQ(none.overwriteType, OverwriteType::standard);
    EXPECT_TRUE(none.addedRules.isEmpty() && none.rules.isEmpty() && none.proxyGroups.isEmpty() && !none.script);
    EXPECT_TRUE(none.overrideDns);
    EXPECT_EQ(none.dns.listen, QStringLiteral("127.0.0.1:5353"));
}

TEST_F(SetupStateTest, LastUpdateInMillisecondsRoundsDown)
{
    // The dates before 1970 are the telling ones: half a millisecond before the epoch is -0.5,
    // which rounds down to -1, while cutting off the fraction would give 0. After the epoch both
    // ways agree, as 1.5 gives 1.
    const struct {
        const char *text;
        std::optional<qint64> ms;
    } cases[] = {
        {"1970-01-01T00:00:00.001500Z", 1},
        {"1969-12-31T23:59:59.999500Z", -1},
        {"1969-12-31T23:59:59.9999Z", -1},
        {"2024-05-01T10:00:00.123999Z", 1'714'557'600'123},
        {nullptr, std::nullopt},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text ? k.text : "no date");
        Profile p = profile(7, OverwriteType::standard);
        if (k.text)
            p.lastUpdateDate = tryParseIsoDateTime(QString::fromLatin1(k.text));
        // The whole list is replaced by this one profile. The setup of profile 7 depends on it, so
        // the next read has the new date.
        c.set(profilesProvider, {p});
        EXPECT_EQ(read(7).profileLastUpdateDate, k.ms);
    }
}

TEST_F(SetupStateTest, LoadsAgainOnlyWhenItsInputsChange)
{
    auto &cell = c.cell(setupStateProvider(7));
    // Watched for the whole test, so the cell stays in use between the reads and its load number
    // can be compared.
    auto keep = cell.watch([](auto &, auto &) {});
    (void)read(7);
    // Taken after the first load has finished; the number goes up by one with each further load.
    const quint64 loads = cell.get().load;

    // Selections are no input of the setup.
    c.update(profilesProvider, [](QList<Profile> list) {
        // The profile does change and the list with it, so this shows that the setup compares the
        // fields it needs and not the whole profile.
        list[0].selectedMap.insert(QStringLiteral("Proxy"), QStringLiteral("HK"));
        return list;
    });
    EXPECT_EQ(cell.get().load, loads);

    c.update(profilesProvider, [](QList<Profile> list) {
        list[0].overwriteType = OverwriteType::custom;
        return list;
    });
    EXPECT_EQ(read(7).overwriteType, OverwriteType::custom);
    // Exactly one more: a single change must not set off two loads.
    EXPECT_EQ(cell.get().load, loads + 1);
}

TEST_F(SetupStateTest, ADatabaseFailureReachesTheReader)
{
    // Closed before the first read, so it is the load itself that fails. The reader must get the
    // error and not an empty setup that looks valid.
    runTask(db.close());
    EXPECT_THROW(read(7), AsyncValueError);
}

TEST(SetupCells, TrayTitleHotKeysAndSystemDns)
{
    StateContainer c;
    EXPECT_EQ(c.read(trayTitleStateProvider), (TrayTitleState{Traffic{}, true}));
    c.update(trafficsProvider, [](FixedList<Traffic> list) {
        list.add(Traffic{1, 2});
        list.add(Traffic{3, 4});
        return list;
    });
    // Two entries were added and the title shows the last one.
    EXPECT_EQ(c.read(trayTitleStateProvider).traffic, (Traffic{3, 4}));

    c.set(hotKeyActionsProvider, {HotKeyAction{HotAction::mode, 0x7'0004, {KeyboardModifier::alt}}});
    EXPECT_EQ(c.read(getHotKeyActionProvider(HotAction::mode)).key, 0x7'0004);
    // No binding is stored for this action. The cell still returns an entry that names the action,
    // with no key and no modifiers, so a caller need not handle a missing one.
    const HotKeyAction tun = c.read(getHotKeyActionProvider(HotAction::tun));
    EXPECT_EQ(tun.action, HotAction::tun);
    EXPECT_FALSE(tun.key.has_value());
    EXPECT_TRUE(tun.modifiers.isEmpty());

    // Started, but the core has not reported TUN yet: no system DNS.
    QList<VM2<bool, bool>> dnsTold;
    auto w = c.watch(autoSetSystemDnsStateProvider, [&](auto &, const auto &next) { dnsTold.append(next); });
    EXPECT_EQ(c.read(autoSetSystemDnsStateProvider), (VM2<bool, bool>{false, true}));
    // A run time of 0 still counts as started, because what matters is that there is a value:
    // turning TUN on below is enough to make the first field true.
    c.set(runTimeProvider, std::optional<qint64>(0));
    EXPECT_TRUE(dnsTold.isEmpty());
    c.set(realTunEnableProvider, true);
    c.set(runTimeProvider, std::optional<qint64>());
    c.set(runTimeProvider, std::optional<qint64>(1000));
    c.update(networkSettingProvider, [](NetworkProps n) {
        n.autoSetSystemDns = false;
        return n;
    });
    // In order: TUN reported, run time cleared, run time set again, and the setting switched off.
    // The first field needs both TUN and a run time, the second is the setting.
    EXPECT_EQ(dnsTold, (QList<VM2<bool, bool>>{{true, true}, {false, true}, {true, true}, {true, false}}));

    c.update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.mixedPort = 7777;
        p.tun.autoRoute = false;
        return p;
    });
    const UpdateParams params = c.read(updateParamsProvider);
    EXPECT_EQ(params.mixedPort, 7777);
    // The expected TUN is worked out from an untouched configuration, so autoRoute set to false
    // above must not show in the result: getRealTun works from the route mode.
    EXPECT_EQ(params.tun, PatchVozidConfig{}.tun.getRealTun(NetworkProps{}.routeMode));
}

TEST(SetupCells, TrayFollowsItsFieldsOnly)
{
    StateContainer c;
    int told = 0;
    auto w = c.watch(trayStateProvider, [&](auto &, auto &) { ++told; });
    // Neither the test URL nor the log level is part of the tray state, so the cell's value stays
    // equal and nobody is told.
    c.update(appSettingProvider, [](AppSettingProps s) {
        s.testUrl = QStringLiteral("http://elsewhere");
        return s;
    });
    c.update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.logLevel = LogLevel::debug;
        return p;
    });
    EXPECT_EQ(told, 0);
    c.update(appSettingProvider, [](AppSettingProps s) {
        s.autoLaunch = true;
        return s;
    });
    c.set(systemBrightnessProvider, Brightness::light);
    // One for autoLaunch and one for the brightness, both of which are part of the tray state.
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(c.read(trayStateProvider).autoLaunch);
}
