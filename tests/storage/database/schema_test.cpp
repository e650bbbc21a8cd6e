/*
 * Prepares SQLite files in different states, opens them through Database, and compares schema,
 * rows and user_version afterwards. SqlFile does the preparing and comparing on its own access to
 * the same path, so the Database is closed before the results are read. The states are an absent
 * file, version one in several shapes, version two, and a later version. The remaining tests cover
 * the check for files from elsewhere, the statement deadline, and the validation of column values
 * that happens before SQL runs.
 */
#include "common/background_task.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/migration.h"
#include "database/rows.h"
#include "database/schema.h"
#include "database/sql_errors.h"
#include "support/sql_file.h"
#include "support/run_task.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::runTask;
using marigold::test::SqlFile;

namespace {

// Holds one database path and a SqlFile on it. No Database is kept as a member, because the tests
// need to decide when the file is opened and when it is closed again.
class SchemaTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("database.sqlite"));
    SqlFile file{path};

    // Opens the file through the application's database, runs one statement
    // (which triggers creation or upgrade) and closes it again.
    void openOnce()
    {
        // A new Database per call lets a test open the same file twice, as two starts of the
        // application would.
        Database db([p = path] { return p; });
        runTask(db.run([](SqlSession &s) { return readUserVersion(s); }));
        // The close is waited for, so a caller can inspect the file through SqlFile straight away.
        runTask(db.close());
    }

    // What a file of the first schema version holds: one rule line per row.
    QStringList versionOneSchema() const
    {
        // Positions matter: tests replace or remove entry 2, the rules table, by index. That table
        // is written out by hand because its layout has changed since, while the other tables come
        // from the current definitions. There is no proxy_groups, no icon_records and no index,
        // and the last entry marks the file as version one.
        return {
            profilesTable().createStatement(),
            scriptsTable().createStatement(),
            QStringLiteral("CREATE TABLE IF NOT EXISTS \"rules\" (\"id\" INTEGER NOT NULL, \"value\" TEXT NULL, "
                           "PRIMARY KEY (\"id\"))"),
            profileRuleLinksTable().createStatement(),
            QStringLiteral("PRAGMA user_version = 1"),
        };
    }
};

