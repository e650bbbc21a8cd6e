/*
 * Drives the profile, script and global rule lists through their edit methods against a real
 * SQLite file and checks three things: what a reader sees at once, what ends up in the table, and
 * how often watchers are told. An edit shows in the cell before its write is done; the write then
 * sets off a new read, and the list that comes back must agree with the shown one or replace it.
 * Tests therefore read once without waiting and again after waitUntil or settle(). A failed write
 * shows up as a log line, which the fixture collects.
 */
#include "common/common_print.h"
#include "common/service.h"
#include "database/daos.h"
#include "providers/database_providers.h"

#include "support/run_task.h"
#include "support/sample_records.h"
#include "support/stored_rows.h"
#include "support/told.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marigold;
using test::ids;
using test::profile;
using test::runTask;
using test::Told;
using test::waitUntil;

namespace {

Script script(qint64 id, const QString &label)
{
    // The time is fixed, so two scripts made with the same id and label compare equal; the tests
    // that store the same row twice and expect silence rest on this.
    return Script{id, label, QDateTime::fromMSecsSinceEpoch(1740000000000)};
}

Rule rule(qint64 id)
{
    return test::rule(id, QStringLiteral("r%1.example").arg(id));
}

// A real database file in a temporary folder, put in place of the shared one,
// and a container whose cells read it. Log lines are collected.
class DatabaseCells : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The path is worked out once, from dir, so dir has to be declared first. Members are
    // destroyed in reverse, which also means the database object is gone before its folder is
    // removed.
    Database db{[p = dir.filePath(QStringLiteral("database.sqlite"))] { return p; }};
    ServiceOverride<Database> useDb{db};
    // Optional so that TearDown can destroy it at a chosen moment and a test can replace it with a
    // fresh one while the database stays.
    std::optional<StateContainer> container;
    QStringList logged;

    void SetUp() override
    {
        container.emplace();
        commonPrint().attach([this](LogLevel, const QString &line, const QDateTime &) { logged.append(line); });
    }
    void TearDown() override
    {
        // The attached callback holds a pointer to this fixture, so it has to be detached before
        // the fixture is destroyed.
        commonPrint().detach();
        container.reset(); // the cells' watches go before the database
        // The test that closes the database itself makes this a second close.
        runTask(db.close());
    }

    StateContainer &c() { return *container; }
    // Each row comes back as one string with its columns joined by a bar: "3|1" is id 3 with order
    // 1.
    QStringList stored(const QString &sql) { return test::storedRows(db, sql); }
    // Jobs run in order: once two empty ones are done, every write given
    // before has committed and the reads it set off have been delivered.
    void settle()
    {
        for (int i = 0; i < 2; ++i)
            runTask(db.run([](SqlSession &) {}));
    }

    // Five global rules, ids 1..5, keyed a0..a4.
    void seedRules(const QList<Rule> &rules)
    {
        // The links carry no profile id, which makes the rules global, and no key:
        // restoreWithBatch hands out the keys in list order. The caller sets the number, so three
        // rules get a0, a1 and a2.
        QList<ProfileRuleLink> links;
        for (const Rule &r : rules)
            links.append(ProfileRuleLink{std::nullopt, r.id, std::nullopt, std::nullopt});
        runTask(db.batch([&](Batch &b) { db.rulesDao().restoreWithBatch(b, rules, links); }));
    }

    // Tells whether a failure of the labelled edit has been logged. The arrow is part of the
    // search, so a line that merely mentions the label does not count. Lines are not cleared
    // during a test, so a label once reported stays reported.
    bool reported(const QString &label)
    {
        return !logged.filter(label + QStringLiteral(" ===> ")).isEmpty();
    }
};

} // namespace

