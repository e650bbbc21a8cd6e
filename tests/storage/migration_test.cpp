/*
 * Runs the conversion of an old settings document at three depths. The first fixture hands
 * documents to Migration with a handler that records what it gets, so records, links and config
 * map can be compared with the input; two later tests use startupMigrationHandler with a real
 * database file instead. The second fixture goes through startUp, which opens store and database
 * afresh as a new process would, then breaks the store or kills the process at a chosen
 * MigrationStep and expects the next start to finish the work. kOldLayout feeds both fixtures, so
 * its counts recur: 2 profiles, 1 script, 3 rules, 4 links.
 */
#include "storage/migration.h"
#include "storage/preferences.h"
#include "database/daos.h"
#include "database/sql_errors.h"

#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

namespace {

using namespace marigold;
using marigold::test::FakeCredentialStore;
using marigold::test::runTask;

class MigrationTest : public ::testing::Test {
protected:
    marigold::test::TempHome home;
    std::unique_ptr<Preferences> prefs;
    // What the handler last received. It stays empty when the migration never calls the handler,
    // which is how the tests tell the path for current data from the converting one.
    std::optional<MigrationData> handed;
    // Makes the handler throw after it has recorded its data, in place of returning a Config.
    bool handlerFails = false;

    void SetUp() override { reopen(); }
    // A Preferences keeps in memory what it read, so a store file changed underneath needs a new
    // one. The credential store is replaced as well, so no password carries over.
    void reopen()
    {
        prefs = std::make_unique<Preferences>(path(QStringLiteral("shared_preferences.json")),
                                              std::make_shared<FakeCredentialStore>(),
                                              path(QStringLiteral(".webdav_password")));
    }
    QString path(const QString &name) const { return QDir(home.dataPath()).filePath(name); }
    // A failed ASSERT here returns from this helper only; the test that called it goes on and
    // fails later on the missing file.
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The marker text keeps a file that cannot be opened apart from an empty one in the
    // comparisons.
    QByteArray readFile(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Replaces the whole store file, so entries of an earlier step in the same test, the version
    // among them, are gone unless listed again.
    void writeStore(const Json &entries)
    {
        writeFile(QStringLiteral("shared_preferences.json"), QByteArray::fromStdString(entries.dump()));
        reopen();
    }

    // Stands in for the start-up handler: keeps what it was given.
    Config migrate(std::optional<Json> map)
    {
        Migration migration(prefs.get());
        return runTask(migration.migrationIfNeeded(std::move(map), [this](MigrationData data) -> QCoro::Task<Config> {
            handed = data;
            if (handlerFails)
                throw std::runtime_error("disk full");
            // realFromJson takes a pointer, and null stands for a document that was never stored.
            const Json *configMap = data.configMap ? &*data.configMap : nullptr;
            co_return Config::realFromJson(configMap);
        }));
    }
    int version() { return runTask(prefs->getVersion()); }
};

// Besides plain records it holds the cases that must be dropped: script s2 has no content, the
// third profile has no id, and "ghost" names no rule. Both profiles point to script s1, and r2 is
// a global rule that p1 disables. That leaves rules r1, r2 and a1, and four links: r1 and r2
// global, a1 added to p1, r2 disabled in p1.
const char *kOldLayout = R"({
  "proxiesStyle": {},
  "isAccessControl": true,
  "accessControl": {"acceptList": ["org.example.app"]},
  "vpnProps": {"enable": false},
  "dav": {"uri": "https://dav.example/remote", "user": "me", "password": "pw", "fileName": "b.zip"},
  "appSetting": {"recoveryStrategy": "override", "autoLaunch": true, "locale": "zh_CN"},
  "scripts": [
    {"id": "s1", "label": "Rewrite", "content": "function main(c) { return c }"},
    {"id": "s2", "label": "no content"}
  ],
  "rules": [
    {"id": "r1", "value": "DOMAIN,a.example,DIRECT"},
    {"id": "r2", "value": "DOMAIN-SUFFIX,b.example,REJECT"}
  ],
  "profiles": [
    {"id": "p1", "label": "Work", "autoUpdateDuration": 86400000000,
     "overwrite": {"type": "script",
                   "standardOverwrite": {"addedRules": [{"id": "a1", "value": "DOMAIN,c.example,DIRECT"}],
                                         "disabledRuleIds": ["r2", "ghost"]},
                   "scriptOverwrite": {"scriptId": "s1"}}},
    {"id": "p2", "label": "Home", "autoUpdateDuration": 3600000000,
     "overwrite": {"type": "standard", "scriptOverwrite": {"scriptId": "s1"}}},
    {"label": "no id", "autoUpdateDuration": 1}
  ],
  "currentProfileId": "p2"
})";

