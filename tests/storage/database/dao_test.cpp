/*
 * Exercises reads, writes, batches and watched queries against a database file in a temporary
 * folder. The fixture tests queue writes into a batch or call a DAO method, drive the returned
 * task to its result with runTask, then read back through DAO queries or, where those would hide
 * rows, raw SQL. Rules and their links live in separate tables, so a rule shows up only through a
 * link that fits the query. The last two tests do without the fixture: one needs no database, the
 * other opens its own under a temporary home.
 */
#include "database/daos.h"
#include "support/sql_file.h"
#include "common/app_path.h"
#include "support/run_task.h"
#include "support/sample_records.h"
#include "support/stored_rows.h"
#include "support/temp_home.h"

#include <QFile>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::runTask;
using marigold::test::SqlFile;
using marigold::test::ids;
using marigold::test::profile;
using marigold::test::proxyGroup;
using marigold::test::rule;

namespace {

// The order is left empty because restoreWithBatch gives out the order keys itself, following the
// position of each link in the list.
ProfileRuleLink link(std::optional<qint64> profileId, qint64 ruleId, std::optional<RuleScene> scene)
{
    return ProfileRuleLink{profileId, ruleId, scene, std::nullopt};
}

// A link row with any key, written as it stands.
ColumnValues linkRow(const QString &id, qint64 ruleId, const std::optional<QString> &order = std::nullopt)
{
    const TableInfo &t = profileRuleLinksTable();
    ColumnValues row{{t.columnIndex("id"), id}, {t.columnIndex("rule_id"), qlonglong(ruleId)}};
    // Without an order the column is left out of the row instead of being set to null, so an
    // upsert that hits an existing key does not touch the stored order. It also gives the rows two
    // different shapes.
    if (order)
        row.append({t.columnIndex("order"), *order});
    return row;
}

// Every test gets its own folder and database. The members depend on their order: the path comes
// from dir, db takes the path, and rules refers to an object owned by db.
class DaoTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("database.sqlite"));
    Database db{[p = path] { return p; }};
    RulesDao &rules = db.rulesDao();

    // Runs before the members are destroyed, so the database is closed before QTemporaryDir
    // removes the folder with its file.
    void TearDown() override { runTask(db.close()); }

    QStringList stored(const QString &sql) { return test::storedRows(db, sql); }

    // Global rules 1..3, rule 4 added to profile 7 only, rule 5 custom in 7;
    // profile 7 disables global rule 2.
    void seedRules()
    {
        runTask(db.batch([&](Batch &b) {
            rules.restoreWithBatch(b, {rule(1, "a"), rule(2, "b"), rule(3, "c"), rule(4, "d"), rule(5, "e")},
                                   {link({}, 1, {}), link({}, 2, {}), link({}, 3, {}), link(7, 4, RuleScene::added),
                                    link(7, 2, RuleScene::disabled), link(7, 5, RuleScene::custom)});
        }));
    }
};

} // namespace