// The expected text is spelled out rather than taken from createStatement(), so a change to a
// table definition shows up as a failure here. The order is that of creation, six tables and then
// four indexes, and other tests pick entries by position: 2 is rules and 4 is proxy_groups.
const QStringList kNewSchema{
    R"(CREATE TABLE "profiles" ("id" INTEGER NOT NULL, "label" TEXT NOT NULL, "current_group_name" TEXT NULL, )"
    R"("url" TEXT NOT NULL, "last_update_date" INTEGER NULL, "overwrite_type" TEXT NOT NULL, )"
    R"("script_id" INTEGER NULL, "auto_update_duration_millis" INTEGER NOT NULL, "subscription_info" TEXT NULL, )"
    R"("auto_update" INTEGER NOT NULL CHECK ("auto_update" IN (0, 1)), "selected_map" TEXT NOT NULL, )"
    R"("unfold_set" TEXT NOT NULL, "order" INTEGER NULL, PRIMARY KEY ("id")))",
    R"(CREATE TABLE "scripts" ("id" INTEGER NOT NULL, "label" TEXT NOT NULL, "last_update_time" INTEGER NOT NULL, )"
    R"(PRIMARY KEY ("id")))",
    R"(CREATE TABLE "rules" ("id" INTEGER NOT NULL, "rule_action" TEXT NOT NULL, "content" TEXT NULL, )"
    R"("rule_target" TEXT NULL, "rule_provider" TEXT NULL, "sub_rule" TEXT NULL, )"
    R"("no_resolve" INTEGER NOT NULL DEFAULT 0 CHECK ("no_resolve" IN (0, 1)), )"
    R"("src" INTEGER NOT NULL DEFAULT 0 CHECK ("src" IN (0, 1)), PRIMARY KEY ("id")))",
    R"(CREATE TABLE "profile_rule_mapping" ("id" TEXT NOT NULL, )"
    R"("profile_id" INTEGER NULL REFERENCES profiles (id) ON DELETE CASCADE, )"
    R"("rule_id" INTEGER NOT NULL REFERENCES rules (id) ON DELETE CASCADE, "scene" TEXT NULL, "order" TEXT NULL, )"
    R"(PRIMARY KEY ("id")))",
    R"(CREATE TABLE "proxy_groups" ("id" INTEGER NOT NULL, )"
    R"("profile_id" INTEGER NULL REFERENCES profiles (id) ON DELETE CASCADE, "name" TEXT NOT NULL, )"
    R"("type" TEXT NOT NULL, "proxies" TEXT NULL, "use" TEXT NULL, "url" TEXT NULL, "interval" INTEGER NULL, )"
    R"("timeout" INTEGER NULL, "max_failed_times" INTEGER NULL, "lazy" INTEGER NULL CHECK ("lazy" IN (0, 1)), )"
    R"("disable_u_d_p" INTEGER NULL CHECK ("disable_u_d_p" IN (0, 1)), "filter" TEXT NULL, )"
    R"("exclude_filter" TEXT NULL, "exclude_type" TEXT NULL, "expected_status" TEXT NULL, )"
    R"("include_all" INTEGER NULL CHECK ("include_all" IN (0, 1)), )"
    R"("include_all_proxies" INTEGER NULL CHECK ("include_all_proxies" IN (0, 1)), )"
    R"("include_all_providers" INTEGER NULL CHECK ("include_all_providers" IN (0, 1)), )"
    R"("hidden" INTEGER NULL CHECK ("hidden" IN (0, 1)), "icon" TEXT NULL, "order" TEXT NULL, PRIMARY KEY ("id")))",
    R"(CREATE TABLE "icon_records" ("url" TEXT NOT NULL, "last_accessed" INTEGER NOT NULL, PRIMARY KEY ("url")))",
    R"(CREATE INDEX idx_rule_target ON rules (rule_target))",
    R"(CREATE INDEX idx_profile_scene_order ON profile_rule_mapping (profile_id, scene, "order"))",
    R"(CREATE INDEX idx_profile_name_order ON proxy_groups (profile_id, name, "order"))",
    R"(CREATE INDEX last_accessed_url ON icon_records (last_accessed, url))",
};

} // namespace

TEST_F(SchemaTest, NewFileHasTheWholeSchemaAtVersionTwo)
{
    openOnce();
    EXPECT_EQ(file.schema(), kNewSchema);
    EXPECT_EQ(file.userVersion(), 2);
    // Creation leaves the tables empty; no default rows are put in.
    for (const char *table : {"profiles", "scripts", "rules", "profile_rule_mapping", "proxy_groups", "icon_records"})
        EXPECT_EQ(file.rows(QStringLiteral("SELECT count(*) FROM ") + table), QStringList{"0"}) << table;

    // Foreign keys stay declarations only: deleting a profile removes nothing else,
    // and a link may name a profile that does not exist.
    file.exec({R"(INSERT INTO profiles (id, label, url, overwrite_type, auto_update_duration_millis, auto_update,
                  selected_map, unfold_set) VALUES (7, 'p', '', 'standard', 1, 1, '{}', '[]'))",
               R"(INSERT INTO proxy_groups (id, profile_id, name, type) VALUES (1, 7, 'g', 'select'))",
               R"(INSERT INTO profile_rule_mapping (id, profile_id, rule_id, scene) VALUES ('9_1_added', 9, 1, 'added'))",
               "DELETE FROM profiles"});
    // With enforcement switched on, ON DELETE CASCADE would have removed this group together with
    // profile 7. The link inserted above would have been refused as well, since neither profile 9
    // nor rule 1 exists.
    EXPECT_EQ(file.rows("SELECT count(*) FROM proxy_groups"), QStringList{"1"});
    EXPECT_EQ(file.rows("SELECT id FROM profile_rule_mapping"), QStringList{"9_1_added"});
}