TEST_F(MigrationTest, OldLayoutIsConvertedLinkedAndMarkedCurrent)
{
    // The older layout kept this patch in a store entry of its own, outside the document. It has
    // to turn up in the converted map as patchVozidConfig, and the entry has to be gone at the
    // end.
    writeStore({{"vozid_config", R"({"mixed-port": 7891})"}});
    writeFile(QStringLiteral("profiles/p1.yaml"), "proxies: []\n");

    const Config config = migrate(Json::parse(kOldLayout));
    ASSERT_TRUE(handed);
    const MigrationData &data = *handed;

    ASSERT_EQ(data.scripts.size(), 1);
    const Script &script = data.scripts[0];
    EXPECT_EQ(script.label, QStringLiteral("Rewrite"));
    // The script's text leaves the record and becomes a file named after the new id.
    EXPECT_EQ(readFile(QStringLiteral("scripts/%1.js").arg(script.id)), QByteArray("function main(c) { return c }"));

    // Two of three: the profile without an id is dropped, and the others keep their order.
    ASSERT_EQ(data.profiles.size(), 2);
    const Profile &work = data.profiles[0];
    const Profile &homeProfile = data.profiles[1];
    EXPECT_EQ(work.label, QStringLiteral("Work"));
    EXPECT_EQ(work.overwriteType, OverwriteType::script);
    EXPECT_EQ(homeProfile.overwriteType, OverwriteType::standard);
    // Both profiles named the same old script: both get its one new id.
    EXPECT_EQ(work.scriptId, script.id);
    EXPECT_EQ(homeProfile.scriptId, script.id);
    // The profile's file is copied from its old id to its new one. p2 had no file, and that does
    // not stop the conversion.
    EXPECT_EQ(readFile(QStringLiteral("profiles/%1.yaml").arg(work.id)), QByteArray("proxies: []\n"));
    EXPECT_EQ(readFile(QStringLiteral("profiles/p1.yaml")), QByteArray("proxies: []\n")) << "old files stay";

    // Top-level rules come before those that profiles add, so r1, r2 and a1 land at 0, 1 and 2;
    // the links below rely on these positions.
    ASSERT_EQ(data.rules.size(), 3);
    EXPECT_EQ(data.rules[0].rawValue(), QStringLiteral("DOMAIN,a.example,DIRECT"));
    EXPECT_EQ(data.rules[1].rawValue(), QStringLiteral("DOMAIN-SUFFIX,b.example,REJECT"));
    EXPECT_EQ(data.rules[2].rawValue(), QStringLiteral("DOMAIN,c.example,DIRECT"));
    // Global links first, then the profile's added ones, then its disabled
    // ones; the unknown "ghost" id makes no link.
    const QList<ProfileRuleLink> links{
        {std::nullopt, data.rules[0].id, std::nullopt, std::nullopt},
        {std::nullopt, data.rules[1].id, std::nullopt, std::nullopt},
        {work.id, data.rules[2].id, RuleScene::added, std::nullopt},
        {work.id, data.rules[1].id, RuleScene::disabled, std::nullopt},
    };
    // Comparing the lists checks the order of the links as well as their content.
    EXPECT_EQ(data.links, links);
    EXPECT_TRUE(data.proxyGroups.isEmpty());

    const Json &map = *data.configMap;
    // "p2" is rewritten to the id its profile now has; the old text would match no record.
    EXPECT_EQ(map["currentProfileId"], homeProfile.id);
    EXPECT_EQ(map["patchVozidConfig"], Json::parse(R"({"mixed-port": 7891})"));
    // The old top-level isAccessControl flag moves into the access control settings. It is
    // separate from vpnProps.enable, which is false in the same document and has to stay false, as
    // checked further down.
    EXPECT_EQ(map["vpnProps"]["accessControlProps"]["enable"], true);
    // The key is renamed from recoveryStrategy, while its value is kept.
    EXPECT_EQ(map["appSettingProps"]["restoreStrategy"], "override");

    // The handler built this Config from the converted map, so the checks from here on prove that
    // the map has the shape Config reads, not merely the right keys.
    EXPECT_EQ(config.currentProfileId, homeProfile.id);
    ASSERT_TRUE(config.davProps);
    EXPECT_EQ(config.davProps->password, QStringLiteral("pw"));
    EXPECT_EQ(config.appSettingProps.restoreStrategy, RestoreStrategy::override);
    EXPECT_TRUE(config.appSettingProps.autoLaunch);
    EXPECT_FALSE(config.vpnProps.enable);
    EXPECT_TRUE(config.vpnProps.accessControlProps.enable);
    EXPECT_EQ(config.vpnProps.accessControlProps.acceptList, QStringList{"org.example.app"});
    EXPECT_EQ(config.patchVozidConfig.mixedPort, 7891);

    EXPECT_EQ(version(), 1);
    // The patch now lives in the map, and its old entry is cleared.
    EXPECT_FALSE(runTask(prefs->getVozidConfigMap()));
}