TEST_F(DaoTest, RuleListsFollowLinksAndScenes)
{
    seedRules();
    const QList<Rule> global = runTask(rules.query().get());
    EXPECT_EQ(ids(global), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(global[0].order, QString("a0"));
    EXPECT_EQ(global[0].content, QString("a"));

    // Rule 2 is disabled for profile 7 only; global rules first, then the
    // profile's added ones, each group by key descending.
    EXPECT_EQ(ids(runTask(rules.queryAddedRules(7).get())), (QList<qint64>{3, 1, 4}));
    // Profile 8 has no links of its own, so nothing is disabled for it and all three global rules
    // appear, with the highest key first.
    EXPECT_EQ(ids(runTask(rules.queryAddedRules(8).get())), (QList<qint64>{3, 2, 1}));
    EXPECT_EQ(ids(runTask(rules.queryProfileCustomRules(7).get())), (QList<qint64>{5}));
    EXPECT_EQ(ids(runTask(rules.query(7, RuleScene::added).get())), (QList<qint64>{4}));

    // Deleting rules leaves their links, but no query shows them any more.
    runTask(rules.delAll({1, 4}));
    // Raw SQL is needed here, since the rule queries leave out a link whose rule is gone. All six
    // seeded links are still counted.
    EXPECT_EQ(stored("SELECT count(*) FROM profile_rule_mapping"), QStringList{"6"});
    EXPECT_EQ(ids(runTask(rules.query().get())), (QList<qint64>{2, 3}));
    EXPECT_EQ(ids(runTask(rules.queryAddedRules(7).get())), (QList<qint64>{3}));
}

TEST_F(DaoTest, PutAndOrderGlobalRules)
{
    EXPECT_EQ(runTask(rules.put(rule(10, "x", "a5"))), 1); // the link's rowid
    Rule edited = rule(10, "y", "a5");
    // This second put meets a rule and a link that already exist, so the test asks only for a
    // positive result and not for a particular rowid.
    EXPECT_GT(runTask(rules.put(edited)), 0);
    EXPECT_GT(runTask(rules.put(rule(11, "z", "a1"))), 0);
    // Keys sort as text: "a1" comes before "a5", so rule 11 is listed ahead of rule 10 although it
    // was put later.
    EXPECT_EQ(runTask(rules.query().get()), (QList<Rule>{rule(11, "z", "a1"), edited}));

    // The result is 1 when a global link was moved and 0 when there was none. With key "a0" rule
    // 10 now sorts before rule 11, which keeps "a1".
    EXPECT_EQ(runTask(rules.orderGlobalRule("a0", 10)), 1);
    EXPECT_EQ(ids(runTask(rules.query().get())), (QList<qint64>{10, 11}));
    // A rule with only a profile link has no global link to move.
    runTask(db.batch([&](Batch &b) {
        rules.restoreWithBatch(b, {rule(12, "p")}, {link(3, 12, RuleScene::added)});
    }));
    EXPECT_EQ(runTask(rules.orderGlobalRule("a0", 12)), 0);
}

TEST_F(DaoTest, SetAllDeletesWhatItWasNotGiven)
{
    ProfilesDao &profiles = db.profilesDao();
    Profile unordered = profile(2, "late");
    Profile first = profile(9, "first");
    // Only profile 9 has a position, so it leads in spite of its high id. Profiles 1 and 2 have
    // none and follow by id, although 2 was written first.
    first.order = 0;
    runTask(db.batch([&](Batch &b) {
        profiles.putAllWithBatch(b, {toCompanion(unordered), toCompanion(profile(1, "null order")), toCompanion(first)});
    }));
    // Positions first, then the unpositioned ones by id.
    QList<Profile> listed = runTask(profiles.query().get());
    EXPECT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].id, 9);
    EXPECT_EQ(listed[1].id, 1);
    EXPECT_EQ(listed[2].id, 2);

    // Profiles 1 and 9 are not in the list and are deleted, 2 is updated and 5 is inserted.
    // Positions are taken from the list, giving 0 and 1, and labels "b" then "a" rule out sorting
    // by label.
    runTask(profiles.setAll({profile(2, "b"), profile(5, "a")}));
    listed = runTask(profiles.query().get());
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].label, "b");
    EXPECT_EQ(listed[0].order, 0);
    EXPECT_EQ(listed[1].order, 1);
    EXPECT_EQ(runTask(profiles.fileNames().get()), (QStringList{"2.yaml", "5.yaml"}));
    // An empty list is a valid full set, so it clears the table instead of being ignored.
    runTask(profiles.setAll({}));
    EXPECT_TRUE(runTask(profiles.query().get()).isEmpty());

    ScriptsDao &scripts = db.scriptsDao();
    const Script a{1, "a", QDateTime::fromSecsSinceEpoch(100)};
    const Script b{2, "b", QDateTime::fromSecsSinceEpoch(200)};
    runTask(db.batch([&](Batch &batch) { scripts.setAllWithBatch(batch, {a, b}); }));
    EXPECT_EQ(runTask(scripts.get(2).getSingleOrNull()), b);
    EXPECT_EQ(runTask(scripts.get(3).getSingleOrNull()), std::nullopt);
    // Script 2 is left out this time and must go, while script 1 has to survive unchanged.
    runTask(db.batch([&](Batch &batch) { scripts.setAllWithBatch(batch, {a}); }));
    EXPECT_EQ(runTask(scripts.query().get()), QList<Script>{a});
    EXPECT_EQ(runTask(scripts.fileNames().get()), QStringList{"1.js"});
    runTask(db.batch([&](Batch &batch) { scripts.setAllWithBatch(batch, {}); }));
    EXPECT_TRUE(runTask(scripts.query().get()).isEmpty());
}