TEST_F(DatabaseCells, ProfilesShowAnEditFirstThenTheStoredOrder)
{
    runTask(db.batch([&](Batch &b) { db.profilesDao().putAllWithBatch(b, {toCompanion(profile(7, "old"), 0)}); }));
    Profiles profiles(c());
    // The given list becomes the whole list: stored profile 7 is dropped, and each profile is
    // stored with its index as order, 0 for id 9 and 1 for id 3.
    profiles.setAndReorder({profile(9, "A"), profile(3, "B")});
    EXPECT_EQ(ids(c().read(profilesProvider)), (QList<qint64>{9, 3}));
    // The table starts with one row, and keeping profile 7 would make three, so two rows mean that
    // the whole replacement has been committed.
    ASSERT_TRUE(waitUntil([&] { return stored("SELECT id, \"order\" FROM profiles ORDER BY id").size() == 2; }));
    EXPECT_EQ(stored("SELECT id, \"order\" FROM profiles ORDER BY id"), (QStringList{"3|1", "9|0"}));
    ASSERT_TRUE(waitUntil([&] { return ids(c().read(profilesProvider)) == QList<qint64>{9, 3}; }));

    // A new profile shows first at once; its label is taken, so it gets a number.
    profiles.put(profile(5, "A"));
    EXPECT_EQ(ids(c().read(profilesProvider)), (QList<qint64>{5, 9, 3}));
    EXPECT_EQ(c().read(profilesProvider).first().label, "A(1)");
    // Stored without an order, it comes back last.
    ASSERT_TRUE(waitUntil([&] { return ids(c().read(profilesProvider)) == QList<qint64>{9, 3, 5}; }));
    // This needs no wait of its own: the list with 5 at the end can only have come from the table,
    // so the row is already there.
    EXPECT_EQ(stored("SELECT label FROM profiles WHERE id = 5"), QStringList{"A(1)"});

    // Replacing in place keeps the position; the stored list follows.
    Profile renamed = c().read(profilesProvider)[1];
    renamed.label = QStringLiteral("Bee");
    profiles.put(renamed);
    EXPECT_EQ(c().read(profilesProvider)[1].label, "Bee");
    ASSERT_TRUE(waitUntil([&] { return stored("SELECT label FROM profiles WHERE id = 3") == QStringList{"Bee"}; }));
}

TEST_F(DatabaseCells, WatchersHearOnlyOfADifferentList)
{
    Told<QList<Profile>> profilesTold(c(), profilesProvider);
    Told<AsyncValue<QList<Profile>>> readsTold(c(), profilesStreamProvider);
    Told<AsyncValue<QList<Script>>> scriptsTold(c(), scriptsProvider);
    // The first notification of each stream is the step from loading to loaded. Waiting for it
    // gives the counts below a fixed start.
    ASSERT_TRUE(waitUntil([&] { return readsTold.count == 1 && scriptsTold.count == 1; }));
    EXPECT_EQ(profilesTold.count, 0); // an empty table gives the empty list it had

    Profiles(c()).put(profile(1, "one"));
    EXPECT_EQ(profilesTold.count, 1);
    ASSERT_TRUE(waitUntil([&] { return readsTold.count == 2; }));
    EXPECT_EQ(profilesTold.count, 1); // the stored list equals the shown one

    // A write that changes nothing: a new read, an equal list, nobody told.
    runTask(TableInfoExt::put(&db, profilesTable(), toCompanion(profile(1, "one")).toColumns()));
    ASSERT_TRUE(waitUntil([&] { return readsTold.count == 3; }));
    EXPECT_EQ(profilesTold.count, 1);

    Scripts(c()).put(script(4, "s"));
    // One for the first load and one for the edit itself, counted before the write has been waited
    // for.
    EXPECT_EQ(scriptsTold.count, 2);
    settle();
    EXPECT_EQ(scriptsTold.count, 2); // stored as shown
    Scripts(c()).put(script(4, "s")); // the same row again
    settle();
    EXPECT_EQ(scriptsTold.count, 2);
}