TEST_F(MigrationTest, CurrentDataIsReadWithoutTheHandler)
{
    writeStore({{"version", 1}});
    // At version 1 a missing document simply means default settings; the handler is not needed.
    EXPECT_EQ(migrate(std::nullopt), Config{});
    Config stored;
    stored.overrideDns = true;
    // The round trip through toJson must give back an equal Config, with no conversion on the way.
    EXPECT_EQ(migrate(stored.toJson()), stored);
    EXPECT_FALSE(handed);
    EXPECT_EQ(version(), 1);
}

TEST_F(MigrationTest, DamagedCurrentDocumentTakesTheOldPathOnlyWithProxiesStyle)
{
    writeStore({{"version", 1}});
    // davProps is text where an object belongs, so the document cannot be read as a current Config
    // although it is valid JSON.
    Json damaged = Json::parse(R"({"davProps": "broken", "overrideDns": true})");
    // Caught by hand because the message is checked too, which EXPECT_THROW cannot do.
    try {
        migrate(damaged);
        FAIL() << "a damaged document must fail";
    } catch (const MigrationError &error) {
        EXPECT_STREQ(error.what(), "Local data is damaged. A reset is required to fix this issue.");
    }
    // The failure comes before any handler runs, so nothing has been written from a document that
    // could not be read.
    EXPECT_FALSE(handed);

    // The same document with a key of the older layout is converted instead.
    damaged["proxiesStyle"] = Json::object();
    damaged["rules"] = Json::parse(R"([{"id": "r1", "value": "MATCH,DIRECT"}])");
    const Config config = migrate(damaged);
    ASSERT_TRUE(handed);
    // The single rule gets a single global link, which shows that the conversion ran although the
    // stored version was already 1.
    EXPECT_EQ(handed->rules.size(), 1);
    EXPECT_EQ(handed->links.size(), 1);
    EXPECT_TRUE(config.overrideDns);
    // On this path the broken account reads as absent instead of failing the whole document, and
    // overrideDns beside it survives.
    EXPECT_FALSE(config.davProps);
    EXPECT_EQ(version(), 1);
}

TEST_F(MigrationTest, FreshInstallLaterVersionsAndFailingHandlers)
{
    // Nothing stored: the handler gets empty data and the version becomes 1.
    migrate(std::nullopt);
    ASSERT_TRUE(handed);
    // Equal to a default MigrationData: no records, no links and no config map at all, rather than
    // an empty one.
    EXPECT_EQ(*handed, MigrationData{});
    EXPECT_EQ(version(), 1);

    // A later version is not converted, and is written back as 1.
    writeStore({{"version", 2}});
    // Still holds the data of the first run; without the reset the next assertion would pass even
    // if the handler were never called.
    handed.reset();
    const Json map = Json::parse(R"({"rules": [{"id": "r1", "value": "MATCH,DIRECT"}], "overrideDns": true})");
    EXPECT_TRUE(migrate(map).overrideDns);
    ASSERT_TRUE(handed);
    // The map arrives unchanged, "rules" included, but no rule record is made from it.
    EXPECT_EQ(handed->configMap, map);
    EXPECT_TRUE(handed->rules.isEmpty());
    EXPECT_EQ(version(), 1);

    // A handler that fails leaves the version, so the next start tries again.
    writeStore({});
    handlerFails = true;
    EXPECT_THROW(migrate(Json::parse(kOldLayout)), std::runtime_error);
    EXPECT_EQ(version(), 0);
}