TEST_F(SchemaTest, VersionTwoFileIsOpenedWithoutCreatingAnything)
{
    openOnce();
    // The dropped table serves as a probe: if the second opening ran the creation statements
    // again, it would be back.
    file.exec({"DROP TABLE icon_records"});
    openOnce();
    EXPECT_FALSE(file.objectNames().contains("icon_records"));
    EXPECT_EQ(file.userVersion(), 2);
}

TEST_F(SchemaTest, LaterVersionIsLeftAsItIsAndSetToTwo)
{
    // The table has the old value column but the file claims version 5. Had the version one
    // upgrade run, the value column would have been replaced and the schema comparison below would
    // fail.
    file.exec({"CREATE TABLE rules (id INTEGER PRIMARY KEY, value TEXT)", "INSERT INTO rules VALUES (1, 'x')",
               "PRAGMA user_version = 5"});
    const QStringList before = file.schema();
    openOnce();
    EXPECT_EQ(file.schema(), before);
    EXPECT_EQ(file.rows("SELECT * FROM rules"), QStringList{"1|x"});
    // The version number is the one thing that changes: it goes down from 5 to 2.
    EXPECT_EQ(file.userVersion(), 2);
}

TEST_F(SchemaTest, VersionOneIsUpgraded)
{
    QStringList fixture = versionOneSchema();
    // Each rule line exercises a different path of the conversion: a trailing no-resolve flag, an
    // empty and a NULL line, a provider name in place of content, a comma inside brackets that
    // must not split the line, and an id beyond a double's exact range.
    fixture += QStringList{
        "INSERT INTO rules VALUES (1, 'IP-CIDR,10.0.0.0/8,DIRECT,no-resolve')",
        "INSERT INTO rules VALUES (2, '')",
        "INSERT INTO rules VALUES (3, NULL)",
        "INSERT INTO rules VALUES (4, 'RULE-SET,ads,REJECT,src')",
        "INSERT INTO rules VALUES (5, 'SUB-RULE,(NETWORK,tcp),sub-a')",
        "INSERT INTO rules VALUES (9007199254740993, 'DOMAIN,example.com,Proxy')",
        // Global links, then one profile's added and disabled links, each with old keys.
        "INSERT INTO profile_rule_mapping VALUES ('1', NULL, 1, NULL, 'a1')",
        "INSERT INTO profile_rule_mapping VALUES ('2', NULL, 2, NULL, 'a0')",
        "INSERT INTO profile_rule_mapping VALUES ('7_1_added', 7, 1, 'added', 'a0')",
        "INSERT INTO profile_rule_mapping VALUES ('7_4_added', 7, 4, 'added', 'a5')",
        "INSERT INTO profile_rule_mapping VALUES ('7_5_added', 7, 5, 'added', 'a5')",
        "INSERT INTO profile_rule_mapping VALUES ('7_2_disabled', 7, 2, 'disabled', NULL)",
    };
    file.exec(fixture);
    // Opening converts the rules and gives the links new keys. Profile 7's added links stood in
    // the order 7_1 (a0), 7_4 (a5), 7_5 (a5); reversed they are 7_5, 7_4, 7_1 and receive a2, a3,
    // a4, after the two global links took a0 and a1. The disabled link had no key and receives a5.
    openOnce();

    EXPECT_EQ(file.userVersion(), 2);
    // Columns are id, action, content, target, provider, sub-rule, no-resolve and src. Rule 4
    // shows "ads" stored as the provider with no content, and rule 5 has a sub-rule where others
    // have a target.
    EXPECT_EQ(file.rows("SELECT * FROM rules ORDER BY id"),
              (QStringList{"1|IP_CIDR|10.0.0.0/8|DIRECT|NULL|NULL|1|0",
                           // The empty line, and a NULL one, read as a plain DIRECT rule.
                           "2|DOMAIN|NULL|DIRECT|NULL|NULL|0|0",
                           "3|DOMAIN|NULL|DIRECT|NULL|NULL|0|0",
                           "4|RULE_SET|NULL|REJECT|ads|NULL|0|1",
                           "5|SUB_RULE|(NETWORK,tcp)|NULL|NULL|sub-a|0|0",
                           "9007199254740993|DOMAIN|example.com|Proxy|NULL|NULL|0|0"}));
    // Keys from a0 without gaps: global links first, each group in reverse of its former order.
    EXPECT_EQ(file.rows(R"(SELECT id, "order" FROM profile_rule_mapping ORDER BY "order")"),
              (QStringList{"1|a0", "2|a1", "7_5_added|a2", "7_4_added|a3", "7_1_added|a4", "7_2_disabled|a5"}));

    // An upgraded file gains the missing tables and the index on rule targets, but not the three
    // other indexes that a new file has. Code must not count on those being present, for instance
    // by naming them in a query.
    const QStringList names = file.objectNames();
    EXPECT_EQ(names, (QStringList{"profiles", "scripts", "rules", "profile_rule_mapping", "proxy_groups",
                                  "icon_records", "idx_rule_target"}));
    // Converted in place: the column order of a new table, definitions as the old file left them.
    EXPECT_EQ(file.rows("SELECT name FROM pragma_table_info('rules')"),
              (QStringList{"id", "rule_action", "content", "rule_target", "rule_provider", "sub_rule", "no_resolve",
                           "src"}));
    // Entry 4 is proxy_groups, which the upgrade created, so its text must match that of a new
    // file.
    EXPECT_EQ(file.schema().at(4), kNewSchema.at(4));
}