TEST_F(DaoTest, ProxyGroupsAreReplacedForEveryProfile)
{
    ProxyGroupsDao &groups = db.proxyGroupsDao();
    runTask(db.batch([&](Batch &b) {
        groups.setAllWithBatch(b, {proxyGroup(1, 7, "b"), proxyGroup(2, 7, "a"), proxyGroup(3, 8, "other")});
    }));
    QList<ProxyGroup> of7 = runTask(groups.query(7).get());
    ASSERT_EQ(of7.size(), 2);
    // The names were given as "b" then "a", so this order can only come from the list, which also
    // decides the keys "a0" and "a1".
    EXPECT_EQ(of7[0].name, "b");
    EXPECT_EQ(of7[0].order, QString("a0"));
    EXPECT_EQ(of7[1].order, QString("a1"));

    // The list holds a group of profile 7 only, yet the group of profile 8 goes too: the call
    // replaces the whole table, not one profile's share.
    runTask(db.batch([&](Batch &b) { groups.setAllWithBatch(b, {proxyGroup(4, 7, "c")}); }));
    EXPECT_EQ(runTask(groups.query(8).get()).size(), 0);
    EXPECT_EQ(runTask(groups.query(7).get()).size(), 1);
}

TEST_F(DaoTest, RestoreWithBatchOfNothingEmptiesRulesAndLinks)
{
    seedRules();
    runTask(db.batch([&](Batch &b) { rules.restoreWithBatch(b, {}, {}); }));
    EXPECT_EQ(stored("SELECT count(*) FROM rules"), QStringList{"0"});
    EXPECT_EQ(stored("SELECT count(*) FROM profile_rule_mapping"), QStringList{"0"});
}

TEST_F(DaoTest, UpsertOfManyRowsOfMixedShapesKeepsTheirOrder)
{
    // 70 rows with an order key, then 60 without; the last repeats the key of
    // row 5 and, having no order, leaves that column as row 5 wrote it.
    QList<ColumnValues> rows;
    // The keys run from k0 to k128, and i = 129 reuses k5. That makes 130 rows given but 129
    // stored, with k5 ending as rule 129 and its old order "o5".
    for (int i = 0; i < 130; ++i)
        rows.append(linkRow(QStringLiteral("k%1").arg(i == 129 ? 5 : i), i,
                            i < 70 ? std::optional<QString>(QStringLiteral("o%1").arg(i)) : std::nullopt));
    runTask(db.batch([&](Batch &b) { b.upsertAll(profileRuleLinksTable(), rows); }));
    const QString sql = QStringLiteral("SELECT rule_id, \"order\" FROM profile_rule_mapping WHERE id = '%1'");
    EXPECT_EQ(stored("SELECT count(*) FROM profile_rule_mapping"), QStringList{"129"});
    EXPECT_EQ(stored(sql.arg("k5")), QStringList{"129|o5"});
    // k69 is the last row with an order and k128 the last new key without one, so both sides of
    // the change of shape are checked.
    EXPECT_EQ(stored(sql.arg("k69")), QStringList{"69|o69"});
    EXPECT_EQ(stored(sql.arg("k128")), QStringList{"128|NULL"});
}

TEST_F(DaoTest, KeyConditionHoldsForKeysThatNeedEscaping)
{
    // Quotes, backslashes, control characters, text outside ASCII and the empty string must each
    // match as a key exactly as they were stored.
    const QStringList odd{"a\"b", "c\\d", "e\nf\tg", QString(QChar(1)), "\u00fc\U0001F600", ""};
    runTask(db.batch([&](Batch &b) {
        QList<ColumnValues> rows;
        // "a" and "c" are what would remain of the first two odd keys if they were cut at the
        // character that needs escaping. They must count as different keys.
        for (const QString &key : odd + QStringList{"plain", "a", "c"})
            rows.append(linkRow(key, 1));
        b.upsertAll(profileRuleLinksTable(), rows);
        // The last argument negates the condition: rows whose id is not in the list are deleted,
        // so a key that failed to match would lose its row.
        b.deleteWhere(profileRuleLinksTable(), SqlCondition::in(QStringLiteral("id"), odd, true));
    }));
    // Sorting by rowid gives the order of insertion, which lets the result be compared with the
    // list directly.
    const QStringList left = stored("SELECT id FROM profile_rule_mapping ORDER BY rowid");
    EXPECT_EQ(left, odd);
}