TEST_F(MigrationTest, ConversionEdges)
{
    const QString dir = home.dataPath();
    // Scripts come from "scriptProps" when the top-level list is empty; an
    // unknown current profile becomes null; an id that would leave the
    // profiles folder keeps its record but touches no file.
    const Json map = Json::parse(R"({
      "scripts": [],
      "scriptProps": {"scripts": [{"id": "s9", "label": "L", "content": "x"}]},
      "profiles": [{"id": "../escape", "label": "E", "autoUpdateDuration": 1}],
      "currentProfileId": "gone"
    })");
    const MigrationData data = _oldToNowTask(map, dir, dir);
    EXPECT_EQ(data.scripts.size(), 1);
    ASSERT_EQ(data.profiles.size(), 1);
    EXPECT_TRUE((*data.configMap)["currentProfileId"].is_null());
    // "../escape" joined to the profiles folder comes out as escape.yaml in the home folder
    // itself, so both spellings of that path are looked for.
    EXPECT_FALSE(QFile::exists(QDir(dir).filePath(QStringLiteral("escape.yaml"))));
    EXPECT_FALSE(QFile::exists(QDir(dir).filePath(QStringLiteral("profiles/../escape.yaml"))));

    // A rule whose line is not a rule is left out, and nothing links to it.
    const MigrationData unreadable = _oldToNowTask(Json::parse(R"({
      "rules": [{"id": "bad", "value": "garbage"}, {"id": "ok", "value": "MATCH,DIRECT"}],
      "profiles": [{"id": "p", "autoUpdateDuration": 1,
                    "overwrite": {"standardOverwrite": {"disabledRuleIds": ["bad", "ok"]}}}]
    })"), dir, dir);
    ASSERT_EQ(unreadable.rules.size(), 1);
    EXPECT_EQ(unreadable.rules[0].rawValue(), QStringLiteral("MATCH,DIRECT,DIRECT"));
    // Both links belong to "ok": the global one first, then the one by which profile p disables
    // it. Had "bad" been linked too there would be four.
    ASSERT_EQ(unreadable.links.size(), 2);
    EXPECT_EQ(unreadable.links[1].ruleId, unreadable.rules[0].id);

    // A rule or added rule without a text id fails the whole conversion.
    for (const char *bad : {R"({"rules": [{"id": 5, "value": "MATCH,DIRECT"}]})",
                            R"({"profiles": [{"id": "p", "autoUpdateDuration": 1,
                                 "overwrite": {"standardOverwrite": {"addedRules": [{"value": "MATCH,DIRECT"}]}}}]})"}) {
        // The first document has a number as id, the second has none. Profiles are treated
        // differently: one without an id is skipped, as kOldLayout shows, and the rest is
        // converted.
        EXPECT_THROW(_oldToNowTask(Json::parse(bad), dir, dir), JsonReadError) << bad;
    }
}

} // namespace

namespace {

// A table name cannot be bound as an SQL parameter, so it is joined into the text; callers pass
// fixed names. count(*) yields one row even for an empty table, so first() has something to
// return.
int rowCount(Database &db, const QString &table)
{
    const QString sql = QStringLiteral("SELECT count(*) FROM ") + table;
    return runTask(db.run([sql](SqlSession &s) { return s.select(sql).first().at(0).toInt(); }));
}

} // namespace