TEST_F(SchemaTest, VersionOneRulesTableAlreadyConvertedOrMissing)
{
    QStringList fixture = versionOneSchema();
    fixture.removeAt(2);
    fixture += QStringList{
        "CREATE TABLE rules (id INTEGER PRIMARY KEY, value TEXT, rule_action TEXT)",
        "INSERT INTO rules VALUES (1, 'DOMAIN,a.com,DIRECT', 'DOMAIN')",
    };
    file.exec(fixture);
    openOnce();
    // The presence of rule_action marks the table as converted, so the upgrade leaves both the
    // table and the old value column alone.
    EXPECT_EQ(file.rows("SELECT * FROM rules"), QStringList{"1|DOMAIN,a.com,DIRECT|DOMAIN"});
    EXPECT_FALSE(file.objectNames().contains("idx_rule_target"));

    QTemporaryDir other;
    SqlFile missing(other.filePath("database.sqlite"));
    fixture = versionOneSchema();
    // The second half has no rules table at all.
    fixture.removeAt(2);
    missing.exec(fixture);
    // openOnce() is tied to the fixture's path, so this file needs its own Database. An empty task
    // is enough to trigger the upgrade.
    Database db([p = missing.path()] { return p; });
    runTask(db.run([](SqlSession &) {}));
    runTask(db.close());
    // The missing table is created in its new form. It lands at position 5 instead of 2 because
    // the tables already in the file and the other new ones come before it.
    EXPECT_EQ(missing.schema().at(5), kNewSchema.at(2));
    // The index belongs to the conversion of an old table, so neither half of this test ends up
    // with it.
    EXPECT_FALSE(missing.objectNames().contains("idx_rule_target"));
    EXPECT_EQ(missing.userVersion(), 2);
}

