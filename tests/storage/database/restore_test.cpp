/*
 * Checks how a restore merges given lists into stored content, and what remains when it is empty
 * or fails. SetUp stores a small known state through restore itself, each test restores something
 * else over it, and the outcome is read through DAO queries and plain row counts. By default
 * profiles that are not given survive, while in override mode they go; scripts, rules, links and
 * groups are replaced in both modes. Order keys of links and groups come from list positions, not
 * from the values passed in.
 */
#include "common/indexing.h"
#include "database/daos.h"
#include "support/run_task.h"
#include "support/sample_records.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::profile;
using marigold::test::runTask;

namespace {

// The content repeats the id so that a row can be recognised after a restore. The order stays
// unset because it belongs to the link and is filled in when the rule is read.
Rule numberedRule(qint64 id)
{
    Rule r;
    r.id = id;
    r.content = QString::number(id);
    r.ruleTarget = QStringLiteral("DIRECT");
    return r;
}

ProxyGroup group(qint64 id, qint64 profileId)
{
    ProxyGroup g;
    g.id = id;
    g.profileId = profileId;
    g.name = QString::number(id);
    return g;
}

class RestoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The path is computed while db is being constructed, so dir must be declared before it.
    Database db{[p = dir.filePath(QStringLiteral("database.sqlite"))] { return p; }};

    void SetUp() override
    {
        // What is stored before each restore: profiles 1 and 2, a script, rule 1
        // with its global link, a group of profile 1.
        runTask(db.restore({profile(1, "one", 5), profile(2, "two", 6)}, {Script{1, "s", QDateTime::fromSecsSinceEpoch(1)}},
                           {numberedRule(1)}, {ProfileRuleLink{std::nullopt, 1, std::nullopt, std::nullopt}}, {group(1, 1)}));
    }
    void TearDown() override { runTask(db.close()); }

    QList<Profile> profiles() { return runTask(db.profilesDao().query().get()); }
    int count(const char *table)
    {
        // SQL cannot bind a table name as a parameter, so it is joined into the text. Pass only
        // literal table names.
        const QString sql = QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table);
        return runTask(db.run([sql](SqlSession &s) { return s.select(sql).first().at(0).toInt(); }));
    }
};

} // namespace

TEST_F(RestoreTest, CompatibleModeKeepsOtherProfilesAndReplacesTheRest)
{
    // Profile 1 is not given and stays, 2 is overwritten and 3 is added. The empty script and
    // group lists are not skipped: they clear what SetUp stored.
    runTask(db.restore({profile(2, "two again", 9), profile(3, "three")}, {}, {numberedRule(7), numberedRule(8)},
                       {ProfileRuleLink{std::nullopt, 8, std::nullopt, QString("zz")},
                        ProfileRuleLink{3, 7, RuleScene::added, std::nullopt}},
                       {}));
    const QList<Profile> stored = profiles();
    ASSERT_EQ(stored.size(), 3);
    // Positions 5 and 9 come first, and profile 3, which has none, is listed last. This mode keeps
    // positions as given.
    EXPECT_EQ(stored[0].label, "one");
    EXPECT_EQ(stored[1].label, "two again");
    EXPECT_EQ(stored[1].order, 9);
    EXPECT_EQ(stored[2].label, "three");
    EXPECT_EQ(stored[2].order, std::nullopt);
    EXPECT_EQ(count("scripts"), 0);
    EXPECT_EQ(count("proxy_groups"), 0);
    // Links keyed in list order; their own keys are not kept.
    const QList<Rule> global = runTask(db.rulesDao().query().get());
    ASSERT_EQ(global.size(), 1);
    EXPECT_EQ(global[0].id, 8);
    EXPECT_EQ(global[0].order, QString("a0"));
    // One run of keys covers all links, global or not: the first link gets "a0" in place of its
    // "zz", the second "a1". If the query found nothing, value(0) would give a default Rule and
    // the check would fail without reading past the end.
    EXPECT_EQ(runTask(db.rulesDao().query(3, RuleScene::added).get()).value(0).order, QString("a1"));
    EXPECT_EQ(count("rules"), 2);
}

TEST_F(RestoreTest, OverrideModeReplacesTheProfilesInListOrder)
{
    // The given position 7 and the absent one are both replaced by list positions, 0 and 1, so
    // profile 3 stays ahead of 2. Profile 1 is removed.
    runTask(db.restore({profile(3, "three", 7), profile(2, "two")}, {}, {}, {}, {group(5, 3), group(6, 3)}, true));
    const QList<Profile> stored = profiles();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].id, 3);
    EXPECT_EQ(stored[0].order, 0);
    EXPECT_EQ(stored[1].id, 2);
    EXPECT_EQ(stored[1].order, 1);
    EXPECT_EQ(count("rules"), 0);
    EXPECT_EQ(count("profile_rule_mapping"), 0);
    EXPECT_EQ(runTask(db.proxyGroupsDao().query(3).get()).size(), 2);
    EXPECT_EQ(count("proxy_groups"), 2);
}

