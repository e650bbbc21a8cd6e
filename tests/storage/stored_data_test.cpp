// Data written by an earlier build of the application must read back as it
// was read then, and writing it again must give the same rows and the same
// settings document. The files in data/ were written once, by that build's
// data access code and preferences store (database-reads.json holds what its
// queries read from database.sqlite); they stand for what users already have
// on disk, so they are never written again.

#include "database/daos.h"
#include "providers/settings_providers.h"
#include "storage/preferences.h"

#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "support/sql_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::runTask;
using marigold::test::SqlFile;

namespace {

const QString kDataDir = QStringLiteral(MARIGOLD_TEST_DATA_DIR "/storage/data/");
const char *const kTables[] = {"profiles", "scripts", "rules", "profile_rule_mapping", "proxy_groups", "icon_records"};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Date-times come back as local times: kept as instants, so the snapshot does
// not depend on the time zone of the machine that reads it.
Json instants(Json records, const char *key)
{
    for (Json &record : records)
        if (record[key].is_string())
            record[key] = QDateTime::fromString(QString::fromStdString(record[key].get<std::string>()), Qt::ISODateWithMs)
                              .toMSecsSinceEpoch();
    return records;
}

// What the application reads from a database: every query the data access code offers.
Json snapshot(Database &db)
{
    Json out = Json::object();
    out["profiles"] = instants(toJson(runTask(db.profilesDao().query().get())), "lastUpdateDate");
    out["scripts"] = instants(toJson(runTask(db.scriptsDao().query().get())), "lastUpdateTime");
    out["globalRules"] = toJson(runTask(db.rulesDao().query().get()));
    for (const qint64 profileId : {1LL, 9007199254740993LL}) {
        const std::string id = std::to_string(profileId);
        out["customRules"][id] = toJson(runTask(db.rulesDao().queryProfileCustomRules(profileId).get()));
        out["addedRules"][id] = toJson(runTask(db.rulesDao().queryAddedRules(profileId).get()));
        out["proxyGroups"][id] = toJson(runTask(db.proxyGroupsDao().query(profileId).get()));
    }
    return out;
}

// Every row of every table with each value as an SQL literal, so that types
// and NULLs count too.
QStringList tableRows(const SqlFile &file)
{
    QStringList out;
    for (const char *table : kTables) {
        QStringList columns;
        for (const QString &row : file.rows(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table))))
            columns.append(QStringLiteral("quote(\"%1\")").arg(row.section(QLatin1Char('|'), 1, 1)));
        for (const QString &row : file.rows(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                                                .arg(columns.join(QStringLiteral(", ")), QLatin1String(table))))
            out.append(QLatin1String(table) + QLatin1Char(' ') + row);
    }
    return out;
}

} // namespace

TEST(StoredData, DatabaseOfAnEarlierBuildReadsBackAndWritesTheSameRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.sqlite"));
    ASSERT_TRUE(QFile::copy(kDataDir + QStringLiteral("database.sqlite"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const SqlFile stored(path);
    const QStringList storedRows = tableRows(stored);
    ASSERT_EQ(storedRows.size(), 23);

    Database db([path] { return path; });
    EXPECT_EQ(snapshot(db), Json::parse(readFile(kDataDir + QStringLiteral("database-reads.json")).toStdString()));

    // Every row through its record and back, into a new file, in the same order.
    const QString copyPath = dir.filePath(QStringLiteral("again.sqlite"));
    Database again([copyPath] { return copyPath; });
    const auto rewrite = [&](const TableInfo &table, auto readAndWrite) {
        const QList<ColumnValues> rows = runTask(db.run([&table, readAndWrite](SqlSession &s) {
            QList<ColumnValues> out;
            for (const SqlRow &row : s.select("SELECT * FROM " + quoted(table.actualName()) + " ORDER BY rowid"))
                out.append(readAndWrite(row));
            return out;
        }));
        runTask(again.run([&table, rows](SqlSession &s) {
            for (const ColumnValues &row : rows) {
                table.validateIntegrity(row, true);
                s.execute(table.upsertSql(columnMask(row)), columnBinds(row));
            }
        }));
    };
    rewrite(profilesTable(), [](const SqlRow &row) { return toCompanion(RawProfile::map(row)).toColumns(); });
    rewrite(scriptsTable(), [](const SqlRow &row) { return ScriptsCompanion(RawScript::map(row)).toColumns(); });
    rewrite(rulesTable(), [](const SqlRow &row) { return RulesCompanion(RawRule::map(row)).toColumns(); });
    rewrite(profileRuleLinksTable(),
            [](const SqlRow &row) { return toCompanion(RawProfileRuleLink::map(row)).toColumns(); });
    rewrite(proxyGroupsTable(),
            [](const SqlRow &row) { return toCompanion(RawProxyGroup::map(row), std::nullopt).toColumns(); });
    rewrite(iconRecordsTable(), [](const SqlRow &row) { return IconRecord::map(row).toColumns(); });
    runTask(db.close());
    runTask(again.close());

    const SqlFile written(copyPath);
    EXPECT_EQ(written.schema(), stored.schema());
    EXPECT_EQ(tableRows(written), storedRows);
}

TEST(StoredData, SettingsDocumentOfAnEarlierBuildPassesTheSettingsCellsUnchanged)
{
    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("shared_preferences.json"));
    ASSERT_TRUE(QFile::copy(kDataDir + QStringLiteral("shared_preferences.json"), storePath));
    QFile::setPermissions(storePath, QFile::ReadOwner | QFile::WriteOwner);
    const Json storedFile = Json::parse(readFile(storePath).toStdString());
    const std::string document = storedFile["config"].get<std::string>();
    // Every part stands away from its defaults, so every settings cell carries something.
    const Json defaults = Config{}.toJson();
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        EXPECT_NE(Json::parse(document)[it.key()], it.value()) << it.key();

    auto keychain = std::make_shared<test::FakeCredentialStore>();
    keychain->items.insert(QStringLiteral("webdav_password"), QStringLiteral("secret"));
    Preferences store(storePath, keychain, dir.filePath(QStringLiteral(".webdav_password")));
    const std::optional<Json> map = runTask(store.getConfigMap());
    ASSERT_TRUE(map);
    const Config read = Config::fromJson(*map);
    ASSERT_TRUE(read.davProps);
    EXPECT_EQ(read.davProps->password, QStringLiteral("secret"));
    Config withoutPassword = read;
    withoutPassword.davProps->password.clear();
    EXPECT_EQ(withoutPassword.toJson().dump(), document);

    // Seeded into the settings cells and put back together by the one that saves them.
    StateContainer container;
    for (const Seed &seed : buildConfigOverrides(read))
        seed(container);
    const Config fromCells = container.read(configProvider);
    EXPECT_EQ(fromCells, read);

    const QString againPath = dir.filePath(QStringLiteral("again.json"));
    Preferences again(againPath, std::make_shared<test::FakeCredentialStore>(), dir.filePath(QStringLiteral(".again")));
    runTask(again.setVersion());
    ASSERT_TRUE(runTask(again.saveConfig(fromCells)));
    const Json againFile = Json::parse(readFile(againPath).toStdString());
    EXPECT_EQ(againFile["config"].get<std::string>(), document);
    EXPECT_EQ(againFile, storedFile);
}