TEST_F(MigrationTest, StartUpHandlerWritesTheRecordsAndSavesTheConfig)
{
    writeFile(QStringLiteral("profiles/p1.yaml"), "proxies: []\n");
    Database db([this] { return path(QStringLiteral("database.sqlite")); });
    Migration migration(prefs.get());
    // The same migration as in migrate(), but with the handler that writes the records to the
    // database and saves the Config, so the results are read back from both files.
    const Config config = runTask(migration.migrationIfNeeded(Json::parse(kOldLayout), startupMigrationHandler(db, *prefs)));

    EXPECT_EQ(rowCount(db, QStringLiteral("profiles")), 2);
    EXPECT_EQ(rowCount(db, QStringLiteral("scripts")), 1);
    EXPECT_EQ(rowCount(db, QStringLiteral("rules")), 3);
    EXPECT_EQ(rowCount(db, QStringLiteral("profile_rule_mapping")), 4);
    const QList<Profile> profiles = runTask(db.profilesDao().query().get());
    ASSERT_TRUE(config.currentProfileId);
    // Ids are made during the conversion, so the one in the settings is of use only if a stored
    // profile carries it too.
    EXPECT_TRUE(std::any_of(profiles.begin(), profiles.end(),
                            [&](const Profile &p) { return p.id == *config.currentProfileId; }));
    // The saved document is the returned Config; the next start reads it as current.
    const std::optional<Json> saved = runTask(prefs->getConfigMap());
    ASSERT_TRUE(saved);
    // Preferences puts the password back into the map it returns, so the comparison covers the
    // password as well.
    EXPECT_EQ(Config::fromJson(*saved), config);
    EXPECT_EQ(version(), 1);
    runTask(db.close());
}

TEST_F(MigrationTest, StartUpHandlerWhoseDatabaseFailsLeavesTheVersion)
{
    // A folder where the database file should be: it cannot be opened.
    QDir().mkpath(path(QStringLiteral("database.sqlite")));
    Database db([this] { return path(QStringLiteral("database.sqlite")); });
    Migration migration(prefs.get());
    EXPECT_ANY_THROW(runTask(migration.migrationIfNeeded(Json::parse(kOldLayout), startupMigrationHandler(db, *prefs))));
    // Still 0, so the next start takes the old document for unconverted and tries again.
    EXPECT_EQ(version(), 0);
    runTask(db.close());
}

namespace {

// The start-up migration against a real preferences file and database file:
// a failure, or a process killed, between any two of its writes, and then the
// next start, which must end with everything the old settings held.
class MigrationRecoveryTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in the order they are declared, and dir,
    // storePath and databasePath are each worked out from the one before.
    marigold::test::TempHome home;
    QString dir = home.dataPath();
    QString storePath = QDir(dir).filePath(QStringLiteral("shared_preferences.json"));
    QString databasePath = QDir(dir).filePath(QStringLiteral("database.sqlite"));

    // The kill test also calls this by hand before each round. Opening with WriteOnly truncates,
    // so the store goes back to the old entries with no version, but the database and the password
    // file are not touched here.
    void SetUp() override
    {
        QDir().mkpath(QDir(dir).filePath(QStringLiteral("profiles")));
        QFile profile(QDir(dir).filePath(QStringLiteral("profiles/p1.yaml")));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write("proxies: []\n");
        profile.close();
        QFile store(storePath);
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        // The document is dumped to text first, as the "config" entry is a string of JSON inside
        // the JSON of the store.
        store.write(QByteArray::fromStdString(
            Json{{"config", Json::parse(kOldLayout).dump()}, {"vozid_config", R"({"mixed-port": 7891})"}}.dump()));
    }
};

// A directory where the store file was: every later write of the store fails,
// while what it read stays in memory. mendStore puts the file back.
void breakStore(const QString &path)
{
    // mkpath makes the store path itself a directory with a child in it; the child keeps it from
    // being removed as an empty one.
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".aside")));
    ASSERT_TRUE(QDir().mkpath(QDir(path).filePath(QStringLiteral("blocker"))));
}

void mendStore(const QString &path)
{
    // The directory has to go first, since QFile::rename refuses to replace something that exists.
    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".aside"), path));
}