TEST_F(SchemaTest, ARuleLineThatNoLongerReadsIsDroppedAndTheUpgradeFinishes)
{
    QStringList fixture = versionOneSchema();
    // Rule 2 cannot be read as a rule and has two links, one global and one in profile 7, so the
    // test can see whether both go with it.
    fixture += QStringList{
        "INSERT INTO rules VALUES (1, 'DOMAIN,a.com,DIRECT')",
        "INSERT INTO rules VALUES (2, 'garbage')",
        "INSERT INTO rules VALUES (3, 'MATCH,Proxy')",
        "INSERT INTO profile_rule_mapping VALUES ('1', NULL, 1, NULL, 'a0')",
        "INSERT INTO profile_rule_mapping VALUES ('2', NULL, 2, NULL, 'a1')",
        "INSERT INTO profile_rule_mapping VALUES ('7_2_added', 7, 2, 'added', 'a0')",
        "INSERT INTO profile_rule_mapping VALUES ('3', NULL, 3, NULL, 'a2')",
    };
    file.exec(fixture);
    openOnce();

    EXPECT_EQ(file.userVersion(), 2);
    // A MATCH line has a single argument, and the conversion puts it in both content and target.
    EXPECT_EQ(file.rows("SELECT id, rule_action, content, rule_target FROM rules ORDER BY id"),
              (QStringList{"1|DOMAIN|a.com|DIRECT", "3|MATCH|Proxy|Proxy"}));
    // Links to the dropped rule must vanish too, since foreign keys are not enforced and nothing
    // else would remove them.
    EXPECT_EQ(file.rows("SELECT id FROM profile_rule_mapping ORDER BY id"), (QStringList{"1", "3"}));
    // The rest of the data reads as usual.
    Database db([p = path] { return p; });
    // This read goes through the typed row mapping, which throws on an unknown action, so a
    // leftover bad row would fail here.
    EXPECT_EQ(runTask(db.rulesDao().query().get()).size(), 2);
    runTask(db.close());
}

TEST_F(SchemaTest, FailedUpgradeLeavesTheFileUnchanged)
{
    QStringList fixture = versionOneSchema();
    // A rules table that already has one of the columns the upgrade adds.
    fixture[2] = QStringLiteral("CREATE TABLE rules (id INTEGER PRIMARY KEY, value TEXT, content TEXT)");
    // The link key b7 is a marker: a finished upgrade would have renumbered it to a0.
    fixture += QStringList{
        "INSERT INTO rules VALUES (1, 'DOMAIN,a.com,DIRECT', NULL)",
        "INSERT INTO profile_rule_mapping VALUES ('1', NULL, 1, NULL, 'b7')",
    };
    file.exec(fixture);
    // The state is recorded after the fixture is written and before the Database opens the file,
    // so it is the state a rollback has to restore.
    const QStringList schema = file.schema();
    const QStringList rules = file.rows("SELECT * FROM rules");
    const QStringList links = file.rows("SELECT * FROM profile_rule_mapping");

    Database db([p = path] { return p; });
    // The error comes from the first task and not from the constructor. SQLite refuses to add a
    // second column named content, and that ends the upgrade.
    EXPECT_THROW(runTask(db.run([](SqlSession &) {})), SqlError);
    // Every later statement fails with the same error; nothing reaches the file.
    EXPECT_THROW(runTask(db.run([](SqlSession &) {})), SqlError);
    runTask(db.close());

    EXPECT_EQ(file.schema(), schema);
    EXPECT_EQ(file.rows("SELECT * FROM rules"), rules);
    EXPECT_EQ(file.rows("SELECT * FROM profile_rule_mapping"), links);
    // The version stays at 1 along with the old layout. If it moved on while the tables did not,
    // the next opening would take the file for an upgraded one.
    EXPECT_EQ(file.userVersion(), 1);
}

TEST_F(SchemaTest, FilesOfEveryLayoutWeOpenPassTheCheckForFilesFromElsewhere)
{
    // Opens the file with a bare SqlSession instead of a Database, on a background thread, and
    // waits for the answer. The result nullopt means that the check found nothing to object to.
    const auto problem = [](const QString &file) {
        return runTask(runInBackground([file] {
            SqlSession session;
            session.open(file);
            return foreignSchemaProblem(session);
        }));
    };
    openOnce();
    EXPECT_EQ(problem(path), std::nullopt) << "a new file";

    QTemporaryDir other;
    SqlFile first(other.filePath("first.sqlite"));
    // SqlFile alone writes this file, so it is still at version one when it is checked.
    first.exec(versionOneSchema());
    EXPECT_EQ(problem(first.path()), std::nullopt) << "the first version: one-line rules, no groups";

    const QString earlier = other.filePath("earlier.sqlite");
    // The check works on a copy in the temporary directory, which keeps the stored test file out
    // of reach of the session.
    ASSERT_TRUE(QFile::copy(QStringLiteral(MARIGOLD_TEST_DATA_DIR "/storage/data/database.sqlite"), earlier));
    EXPECT_EQ(problem(earlier), std::nullopt) << "a file of an earlier build";
}

