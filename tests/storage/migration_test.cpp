#include "storage/migration.h"
#include "storage/preferences.h"
#include "database/daos.h"

#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QDir>

#include <algorithm>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace marigold;
using marigold::test::FakeCredentialStore;
using marigold::test::runTask;

class MigrationTest : public ::testing::Test {
protected:
    marigold::test::TempHome home;
    std::unique_ptr<Preferences> prefs;
    std::optional<MigrationData> handed;
    bool handlerFails = false;

    void SetUp() override { reopen(); }
    void reopen()
    {
        prefs = std::make_unique<Preferences>(path(QStringLiteral("shared_preferences.json")),
                                              std::make_shared<FakeCredentialStore>(),
                                              path(QStringLiteral(".webdav_password")));
    }
    QString path(const QString &name) const { return QDir(home.dataPath()).filePath(name); }
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readFile(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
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
            const Json *configMap = data.configMap ? &*data.configMap : nullptr;
            co_return Config::realFromJson(configMap);
        }));
    }
    int version() { return runTask(prefs->getVersion()); }
};

const char *kOldLayout = R"({
  "proxiesStyle": {},
  "isAccessControl": true,
  "accessControl": {"acceptList": ["org.example.app"]},
  "vpnProps": {"enable": false},
  "dav": {"uri": "https://dav.example/remote", "user": "me", "password": "pw", "fileName": "b.zip"},
  "appSetting": {"recoveryStrategy": "override", "autoLaunch": true},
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
    writeStore({{"vozid_config", R"({"mixed-port": 7891})"}});
    writeFile(QStringLiteral("profiles/p1.yaml"), "proxies: []\n");

    const Config config = migrate(Json::parse(kOldLayout));
    ASSERT_TRUE(handed);
    const MigrationData &data = *handed;

    ASSERT_EQ(data.scripts.size(), 1);
    const Script &script = data.scripts[0];
    EXPECT_EQ(script.label, QStringLiteral("Rewrite"));
    EXPECT_EQ(readFile(QStringLiteral("scripts/%1.js").arg(script.id)), QByteArray("function main(c) { return c }"));

    ASSERT_EQ(data.profiles.size(), 2);
    const Profile &work = data.profiles[0];
    const Profile &homeProfile = data.profiles[1];
    EXPECT_EQ(work.label, QStringLiteral("Work"));
    EXPECT_EQ(work.overwriteType, OverwriteType::script);
    EXPECT_EQ(homeProfile.overwriteType, OverwriteType::standard);
    // Both profiles named the same old script: both get its one new id.
    EXPECT_EQ(work.scriptId, script.id);
    EXPECT_EQ(homeProfile.scriptId, script.id);
    EXPECT_EQ(readFile(QStringLiteral("profiles/%1.yaml").arg(work.id)), QByteArray("proxies: []\n"));
    EXPECT_EQ(readFile(QStringLiteral("profiles/p1.yaml")), QByteArray("proxies: []\n")) << "old files stay";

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
    EXPECT_EQ(data.links, links);
    EXPECT_TRUE(data.proxyGroups.isEmpty());

    const Json &map = *data.configMap;
    EXPECT_EQ(map["currentProfileId"], homeProfile.id);
    EXPECT_EQ(map["patchVozidConfig"], Json::parse(R"({"mixed-port": 7891})"));
    EXPECT_EQ(map["vpnProps"]["accessControlProps"]["enable"], true);
    EXPECT_EQ(map["appSettingProps"]["restoreStrategy"], "override");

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
    EXPECT_FALSE(runTask(prefs->getVozidConfigMap()));
}

TEST_F(MigrationTest, CurrentDataIsReadWithoutTheHandler)
{
    writeStore({{"version", 1}});
    EXPECT_EQ(migrate(std::nullopt), Config{});
    Config stored;
    stored.overrideDns = true;
    EXPECT_EQ(migrate(stored.toJson()), stored);
    EXPECT_FALSE(handed);
    EXPECT_EQ(version(), 1);
}

TEST_F(MigrationTest, DamagedCurrentDocumentTakesTheOldPathOnlyWithProxiesStyle)
{
    writeStore({{"version", 1}});
    Json damaged = Json::parse(R"({"davProps": "broken", "overrideDns": true})");
    try {
        migrate(damaged);
        FAIL() << "a damaged document must fail";
    } catch (const MigrationError &error) {
        EXPECT_STREQ(error.what(), "Local data is damaged. A reset is required to fix this issue.");
    }
    EXPECT_FALSE(handed);

    // The same document with a key of the older layout is converted instead.
    damaged["proxiesStyle"] = Json::object();
    damaged["rules"] = Json::parse(R"([{"id": "r1", "value": "MATCH,DIRECT"}])");
    const Config config = migrate(damaged);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->rules.size(), 1);
    EXPECT_EQ(handed->links.size(), 1);
    EXPECT_TRUE(config.overrideDns);
    EXPECT_FALSE(config.davProps);
    EXPECT_EQ(version(), 1);
}

TEST_F(MigrationTest, FreshInstallLaterVersionsAndFailingHandlers)
{
    // Nothing stored: the handler gets empty data and the version becomes 1.
    migrate(std::nullopt);
    ASSERT_TRUE(handed);
    EXPECT_EQ(*handed, MigrationData{});
    EXPECT_EQ(version(), 1);

    // A later version is not converted, and is written back as 1.
    writeStore({{"version", 2}});
    handed.reset();
    const Json map = Json::parse(R"({"rules": [{"id": "r1", "value": "MATCH,DIRECT"}], "overrideDns": true})");
    EXPECT_TRUE(migrate(map).overrideDns);
    ASSERT_TRUE(handed);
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
    EXPECT_FALSE(QFile::exists(QDir(dir).filePath(QStringLiteral("escape.yaml"))));
    EXPECT_FALSE(QFile::exists(QDir(dir).filePath(QStringLiteral("profiles/../escape.yaml"))));

    // A rule or added rule without a text id fails the whole conversion.
    for (const char *bad : {R"({"rules": [{"id": 5, "value": "MATCH,DIRECT"}]})",
                            R"({"profiles": [{"id": "p", "autoUpdateDuration": 1,
                                 "overwrite": {"standardOverwrite": {"addedRules": [{"value": "MATCH,DIRECT"}]}}}]})"}) {
        EXPECT_THROW(_oldToNowTask(Json::parse(bad), dir, dir), JsonReadError) << bad;
    }
}

} // namespace

namespace {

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
    const Config config = runTask(migration.migrationIfNeeded(Json::parse(kOldLayout), startupMigrationHandler(db, *prefs)));

    EXPECT_EQ(rowCount(db, QStringLiteral("profiles")), 2);
    EXPECT_EQ(rowCount(db, QStringLiteral("scripts")), 1);
    EXPECT_EQ(rowCount(db, QStringLiteral("rules")), 3);
    EXPECT_EQ(rowCount(db, QStringLiteral("profile_rule_mapping")), 4);
    const QList<Profile> profiles = runTask(db.profilesDao().query().get());
    ASSERT_TRUE(config.currentProfileId);
    EXPECT_TRUE(std::any_of(profiles.begin(), profiles.end(),
                            [&](const Profile &p) { return p.id == *config.currentProfileId; }));
    // The saved document is the returned Config; the next start reads it as current.
    const std::optional<Json> saved = runTask(prefs->getConfigMap());
    ASSERT_TRUE(saved);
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
    EXPECT_EQ(version(), 0);
    runTask(db.close());
}