TEST_F(DatabaseCells, AnEditMadeWhileTheFirstReadIsUnderWayStaysShown)
{
    // Each case makes its cells anew, so the table's first read is still under
    // way when the edit comes; the ids of every list told are kept.
    using Seen = std::vector<QList<qint64>>;
    // Gets the ids from either kind of cell: an AsyncValue has a value field, a plain QList does
    // not. An AsyncValue without a value counts as an empty list, so falling back to loading would
    // be recorded as a wrong list.
    const auto ofList = [](auto &&state) {
        if constexpr (requires { state.value; })
            return ids(state.value.value_or(std::decay_t<decltype(*state.value)>{}));
        else
            return ids(state);
    };
    // Makes a function that starts the watch later. It calls c() when it runs, so the watch lands
    // on the container made for that case and not on the one that exists while the table of cases
    // is built.
    const auto watching = [&](const auto &provider) {
        return [this, ofList, cell = &provider](Seen &seen) {
            return c().watch(*cell, [&seen, ofList](const auto &, const auto &next) { seen.push_back(ofList(next)); });
        };
    };
    struct Case {
        const char *label;
        std::function<Subscription(Seen &)> watch;
        std::function<void()> edit;
        QList<qint64> shown;
    };
    const Case cases[] = {
        // The first sign-in: the managed profile goes into an empty table.
        {"Profiles.put", watching(profilesProvider), [&] { Profiles(c()).put(profile(1, "managed")); }, {1}},
        {"Profiles.setAndReorder", watching(profilesProvider),
         [&] { Profiles(c()).setAndReorder({profile(9, "A"), profile(3, "B")}); }, {9, 3}},
        {"Scripts.put", watching(scriptsProvider), [&] { Scripts(c()).put(script(4, "s")); }, {4}},
        {"GlobalRules.put", watching(globalRulesProvider), [&] { GlobalRules(c()).put(rule(6)); }, {6}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.label);
        // Replaces the container but not the database, so rows of earlier cases remain. The
        // setAndReorder case thus starts with profile 1 stored, and a first read delivering that
        // old list must not be shown over the edit.
        container.emplace();
        Seen seen;
        // Declared after seen, which its callback writes to, so the watch ends before the vector
        // is destroyed.
        const Subscription watch = each.watch(seen);
        each.edit();
        // The checks below look for something that must not happen, so a late read has to be given
        // time to arrive; checking too early would pass without proof.
        settle();
        settle();
        ASSERT_FALSE(seen.empty());
        for (const QList<qint64> &told : seen)
            EXPECT_EQ(told, each.shown) << "the edit went away and came back";
        EXPECT_EQ(seen.size(), 1u) << "one edit, one change";
    }
    EXPECT_TRUE(logged.filter(" ===> ").isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(DatabaseCells, ScriptsAppendReplaceAndDelete)
{
    auto watching = c().watch(scriptsProvider, [](auto &, auto &) {});
    auto scriptOfNull = c().watch(scriptProvider(std::nullopt), [](auto &, auto &) {});
    ASSERT_TRUE(waitUntil([&] { return !c().read(scriptsProvider).isLoading(); }));
    EXPECT_EQ(c().read(scriptProvider(std::nullopt)).status, AsyncValue<std::optional<Script>>::Status::data);
    // The outer optional is filled and the inner one empty: the answer "no script" has been
    // loaded, which is different from having no answer yet.
    EXPECT_EQ(c().read(scriptProvider(std::nullopt)).value, std::make_optional(std::optional<Script>()));

    Scripts scripts(c());
    scripts.put(script(1, "one"));
    scripts.put(script(2, "two"));
    EXPECT_EQ(ids(scripts.value()), (QList<qint64>{1, 2}));
    // The same id with another label: the script is replaced at its place instead of being
    // appended.
    scripts.put(script(1, "uno"));
    EXPECT_EQ(ids(scripts.value()), (QList<qint64>{1, 2}));
    EXPECT_EQ(scripts.value().first().label, "uno");
    EXPECT_TRUE(scripts.isExits("uno"));
    EXPECT_FALSE(scripts.isExits("Uno"));
    EXPECT_EQ(c().read(scriptProvider(2)).value, std::make_optional(std::make_optional(script(2, "two"))));
    settle();
    EXPECT_EQ(stored("SELECT id, label FROM scripts ORDER BY id"), (QStringList{"1|uno", "2|two"}));

    Told<AsyncValue<QList<Script>>> told(c(), scriptsProvider);
    // An unknown id changes nothing in the list, so no watcher is told, and the last check shows
    // that it is not reported as a failure either.
    scripts.del(99);
    EXPECT_EQ(told.count, 0);
    scripts.del(1);
    EXPECT_EQ(ids(scripts.value()), QList<qint64>{2});
    settle();
    EXPECT_EQ(stored("SELECT id FROM scripts"), QStringList{"2"});
    EXPECT_FALSE(reported("Scripts.del"));
}

TEST_F(DatabaseCells, MovingARuleTakesAKeyBetweenItsNewNeighbours)
{
    seedRules({rule(1), rule(2), rule(3), rule(4), rule(5)});
    auto watching = c().watch(globalRulesProvider, [](auto &, auto &) {});
    GlobalRules rules(c());
    ASSERT_TRUE(waitUntil([&] { return rules.value().size() == 5; }));

    // The target index counts the list before the rule is taken out. Moving index 0 to 3 therefore
    // puts rule 1 at index 2, between rule 3 with key a2 and rule 4 with key a3.
    rules.order(0, 3);
    EXPECT_EQ(ids(rules.value()), (QList<qint64>{2, 3, 1, 4, 5}));
    EXPECT_EQ(rules.value()[2].order, "a0"); // shown before the write, with its old key
    ASSERT_TRUE(waitUntil([&] { return rules.value()[2].order != "a0"; }));
    EXPECT_EQ(ids(rules.value()), (QList<qint64>{2, 3, 1, 4, 5}));
    const QString key = *rules.value()[2].order;
    EXPECT_LT(QStringLiteral("a2"), key);
    EXPECT_LT(key, QStringLiteral("a3"));

    // Moving up needs no such shift: index 3 is rule 4 and it lands at 0. Its new key must sort
    // before a1, the key of rule 2, which now follows it.
    rules.order(3, 0);
    EXPECT_EQ(ids(rules.value()), (QList<qint64>{4, 2, 3, 1, 5}));
    ASSERT_TRUE(waitUntil([&] { return rules.value()[0].order != "a3"; }));
    EXPECT_LT(*rules.value()[0].order, QStringLiteral("a1"));

    // A new rule without a key goes to the top, and stays there once stored.
    rules.put(rule(6));
    EXPECT_EQ(rules.value().first().id, 6);
    settle();
    // Storing a global rule also writes its link row, not just the rule.
    EXPECT_EQ(stored("SELECT rule_id FROM profile_rule_mapping WHERE rule_id = 6"), QStringList{"6"});
    EXPECT_EQ(rules.value().first().id, 6);

    // Id 42 is not in the list; it is passed over and does not stop the deletion of 2 and 3.
    rules.delAll({2, 3, 42});
    EXPECT_EQ(ids(rules.value()), (QList<qint64>{6, 4, 1, 5}));
    settle();
    EXPECT_EQ(stored("SELECT id FROM rules ORDER BY id"), (QStringList{"1", "4", "5", "6"}));
    EXPECT_TRUE(logged.filter(" ===> ").isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(DatabaseCells, AMoveBetweenEqualKeysGoesBackToTheStoredOrder)
{
    seedRules({rule(1), rule(2), rule(3)});
    runTask(db.rulesDao().orderGlobalRule(QStringLiteral("a1"), 3)); // rules 2 and 3 share a key
    auto watching = c().watch(globalRulesProvider, [](auto &, auto &) {});
    GlobalRules rules(c());
    ASSERT_TRUE(waitUntil([&] { return rules.value().size() == 3; }));
    const QList<Rule> before = rules.value();

    // Rule 1 would land at index 1, between rules 2 and 3, which both have a1. No key sorts
    // strictly between two equal ones, so the move cannot be stored.
    rules.order(0, 2); // between the two equal keys
    // There is no wait here: the move is refused, reported and undone within the call itself.
    EXPECT_TRUE(reported("GlobalRules.order"));
    EXPECT_EQ(rules.value(), before);
    settle();
    // Compared with the query and not with fixed ids, because the order of two rules with the same
    // key is whatever the query gives.
    EXPECT_EQ(rules.value(), runTask(db.rulesDao().query().get()));
    EXPECT_EQ(stored("SELECT \"order\" FROM profile_rule_mapping WHERE rule_id = 1"), QStringList{"a0"});
}

TEST_F(DatabaseCells, AFailedWriteRestoresTheListAndIsReported)
{
    runTask(db.batch([&](Batch &b) { db.profilesDao().putAllWithBatch(b, {toCompanion(profile(1, "one"), 0)}); }));
    seedRules({rule(1), rule(2)});
    auto watchingScripts = c().watch(scriptsProvider, [](auto &, auto &) {});
    auto watchingRules = c().watch(globalRulesProvider, [](auto &, auto &) {});
    // All three lists must have loaded before the database is closed, or there would be no known
    // list for a failed edit to go back to.
    ASSERT_TRUE(waitUntil([&] {
        return c().read(profilesProvider).size() == 1 && GlobalRules(c()).value().size() == 2
            && !c().read(scriptsProvider).isLoading();
    }));
    runTask(db.close());

    struct Edit {
        const char *label;
        std::function<void()> run;
    };
    const Edit edits[] = {
        {"Profiles.put", [&] { Profiles(c()).put(profile(2, "two")); }},
        {"Profiles.setAndReorder", [&] { Profiles(c()).setAndReorder({}); }},
        {"Scripts.put", [&] { Scripts(c()).put(script(1, "s")); }},
        {"GlobalRules.put", [&] { GlobalRules(c()).put(rule(3)); }},
        {"GlobalRules.delAll", [&] { GlobalRules(c()).delAll({1}); }},
        {"GlobalRules.order", [&] { GlobalRules(c()).order(1, 0); }},
    };
    // The edits run one after another on the same container and each is checked against these
    // lists, so an edit that is not undone fails its own round.
    const QList<Profile> profilesBefore = c().read(profilesProvider);
    const QList<Rule> rulesBefore = GlobalRules(c()).value();
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.label);
        edit.run();
        ASSERT_TRUE(waitUntil([&] { return reported(edit.label); }));
        EXPECT_EQ(c().read(profilesProvider), profilesBefore);
        EXPECT_TRUE(Scripts(c()).value().isEmpty());
        EXPECT_EQ(GlobalRules(c()).value(), rulesBefore);
    }
}