TEST(SqlDeadline, StopsARunningStatementAndEveryLaterOne)
{
    QTemporaryDir dir;
    Database db([p = dir.filePath(QStringLiteral("database.sqlite"))] { return p; });
    // The time starts running here, before the first task, so opening the new file uses up part of
    // the 300 ms.
    db.setDeadline(QDeadlineTimer(std::chrono::milliseconds(300)));
    // The recursive query has no end condition and count(*) has to consume all of it, so it would
    // run forever without the deadline.
    EXPECT_THROW(runTask(db.run([](SqlSession &s) {
                     return s.select("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n");
                 })),
                 SqlError);
    // The deadline stays in force after it has struck: even a trivial query fails until another
    // one is set.
    EXPECT_THROW(runTask(db.run([](SqlSession &s) { return s.select("SELECT 1"); })), SqlError);
    runTask(db.close());
}

// Runs the validation on column lists alone, with no database open, and compares the refused
// fields with the expected ones.
TEST(TableInfo, ValidateIntegrityRefusesBeforeAnySql)
{
    struct Case {
        const TableInfo *table;
        ColumnValues row;
        bool inserting;
        QStringList failing; // empty: accepted
    };
    // Turns an SQL column name into its index in that table, so the cases below do not depend on
    // column positions.
    const auto at = [](const TableInfo &t, const char *column, QVariant v) {
        return ColumnValue{t.columnIndex(QString::fromLatin1(column)), std::move(v)};
    };
    const TableInfo &profiles = profilesTable();
    const TableInfo &links = profileRuleLinksTable();
    // Failing names are record field names such as autoUpdate, not SQL names, and come in column
    // order. An empty profile does not report its id, which SQLite assigns to an INTEGER PRIMARY
    // KEY when it is absent; the text key of a link has no such default and is required.
    const Case cases[] = {
        {&profiles, {}, true, {"label", "url", "autoUpdateDurationMillis", "autoUpdate"}},
        {&profiles, {at(profiles, "label", "a"), at(profiles, "url", "")}, true,
         {"autoUpdateDurationMillis", "autoUpdate"}},
        // A partial update needs nothing, but may not null a NOT NULL column.
        {&profiles, {at(profiles, "url", "")}, false, {}},
        {&profiles, {at(profiles, "label", QVariant())}, false, {"label"}},
        // Converted columns are left to SQLite.
        {&profiles, {at(profiles, "selected_map", QVariant())}, false, {}},
        {&scriptsTable(), {}, true, {"label", "lastUpdateTime"}},
        {&rulesTable(), {}, true, {}},
        {&links, {}, true, {"id", "ruleId"}},
        {&proxyGroupsTable(), {}, true, {"name", "type"}},
        {&iconRecordsTable(), {}, true, {}},
    };
    for (const Case &c : cases) {
        // Adds the table and the expected fields to a failure message, as the cases share the same
        // lines.
        SCOPED_TRACE(c.table->actualName().toStdString() + " " + c.failing.join(',').toStdString());
        if (c.failing.isEmpty()) {
            EXPECT_NO_THROW(c.table->validateIntegrity(c.row, c.inserting));
            continue;
        }
        // A try block instead of EXPECT_THROW, because the field list inside the exception is
        // compared as well.
        try {
            c.table->validateIntegrity(c.row, c.inserting);
            // Reached when validation let the row through although fields were expected to fail.
            ADD_FAILURE() << "accepted";
        } catch (const InvalidDataError &e) {
            // The order of the fields counts too, not just which ones are listed.
            EXPECT_EQ(QStringList(e.fields), c.failing);
            for (const QString &f : c.failing)
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(f));
        }
    }
    // A companion of a link without its key and rule id is refused the same way.
    ProfileRuleLinksCompanion companion;
    // With profileId as its one present value, the companion lacks two columns that an insert
    // needs.
    companion.set(&ProfileRuleLink::profileId, 7);
    EXPECT_THROW(links.validateIntegrity(companion.toColumns(), true), InvalidDataError);
}