// One start-up: the store and the database opened afresh, the stored document
// handed to the migration with the start-up handler.
Config startUp(const QString &storePath, const QString &databasePath, const MigrationObserver &observer = {},
               const std::function<void()> &beforeRun = {})
{
    // No keyring: the password goes to the fallback file, which, like a real
    // keyring, outlives the process.
    auto noKeyring = std::make_shared<FakeCredentialStore>();
    // This kind of failure is the one that sends the password to the fallback file; Kind::other
    // would make the save of the settings fail instead.
    noKeyring->failure = CredentialStoreError::Kind::platform;
    Preferences prefs(storePath, noKeyring, storePath + QStringLiteral(".password"));
    Database db([databasePath] { return databasePath; });
    Migration migration(&prefs);
    // The observer goes to the migration here and to the handler below, because the writes are
    // split between them: the handler writes the database and the settings.
    migration.setObserver(observer);
    // Runs once the store object exists but before its document is asked for, so a test can make
    // even the first write fail.
    if (beforeRun)
        beforeRun();
    // Keeps the exception so that the database is closed on both paths, then rethrows it
    // unchanged; the callers tell SqlError from MigrationError.
    std::exception_ptr failure;
    Config config;
    try {
        config = runTask(migration.migrationIfNeeded(runTask(prefs.getConfigMap()),
                                                     startupMigrationHandler(db, prefs, observer)));
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed before returning, so that the next start-up in the same test opens the file anew, as
    // another process would.
    runTask(db.close());
    if (failure)
        std::rethrow_exception(failure);
    return config;
}

// What the next start must end with: every record and setting of the old
// document once, the version written, the older layout's entries gone.
void expectEverythingOfTheOriginal(const QString &storePath, const QString &databasePath)
{
    // This call is itself the next start: it completes whatever the interrupted one left undone,
    // and all checks look at the state after it.
    const Config config = startUp(storePath, databasePath);
    Database db([databasePath] { return databasePath; });
    // A start that failed after the database write has stored these rows once already. Repeating
    // the conversion must end with the same rows, not with 4 profiles and 6 rules.
    EXPECT_EQ(rowCount(db, QStringLiteral("profiles")), 2);
    EXPECT_EQ(rowCount(db, QStringLiteral("scripts")), 1);
    EXPECT_EQ(rowCount(db, QStringLiteral("rules")), 3);
    EXPECT_EQ(rowCount(db, QStringLiteral("profile_rule_mapping")), 4);
    const QList<Profile> profiles = runTask(db.profilesDao().query().get());
    // Closed ahead of the assertions, as a failing ASSERT leaves the function at once.
    runTask(db.close());
    const auto current = std::find_if(profiles.begin(), profiles.end(), [&](const Profile &p) {
        return config.currentProfileId == p.id;
    });
    ASSERT_NE(current, profiles.end());
    // The old current profile was p2, labelled "Home". Finding it by the id in the settings proves
    // that database and settings still agree on ids when two different starts wrote them.
    EXPECT_EQ(current->label, QStringLiteral("Home"));

    ASSERT_TRUE(config.davProps);
    EXPECT_EQ(config.davProps->uri, QStringLiteral("https://dav.example/remote"));
    EXPECT_EQ(config.davProps->password, QStringLiteral("pw"));
    EXPECT_TRUE(config.appSettingProps.autoLaunch);
    EXPECT_EQ(config.appSettingProps.locale, QStringLiteral("zh_CN"));
    EXPECT_EQ(config.appSettingProps.restoreStrategy, RestoreStrategy::override);
    EXPECT_EQ(config.patchVozidConfig.mixedPort, 7891);

    // Reads the file itself rather than going through Preferences, so entries that were left
    // behind show up.
    QFile store(storePath);
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const Json entries = Json::parse(store.readAll().toStdString());
    EXPECT_EQ(entries.value("version", 0), 1);
    EXPECT_FALSE(entries.contains("vozid_config"));
    EXPECT_FALSE(entries.contains("migration_ids"));
    // And the start after that reads the same settings as current.
    EXPECT_EQ(startUp(storePath, databasePath), config);
}

} // namespace

