#include "database/daos.h"
#include "support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::runTask;

namespace {

Profile profile(qint64 id, const QString &label, std::optional<int> order = std::nullopt)
{
    Profile p;
    p.id = id;
    p.label = label;
    p.order = order;
    return p;
}

Rule rule(qint64 id)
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
    Database db{[p = dir.filePath(QStringLiteral("database.sqlite"))] { return p; }};

    void SetUp() override
    {
        // What is stored before each restore: profiles 1 and 2, a script, rule 1
        // with its global link, a group of profile 1.
        runTask(db.restore({profile(1, "one", 5), profile(2, "two", 6)}, {Script{1, "s", QDateTime::fromSecsSinceEpoch(1)}},
                           {rule(1)}, {ProfileRuleLink{std::nullopt, 1, std::nullopt, std::nullopt}}, {group(1, 1)}));
    }
    void TearDown() override { runTask(db.close()); }

    QList<Profile> profiles() { return runTask(db.profilesDao().query().get()); }
    int count(const char *table)
    {
        const QString sql = QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table);
        return runTask(db.run([sql](SqlSession &s) { return s.select(sql).first().at(0).toInt(); }));
    }
};

} // namespace

TEST_F(RestoreTest, CompatibleModeKeepsOtherProfilesAndReplacesTheRest)
{
    runTask(db.restore({profile(2, "two again", 9), profile(3, "three")}, {}, {rule(7), rule(8)},
                       {ProfileRuleLink{std::nullopt, 8, std::nullopt, QString("zz")},
                        ProfileRuleLink{3, 7, RuleScene::added, std::nullopt}},
                       {}));
    const QList<Profile> stored = profiles();
    ASSERT_EQ(stored.size(), 3);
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
    EXPECT_EQ(runTask(db.rulesDao().query(3, RuleScene::added).get()).value(0).order, QString("a1"));
    EXPECT_EQ(count("rules"), 2);
}

TEST_F(RestoreTest, OverrideModeReplacesTheProfilesInListOrder)
{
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
    for (bool isOverride : {false, true}) {
        runTask(db.restore({}, {}, {}, {}, {}, isOverride));
        runTask(db.restore({}, {}, {}, {}, {group(9, 1)}, isOverride));
        EXPECT_EQ(profiles().size(), 2);
        EXPECT_EQ(count("scripts"), 1);
        EXPECT_EQ(count("rules"), 1);
        EXPECT_EQ(count("profile_rule_mapping"), 1);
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
        s.execute("CREATE TRIGGER refuse BEFORE INSERT ON proxy_groups BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }));
    EXPECT_THROW(runTask(db.restore({profile(3, "three")}, {}, {rule(4)}, {}, {group(2, 3)}, true)), SqlError);
    const QList<Profile> stored = profiles();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].label, "one");
    EXPECT_EQ(count("rules"), 1);
    EXPECT_EQ(count("scripts"), 1);
    EXPECT_EQ(count("proxy_groups"), 1);
}