TEST_F(RestoreTest, NothingOrGroupsAloneWriteNothing)
{
    // The mode must make no difference here: even override, which otherwise removes what is not
    // given, leaves everything in place.
    for (bool isOverride : {false, true}) {
        runTask(db.restore({}, {}, {}, {}, {}, isOverride));
        // Groups do not count as content by themselves, so group 9 is not written and group 1 is
        // not replaced.
        runTask(db.restore({}, {}, {}, {}, {group(9, 1)}, isOverride));
        EXPECT_EQ(profiles().size(), 2);
        EXPECT_EQ(count("scripts"), 1);
        EXPECT_EQ(count("rules"), 1);
        EXPECT_EQ(count("profile_rule_mapping"), 1);
        // The group is compared whole. Its key "a0" was assigned by the restore in SetUp, so the
        // expected value needs it added.
        EXPECT_EQ(runTask(db.proxyGroupsDao().query(1).get()), (QList<ProxyGroup>{[] {
                      ProxyGroup g = group(1, 1);
                      g.order = QString("a0");
                      return g;
                  }()}));
    }
}

TEST_F(RestoreTest, FailureInsideTheBatchKeepsThePreviousContent)
{
    // The last step of the batch, writing the groups, is refused by the file.
    runTask(db.run([](SqlSession &s) {
        // The trigger is created after SetUp has stored its group, so it affects only the restore
        // below. RAISE(ABORT) makes the insert fail with an error, which must undo the earlier
        // steps of the batch as well.
        s.execute("CREATE TRIGGER refuse BEFORE INSERT ON proxy_groups BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }));
    EXPECT_THROW(runTask(db.restore({profile(3, "three")}, {}, {numberedRule(4)}, {}, {group(2, 3)}, true)), SqlError);
    const QList<Profile> stored = profiles();
    ASSERT_EQ(stored.size(), 2);
    // Override mode would have removed this profile, so finding it shows that the deletions were
    // rolled back along with the inserts.
    EXPECT_EQ(stored[0].label, "one");
    EXPECT_EQ(count("rules"), 1);
    EXPECT_EQ(count("scripts"), 1);
    EXPECT_EQ(count("proxy_groups"), 1);
}

TEST_F(RestoreTest, ManyRowsAreWrittenInListOrderAndReportedOnce)
{
    // Enough rows to fill several multi-row statements and leave a remainder,
    // with one rule id given twice: the later one wins.
    QList<Rule> rules;
    QList<ProfileRuleLink> links;
    for (int i = 0; i < 150; ++i) {
        Rule r = numberedRule(100 + i);
        // Every third rule has a provider and the others have null, so values and nulls alternate
        // within the same statement. A value bound to the wrong row would show in the full
        // comparison below.
        r.ruleProvider = i % 3 ? std::nullopt : std::optional<QString>(QStringLiteral("set-%1").arg(i));
        r.noResolve = i % 2;
        rules.append(r);
        links.append(ProfileRuleLink{std::nullopt, r.id, std::nullopt, QString("zz")});
    }
    // Rule 110 was already added at i = 10. That gives 151 rules but 150 different ids, while its
    // second link belongs to profile 4 and is a row of its own.
    Rule again = numberedRule(110);
    again.content = QStringLiteral("given again");
    rules.append(again);
    links.append(ProfileRuleLink{4, 110, RuleScene::custom, std::nullopt});

    QList<QSet<QString>> reports;
    QObject::connect(&db, &Database::tablesUpdated, [&](const QSet<QString> &tables) { reports.append(tables); });
    runTask(db.restore({profile(4, "four")}, {}, rules, links, {}));
    ASSERT_TRUE(marigold::test::waitUntil([&] { return !reports.isEmpty(); }));
    // Lets a second report that is still queued arrive, so that the count of one means something.
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1);
    // Scripts and groups are named although none were given, because the restore emptied those
    // tables.
    EXPECT_EQ(reports[0], (QSet<QString>{"profiles", "scripts", "rules", "profile_rule_mapping", "proxy_groups"}));

    EXPECT_EQ(count("rules"), 150);
    EXPECT_EQ(count("profile_rule_mapping"), 151);
    const QList<Rule> global = runTask(db.rulesDao().query().get());
    ASSERT_EQ(global.size(), 150);
    // One key is needed for each of the 151 links, not for each rule. The global links take keys 0
    // to 149 and the custom link the last one.
    const QStringList keys = indexing().generateNKeysBetween(151);
    for (int i = 0; i < 150; ++i) {
        // Index 10 is rule 110, where the later version must have won. The link keeps its place,
        // so the key is still keys[10].
        Rule expected = i == 10 ? again : rules[i];
        expected.order = keys[i];
        EXPECT_EQ(global[i], expected) << i;
    }
    const QList<Rule> custom = runTask(db.rulesDao().queryProfileCustomRules(4).get());
    ASSERT_EQ(custom.size(), 1);
    EXPECT_EQ(custom[0].content, QString("given again"));
    EXPECT_EQ(custom[0].order, keys[150]);
}

TEST_F(RestoreTest, RepeatedIdsStillReplaceWhatWasStored)
{
    // Two rows given for one rule and one link: with the stored rule 1 the
    // tables hold as many rows as were given, and rule 1 must still go.
    const ProfileRuleLink global{std::nullopt, 7, std::nullopt, std::nullopt};
    // One stored row plus one new row makes two, the same number as given. A check based on counts
    // alone would therefore miss the leftover rule 1 and its link.
    runTask(db.restore({}, {}, {numberedRule(7), numberedRule(7)}, {global, global}, {}));
    EXPECT_EQ(count("rules"), 1);
    // The link has no profile, yet its two copies must end up as one row.
    EXPECT_EQ(count("profile_rule_mapping"), 1);
    EXPECT_EQ(runTask(db.rulesDao().query().get()).value(0).id, 7);
}