// The rounds build on each other: nothing is reset between them, so each start meets whatever the
// failures before it left, and only the last call checks the final state.
TEST_F(MigrationRecoveryTest, AFailedWriteAtAnyStepIsReportedAndTheNextStartFinishes)
{
    {
        SCOPED_TRACE("database write");
        // A folder where the database file should be: it cannot be opened.
        QDir().mkpath(databasePath);
        EXPECT_THROW(startUp(storePath, databasePath), SqlError);
        // Clears the way so that the later rounds get past the database and reach the writes of
        // the store.
        QDir(databasePath).removeRecursively();
    }
    // The step names the last write that succeeds, and the store breaks as soon as it is reported,
    // so the write after it fails. With databaseWritten, for instance, the settings write fails.
    // Without a step the store is broken before the run, and the first write fails.
    const std::pair<const char *, std::optional<MigrationStep>> storeFailures[] = {
        {"id table write", std::nullopt},
        {"settings write", MigrationStep::databaseWritten},
        {"version write", MigrationStep::configSaved},
    };
    for (const auto &[name, after] : storeFailures) {
        SCOPED_TRACE(name);
        const auto observer = [this, after = after](MigrationStep step) {
            // A step never equals an empty optional, so in the first round the observer does
            // nothing and beforeRun does the breaking.
            if (step == after)
                breakStore(storePath);
        };
        const auto beforeRun = [this, after = after] {
            if (!after)
                breakStore(storePath);
        };
        EXPECT_THROW(startUp(storePath, databasePath, observer, beforeRun), MigrationError);
        // Brings back the file as it was at the break, including what the failed start had managed
        // to save by then.
        mendStore(storePath);
    }
    {
        SCOPED_TRACE("removal of the old entries");
        // The version is written: the start succeeds and leaves them behind.
        EXPECT_NO_THROW(startUp(storePath, databasePath, [this](MigrationStep step) {
            if (step == MigrationStep::versionSaved)
                breakStore(storePath);
        }));
        // The version in the store is now 1 and the old entries are still there, so the next start
        // has to remove them although its data counts as current.
        mendStore(storePath);
    }
    expectEverythingOfTheOriginal(storePath, databasePath);
}

TEST_F(MigrationRecoveryTest, AStartKilledBetweenAnyTwoWritesIsFinishedByTheNext)
{
    for (const char *step : {"idsSaved", "databaseWritten", "configSaved", "versionSaved"}) {
        SCOPED_TRACE(step);
        // The old settings again, over what the last round left.
        QDir(dir).remove(QStringLiteral("database.sqlite"));
        // A password file from the last round would otherwise hide that this round's start had
        // failed to save the password.
        QDir(dir).remove(QStringLiteral("shared_preferences.json.password"));
        SetUp();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MARIGOLD_MIGRATION_KILL_AT"), QString::fromLatin1(step));
        child.setProcessEnvironment(env);
        // Starts this same test program again with a filter for the one test below; that test is
        // disabled in a normal run, hence the extra flag.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=MigrationKilled.DISABLED_StartUpDiesAtTheNamedStep")});
        ASSERT_TRUE(child.waitForFinished(120000));
        // Qt reports a process ended by a signal as CrashExit. A child that failed an assertion
        // instead would exit normally, and its output then says why.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
        expectEverythingOfTheOriginal(storePath, databasePath);
    }
}

// The child of the test above: the same home folder (inherited), one start-up
// that kills its own process at the named step.
TEST(MigrationKilled, DISABLED_StartUpDiesAtTheNamedStep)
{
    const QByteArray at = qgetenv("MARIGOLD_MIGRATION_KILL_AT");
    const std::pair<const char *, MigrationStep> steps[] = {{"idsSaved", MigrationStep::idsSaved},
                                                            {"databaseWritten", MigrationStep::databaseWritten},
                                                            {"configSaved", MigrationStep::configSaved},
                                                            {"versionSaved", MigrationStep::versionSaved}};
    // Without the variable qgetenv gives an empty text that matches no step, so running the
    // disabled tests by hand fails with the message below instead of killing the process.
    const auto named = std::find_if(std::begin(steps), std::end(steps), [&](const auto &s) { return at == s.first; });
    ASSERT_NE(named, std::end(steps)) << "run by MigrationRecoveryTest only";
    // Taken from the inherited environment. A TempHome of its own would give the child a different
    // folder from the one its parent prepared and checks afterwards.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    (void)startUp(QDir(dir).filePath(QStringLiteral("shared_preferences.json")),
                  QDir(dir).filePath(QStringLiteral("database.sqlite")), [&](MigrationStep step) {
                      // SIGKILL cannot be caught, so no destructor or later write runs, and the
                      // files stay exactly as they were at this step.
                      if (step == named->second)
                          std::raise(SIGKILL);
                  });
    FAIL() << "the start-up went past its step";
}