TEST_F(DaoTest, RefusedRowStopsTheBatchBeforeAnySql)
{
    seedRules();
    ProxyGroup nameless = proxyGroup(1, 7, "x");
    ProxyGroupsCompanion bad = toCompanion(nameless, std::nullopt);
    // Omitting the name makes the row unacceptable, which surfaces as InvalidDataError and not as
    // an SqlError from the database.
    bad.omit(&ProxyGroup::name);
    EXPECT_THROW(runTask(db.batch([&](Batch &b) {
                     // This step would empty the rules if it ran. The count of 5 below shows that
                     // a refusal later in the same batch leaves them alone.
                     rules.restoreWithBatch(b, {}, {});
                     b.upsertAll(proxyGroupsTable(), {bad.toColumns()});
                 })),
                 InvalidDataError);
    EXPECT_EQ(stored("SELECT count(*) FROM rules"), QStringList{"5"});
}

TEST_F(DaoTest, WatchedQueriesFollowCommittedWrites)
{
    QList<QList<qint64>> seen;
    QObject context;
    auto watch = rules.query().watch(&context, [&](const QList<Rule> &list) { seen.append(ids(list)); });
    // A watch delivers the current result once without any write, here an empty list. Waiting for
    // it keeps that first run apart from those caused by later writes.
    ASSERT_TRUE(marigold::test::waitUntil([&] { return seen.size() == 1; }));
    EXPECT_TRUE(seen[0].isEmpty());

    // One transaction writing two tables the query reads: one run.
    runTask(rules.put(rule(1, "a", "a0")));
    ASSERT_TRUE(marigold::test::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], QList<qint64>{1});

    // A write to another table, and a batch that rolls back, run nothing.
    runTask(db.profilesDao().setAll({profile(1, "p")}));
    EXPECT_THROW(runTask(db.batch([&](Batch &b) {
                     b.add([](SqlSession &s) {
                         s.execute("DELETE FROM rules");
                         // The table is reported as written before the throw, so this also checks
                         // that a report from a rolled back batch is dropped.
                         s.noteWrite("rules");
                         throw SqlError("stop");
                     });
                 })),
                 SqlError);
    // This write acts as a marker. Had either earlier step caused a run, the third result would be
    // [1] and not [1, 2].
    runTask(rules.put(rule(2, "b", "a1")));
    ASSERT_TRUE(marigold::test::waitUntil([&] { return seen.size() == 3; }));
    // Gives a surplus run that is still queued the chance to arrive before the count is checked
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[2], (QList<qint64>{1, 2}));

    // Resetting the handle ends the watch, so the next put must not add a result.
    watch.reset();
    runTask(rules.put(rule(3, "c", "a2")));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 3);
}

TEST(WithRollback, RestoresThePreviousStateOnlyOnFailure)
{
    const auto ok = []() -> QCoro::Task<int> { co_return 1; };
    const auto fails = []() -> QCoro::Task<int> {
        throw SqlError("disk full");
        // Never reached, but co_return is what makes the lambda a coroutine. Without it the
        // exception would leave the call to fails() itself, before withRollback got a task to
        // await.
        co_return 0;
    };
    QList<int> rolledBack;
    const std::function<void(const int &)> rollback = [&](const int &previous) { rolledBack.append(previous); };
    EXPECT_EQ(runTask(withRollback(ok(), rollback, 5)), 1);
    EXPECT_TRUE(rolledBack.isEmpty());
    // The rollback receives the previous value, 7, and the error still reaches the caller
    // afterwards.
    EXPECT_THROW(runTask(withRollback(fails(), rollback, 7)), SqlError);
    EXPECT_EQ(rolledBack, QList<int>{7});
}

TEST(SharedDatabase, OpensInTheHomeFolderOnFirstStatement)
{
    marigold::test::TempHome home;
    // The path is given as a function, so it can be looked up when the database opens. The
    // temporary home has to be in place by then.
    Database db([] { return appPath().databasePath(); });
    runTask(db.profilesDao().setAll({profile(1, "p")}));
    EXPECT_TRUE(QFile::exists(appPath().databasePath()));
    runTask(db.close());
    // A closed database stays closed: a later query fails instead of opening the file again.
    EXPECT_THROW(runTask(db.profilesDao().query().get()), SqlError);

    // A test puts its own in place for a scope; the one before comes back after.
    Database outer([] { return appPath().databasePath(); });
    ServiceOverride<Database> useOuter(outer);
    {
        // Overrides nest. Only addresses are compared, so it does not matter that db is already
        // closed.
        ServiceOverride<Database> use(db);
        EXPECT_EQ(&database(), &db);
    }
    EXPECT_EQ(&database(), &outer);
}
