/*
 * Checks backup and restore of the program's data against a real database, real files and real ZIP
 * archives in a temporary home. A test fills the database and folders, makes an archive with the
 * backup action or writes one by hand, places it where restore reads it, and compares the result
 * with a snapshot of the tables. Archives that cannot be restored must leave rows, files and
 * settings as they were, and the folder used for unpacking must be gone either way. The final
 * tests cover a backup beside an open transaction and the search for files that no record names.
 */
#include "actions/backup_action.h"
#include "common/app_path.h"
#include "common/file_ext.h"
#include "common/service.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/schema.h"
#include "database/sql_errors.h"
#include "database/sql_session.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "storage/backup.h"
#include "storage/preferences.h"

#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "support/sql_file.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

#include <sys/stat.h>

using namespace marigold;
using test::runTask;

namespace {

// A file that cannot be opened gives a marker instead of empty bytes, so a lost file never
// compares equal to an empty one.
QByteArray readArchiveFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes a ZIP archive from (name, content) pairs; a content of "->target"
// makes the entry a symbolic link to target.
void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    int error = 0;
    // The ASSERT checks need a function returning void, and they leave just this function: a
    // caller goes on after a failure here.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    QList<QByteArray> keep; // the buffers must outlive zip_close
    for (const auto &[name, content] : entries) {
        // A ZIP stores the target of a symbolic link as the content of the entry, so the arrow is
        // cut off. Growing the list moves the QByteArray objects but not their heap data, so
        // pointers handed out earlier stay valid.
        keep.append(content.startsWith("->") ? content.mid(2) : content);
        // The final 0 tells libzip not to free the buffer, which stays the property of the list
        // above.
        zip_source_t *source = zip_source_buffer(zip, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        // For Unix entries the upper 16 bits of the external attributes hold the file mode, and
        // S_IFLNK in it marks the entry as a link.
        if (content.startsWith("->"))
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// Sets just the id and label; the other fields keep their defaults, which must survive a round
// trip too.
Profile backupProfile(qint64 id, const QString &label)
{
    Profile p;
    p.id = id;
    p.label = label;
    return p;
}

Rule suffixRule(qint64 id, const char *content)
{
    Rule r;
    r.id = id;
    r.ruleAction = RuleAction::DOMAIN_SUFFIX;
    r.content = QString::fromUtf8(content);
    r.ruleTarget = QStringLiteral("DIRECT");
    return r;
}

ProxyGroup group(qint64 id, qint64 profileId, const char *name)
{
    ProxyGroup g;
    g.id = id;
    g.profileId = profileId;
    g.name = QString::fromUtf8(name);
    return g;
}

// The time is fixed and not the current one, so two scripts made with the same arguments compare
// equal.
Script script(qint64 id, const char *label)
{
    return Script{id, QString::fromUtf8(label), QDateTime::fromMSecsSinceEpoch(1700000000000)};
}

class BackupTest : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse. The home comes first because
    // the paths of the database and the preferences lie in it, and it goes last, when nothing uses
    // its files any more. Each override follows the object it puts in place.
    test::TempHome home;
    Database db{[] { return appPath().databasePath(); }};
    ServiceOverride<Database> useDb{db};
    std::shared_ptr<test::FakeCredentialStore> keyring = std::make_shared<test::FakeCredentialStore>();
    Preferences prefs{appPath().sharedPreferencesPath(), keyring, QDir(home.path()).filePath(QStringLiteral(".dav"))};
    ServiceOverride<Preferences> usePrefs{prefs};
    StateContainer container;
    BackupAction &action = backupAction(container);

    void SetUp() override { runTask(prefs.setVersion()); }
    // Closes the database while the home folder still exists; the members are destroyed only after
    // this.
    void TearDown() override { runTask(db.close()); }

    // Two profiles with files, a script with its file, global and added rules,
    // links and groups.
    void seed()
    {
        // The link without a profile id makes rule 31 global, while the second link adds rule 32
        // to profile 11. The final true makes the given lists replace what is stored, so calls
        // with empty lists empty the tables.
        runTask(db.restore({backupProfile(11, "Work"), backupProfile(12, "Home")}, {script(21, "tweak")},
                           {suffixRule(31, "a.example"), suffixRule(32, "b.example")},
                           {ProfileRuleLink{std::nullopt, 31, std::nullopt, std::nullopt},
                            ProfileRuleLink{11, 32, RuleScene::added, std::nullopt}},
                           {group(41, 11, "Proxy"), group(42, 12, "Auto")}, true));
        writeFileAtomically(appPath().getProfilePath(11), "proxies: [work]\n");
        writeFileAtomically(appPath().getProfilePath(12), "proxies: [home]\n");
        writeFileAtomically(appPath().getScriptPath(21), "const main = (c) => c;\n");
    }

    // The rows of the five tables a restore may touch. The default comparison covers each list
    // with its order, so one check shows that nothing was added, lost or moved.
    struct Snapshot {
        QList<Profile> profiles;
        QList<Script> scripts;
        QList<Rule> rules;
        QList<ProfileRuleLink> links;
        QList<ProxyGroup> groups;
        bool operator==(const Snapshot &) const = default;
        // GoogleTest finds this through its argument and prints the rows instead of raw bytes when
        // two snapshots differ.
        friend void PrintTo(const Snapshot &s, std::ostream *os)
        {
            *os << print(s.profiles).toStdString() << "\n" << print(s.scripts).toStdString() << "\n"
                << print(s.rules).toStdString() << "\n" << print(s.links).toStdString() << "\n"
                << print(s.groups).toStdString();
        }
    };
    Snapshot snapshot()
    {
        return {runTask(db.profilesDao().query().get()), runTask(db.scriptsDao().query().get()),
                runTask(db.rulesDao().all().get()), runTask(db.rulesDao().links().get()),
                runTask(db.proxyGroupsDao().all().get())};
    }

    // Puts an archive where a restore reads it.
    void place(const QString &archive) { safeCopy(archive, appPath().backupFilePath()); }
    void place(const QList<QPair<QString, QByteArray>> &entries) { writeZip(appPath().backupFilePath(), entries); }

    // Looks for the folder an archive is unpacked into. It must be gone after a success and after
    // a refusal.
    [[nodiscard]] bool restoreFolderGone() const { return !QFileInfo::exists(appPath().restoreDirPath()); }
};

// A database file made by the statements, as the bytes of an archive entry.
QByteArray databaseFile(const QStringList &statements)
{
    QTemporaryDir dir;
    const test::SqlFile file(dir.filePath(QStringLiteral("database.sqlite")));
    file.exec(statements);
    // The folder is deleted on return, so the bytes are read before that.
    return readArchiveFile(file.path());
}

// The statements of our schema as a new file has it, but the table `without`.
QStringList ourSchema(const char *without = nullptr)
{
    QStringList out;
    for (const SchemaEntity &entity : allSchemaEntities()) {
        // Matches the quoted table name together with the opening bracket, so leaving out one
        // table does not drop an entity that merely mentions it.
        if (!without || !entity.createStatement.contains(QStringLiteral("EXISTS \"%1\" (").arg(without)))
            out.append(entity.createStatement);
    }
    out.append(QStringLiteral("PRAGMA user_version = 2"));
    return out;
}

// The extra text is pasted in after a value, so it has to begin with its own comma, as in ',
// "hotKeyActions": 5'.
QByteArray configJson(int version, const char *extra = "")
{
    return QStringLiteral(R"({"version": %1, "overrideDns": true%2})").arg(version).arg(QString::fromUtf8(extra)).toUtf8();
}

TEST_F(BackupTest, LocalRoundTripBringsBackRowsSettingsAndFiles)
{
    seed();
    container.set(overrideDnsProvider, true);
    container.set(davSettingProvider, std::optional<DAVProps>(DAVProps{"https://dav.example", "me", "secret", "b.zip"}));
    container.set(excludeSSIDsProvider, QStringList{"cafe"});
    const Snapshot before = snapshot();

    const QString archive = runTask(action.backup());
    ASSERT_TRUE(QFileInfo(archive).isFile());
    // The archive holds the user's settings and profiles, so neither the group nor others may read
    // it.
    EXPECT_EQ(QFileInfo(archive).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_FALSE(readArchiveFile(archive).contains("secret")) << "the WebDAV password never enters an archive";

    // Wipe everything the archive holds.
    runTask(db.restore({}, {}, {}, {}, {}, true));
    // These rows are not in the archive, so the restore must remove them for the snapshot to
    // match.
    runTask(db.restore({backupProfile(99, "Other")}, {}, {suffixRule(98, "x")}, {}, {}, true));
    // With the folders gone, the file contents checked below can come from nowhere but the
    // archive.
    safeDelete(appPath().profilesPath(), true);
    safeDelete(appPath().scriptsDirPath(), true);
    container.set(overrideDnsProvider, false);
    // The archive carries no password, so after the restore it has to come from this setting,
    // which names the same account.
    container.set(davSettingProvider, std::optional<DAVProps>(DAVProps{"https://dav.example", "me", "secret", "b.zip"}));

    place(archive);
    // Under this strategy local rows that the archive lacks are deleted, which is what removes
    // profile 99 and rule 98.
    container.set(appSettingProvider, [] {
        AppSettingProps p;
        p.restoreStrategy = RestoreStrategy::override;
        return p;
    }());
    runTask(action.restore(RestoreOption::all));

    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(readArchiveFile(appPath().getProfilePath(11)), "proxies: [work]\n");
    EXPECT_EQ(readArchiveFile(appPath().getScriptPath(21)), "const main = (c) => c;\n");
    EXPECT_TRUE(container.read(overrideDnsProvider));
    EXPECT_EQ(container.read(davSettingProvider)->password, "secret") << "same account keeps its password";
    EXPECT_EQ(container.read(excludeSSIDsProvider), QStringList{"cafe"}) << "never restored, never wiped";
    EXPECT_TRUE(restoreFolderGone());
}

TEST_F(BackupTest, EntriesThatLeaveTheFolderAreSkippedAndTheRestIsRestored)
{
    const QString outside = QDir(home.path()).filePath(QStringLiteral("x"));
    // The entries leave the folder in different ways: a step to the parent, an absolute path,
    // backslashes as separators, and a parent step behind a valid folder name. The settings entry
    // shows that skipping them does not end the restore.
    place({{"config.json", configJson(1)},
           {"../x", "escape"},
           {"/tmp/marigold-backup-test-x", "escape"},
           {"a\\..\\..\\x", "escape"},
           {"profiles/../../x", "escape"},
           {"profiles/7.yaml", "ok"}});
    runTask(action.restore(RestoreOption::all));
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/marigold-backup-test-x")));
    EXPECT_TRUE(container.read(overrideDnsProvider)) << "the rest of the archive is restored";
    EXPECT_TRUE(restoreFolderGone());
}

TEST_F(BackupTest, ArchivesThatCannotBeRestoredChangeNothing)
{
    seed();
    const Snapshot before = snapshot();
    // One archive and a part of the message its refusal must contain. The name appears in failure
    // output. The limits default to 1 MiB and are changed by the rows that test a limit.
    struct Case {
        const char *name;
        QList<QPair<QString, QByteArray>> entries;
        const char *error;
        ArchiveLimits limits = {qint64(1) << 20, 100};
    };
    // Pairs the database with settings that are valid on their own, so a refusal has to come from
    // the database.
    const auto withDatabase = [](const QStringList &statements) {
        return QList<QPair<QString, QByteArray>>{{"config.json", configJson(1)},
                                                 {"database.sqlite", databaseFile(statements)}};
    };
    // The recursive query has no end, so reading it as a table would never finish. It offers the
    // columns of a profile, so column names alone would not give it away: the kind of the entity
    // must be checked before any row is read.
    const QString endlessProfiles =
        R"(CREATE VIEW profiles AS WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n) )"
        R"(SELECT id, 'p' AS label, NULL AS current_group_name, '' AS url, NULL AS last_update_date, )"
        R"('standard' AS overwrite_type, NULL AS script_id, 1 AS auto_update_duration_millis, )"
        R"(NULL AS subscription_info, 0 AS auto_update, '{}' AS selected_map, '[]' AS unfold_set, )"
        R"(NULL AS "order" FROM n)";
    QString computedColumn = scriptsTable().createStatement();
    // Puts a computed column in front of the key clause. If the text of the statement changes and
    // nothing is replaced, the row that uses it fails because the archive is then valid.
    computedColumn.replace(QStringLiteral("PRIMARY KEY"), QStringLiteral("\"twice\" INTEGER AS (id * 2), PRIMARY KEY"));
    // The numbers behind some rows: 4096 bytes of profile stand against a limit of 1024, and
    // 4294967296 is 2^32, whose lower 32 bits are 0. The row about time holds a valid database and
    // fails only because it is given 0 ms.
    const QList<Case> cases{
        {"a link", {{"config.json", configJson(1)}, {"profiles/11.yaml", "->/etc/passwd"}}, "link"},
        {"too large", {{"config.json", configJson(1)}, {"profiles/11.yaml", QByteArray(4096, 'x')}}, "more than",
         {1024, 100}},
        {"no settings", {{"profiles/11.yaml", "x"}}, "Invalid backup file"},
        {"settings no object", {{"config.json", "[1]"}}, "not a JSON object"},
        {"settings the reader refuses", {{"config.json", configJson(1, R"(, "hotKeyActions": 5)")}}, "hotKeyActions"},
        // A version that does not fit an int must not wrap to the older layout.
        {"version 2^32", {{"config.json", R"({"version": 4294967296, "overrideDns": true})"}}, "out of range"},
        {"version below 0", {{"config.json", R"({"version": -1, "overrideDns": true})"}}, "out of range"},
        {"version of a newer program", {{"config.json", configJson(2)}}, "newer version of MARIGOLD (data version 2"},
        {"database: profiles an endless view", withDatabase(ourSchema("profiles") << endlessProfiles), "view profiles"},
        {"database: a trigger",
         withDatabase(ourSchema() << "CREATE TRIGGER t AFTER INSERT ON rules BEGIN SELECT 1; END"), "trigger t"},
        {"database: a table not ours", withDatabase(ourSchema() << "CREATE TABLE extra (x)"), "extra, which is not ours"},
        {"database: a table without our columns",
         withDatabase(ourSchema("profiles") << "CREATE TABLE profiles (id INTEGER PRIMARY KEY, label TEXT)"),
         "profiles has the columns id, label"},
        {"database: a computed column", withDatabase(ourSchema("scripts") << computedColumn),
         "scripts has the computed column twice"},
        {"database: a table missing", withDatabase(ourSchema("scripts")), "no table scripts"},
        {"database: not a database", {{"config.json", configJson(1)}, {"database.sqlite", QByteArray(600, 'x')}},
         "archive's database"},
        {"database: read past its time", withDatabase(ourSchema()), "took longer than 0 s",
         {qint64(1) << 30, 100, std::chrono::milliseconds(0)}},
    };
    for (const Case &c : cases) {
        // Set in each round, since the action keeps its limits and a row with special ones would
        // pass them on to the next.
        action.setLimits(c.limits);
        place(c.entries);
        try {
            runTask(action.restore(RestoreOption::all));
            // Does not end the loop, so the remaining archives are still tried.
            ADD_FAILURE() << c.name << ": restored";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.error))) << c.name << ": " << e.what();
        }
        // The cases share the seeded data, and these checks cover the separate places a restore
        // writes to: rows, files, settings and the unpacking folder.
        EXPECT_EQ(snapshot(), before) << c.name;
        EXPECT_EQ(readArchiveFile(appPath().getProfilePath(11)), "proxies: [work]\n") << c.name;
        // Many of the archives ask for true here, so false shows that settings are not applied
        // before the whole archive is accepted.
        EXPECT_FALSE(container.read(overrideDnsProvider)) << c.name;
        EXPECT_TRUE(restoreFolderGone()) << c.name;
    }

    writeFileAtomically(appPath().backupFilePath(), "not a zip");
    EXPECT_THROW(runTask(action.restore(RestoreOption::all)), BackupError);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BackupTest, AProfileListedTwiceIsRestoredOnceAndAFailureLosesNoFile)
{
    seed();
    const QString profiles = appPath().profilesPath();
    // A file whose name a restore could pick for its own saved copy. It belongs to the user here
    // and must keep its content through failure and success.
    writeFileAtomically(appPath().getProfilePath(11) + QStringLiteral(".replaced"), "kept\n");
    // The sorted names of the plain files, so that leftovers show up whatever they are called.
    const auto folder = [&] {
        QStringList names = QDir(profiles).entryList(QDir::Files);
        names.sort();
        return names;
    };
    const QStringList before = folder();

    // A profiles table without its key lets the archive's database list profile 11 twice.
    QString keyless = profilesTable().createStatement();
    // Relies on the exact text of the key clause. If nothing is replaced, the key stays and the
    // second row with id 11 cannot be inserted.
    keyless.replace(QStringLiteral(", PRIMARY KEY (\"id\")"), QString());
    const QString row = QStringLiteral("INSERT INTO profiles (id, label, url, overwrite_type, auto_update_duration_millis, "
                                       "auto_update, selected_map, unfold_set) VALUES (11, 'Archived', '', 'standard', 1, "
                                       "1, '{}', '[]')");
    const QList<QPair<QString, QByteArray>> twice{{"config.json", configJson(1)},
                                                  {"database.sqlite", databaseFile(ourSchema("profiles") << keyless << row << row)},
                                                  {"profiles/11.yaml", "archived\n"}};

    // The database refuses the write after the files are in place: the user's file comes back.
    runTask(db.run([](SqlSession &s) {
        // The trigger sits in the live database and not in the archive. It aborts each insert into
        // profiles, so the failure comes at the write and not while the archive is checked.
        s.execute("CREATE TRIGGER refuse BEFORE INSERT ON profiles BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }));
    place(twice);
    EXPECT_THROW(runTask(action.restore(RestoreOption::all)), SqlError);
    EXPECT_EQ(readArchiveFile(appPath().getProfilePath(11)), "proxies: [work]\n");
    EXPECT_EQ(folder(), before) << "no saved copy or staged file is left, and no file of another is replaced";
    EXPECT_EQ(readArchiveFile(appPath().getProfilePath(11) + QStringLiteral(".replaced")), "kept\n");

    runTask(db.run([](SqlSession &s) { s.execute("DROP TRIGGER refuse"); }));
    // The archive is not placed again: a failed restore leaves it where it was, so the user can
    // try once more.
    runTask(action.restore(RestoreOption::all));
    EXPECT_EQ(readArchiveFile(appPath().getProfilePath(11)), "archived\n");
    EXPECT_EQ(folder(), before);
    QStringList labels;
    for (const Profile &p : snapshot().profiles)
        labels.append(QString::number(p.id) + QLatin1Char(' ') + p.label);
    labels.sort();
    // Profile 11 appears once with the archived label. Profile 12 is not in the archive and stays,
    // because the strategy has not been set to override.
    EXPECT_EQ(labels, (QStringList{"11 Archived", "12 Home"}));

    // The older layout: one old id listed twice becomes one profile with its file.
    const QByteArray old = R"({"id": "old", "label": "Legacy", "autoUpdateDuration": 86400000000})";
    // These settings have no version and list the profiles themselves, with text ids, and the
    // archive has no database.
    place({{"config.json", R"({"profiles": [)" + old + ", " + old + "]}"},
           {"profiles/old.yaml", "legacy: true\n"}});
    runTask(action.restore(RestoreOption::all));
    QList<Profile> legacy;
    for (const Profile &p : snapshot().profiles) {
        // The restored profile gets a new id, so the label is the way to find it.
        if (p.label == QLatin1String("Legacy"))
            legacy.append(p);
    }
    ASSERT_EQ(legacy.size(), 1);
    EXPECT_EQ(readArchiveFile(appPath().getProfilePath(legacy.first().id)), "legacy: true\n");

    // Two different files for one place: refused before anything moves.
    const QString a = QDir(home.path()).filePath(QStringLiteral("a"));
    const QString b = QDir(home.path()).filePath(QStringLiteral("b"));
    writeFileAtomically(a, "a");
    writeFileAtomically(b, "b");
    const QString target = appPath().getProfilePath(12);
    EXPECT_THROW((void)FileSwap::install({{a, target}, {b, target}}), BackupError);
    EXPECT_EQ(readArchiveFile(target), "proxies: [home]\n");
    // Besides the files from before there is just one more, named after the new id of the legacy
    // profile. The refused swap adds nothing.
    QStringList expected = before + QStringList{QString::number(legacy.first().id) + ".yaml"};
    expected.sort();
    EXPECT_EQ(folder(), expected);
}

TEST_F(BackupTest, SettingsOnlyArchive)
{
    seed();
    const Snapshot before = snapshot();
    place({{"config.json", configJson(1)}});
    // The archive has settings but no database, so a restore limited to profiles finds nothing to
    // apply.
    runTask(action.restore(RestoreOption::onlyProfiles));
    EXPECT_FALSE(container.read(overrideDnsProvider)) << "only profiles: nothing changes";
    EXPECT_EQ(snapshot(), before);

    runTask(action.restore(RestoreOption::all));
    EXPECT_TRUE(container.read(overrideDnsProvider));
    EXPECT_EQ(snapshot(), before) << "no lists: the database is untouched";
}

TEST_F(BackupTest, CompatibleModeKeepsLocalProfilesOnly)
{
    // The archive: profile 11 with a rule, no scripts, no groups.
    runTask(db.restore({backupProfile(11, "Archived")}, {}, {suffixRule(31, "kept.example")}, {}, {}, true));
    writeFileAtomically(appPath().getProfilePath(11), "archived\n");
    const QString archive = runTask(action.backup());

    runTask(db.restore({}, {}, {}, {}, {}, true));
    // Local profile 11 now has the label "Work" and other file contents, so "Archived" can come
    // from nowhere but the archive.
    seed();
    place(archive);
    // No strategy is set, so the default applies, which keeps local profiles that the archive
    // lacks.
    runTask(action.restore(RestoreOption::all));

    const Snapshot after = snapshot();
    QStringList labels;
    for (const Profile &p : after.profiles)
        labels.append(p.label);
    EXPECT_EQ(labels, (QStringList{"Archived", "Home"})) << "a local profile the archive lacks survives";
    EXPECT_TRUE(after.scripts.isEmpty());
    // Rule 31 exists on both sides and takes the archive's content; rule 32 exists only locally
    // and is deleted. Only profiles are kept this way.
    ASSERT_EQ(after.rules.size(), 1);
    EXPECT_EQ(after.rules.first().content, "kept.example");
    EXPECT_TRUE(after.links.isEmpty());
    EXPECT_TRUE(after.groups.isEmpty()) << "groups the archive lacks are deleted";
    EXPECT_EQ(readArchiveFile(appPath().getProfilePath(11)), "archived\n");
}

TEST_F(BackupTest, OldLayoutArchiveGetsNewIds)
{
    // In this layout a rule is one line of text and a script carries its code in the settings,
    // while a profile's content is a file named after its old id.
    place({{"config.json", R"({"profiles": [{"id": "old-profile", "label": "Legacy", "autoUpdateDuration": 86400000000}],
                                "rules": [{"id": "r1", "value": "DOMAIN,old.example,DIRECT"}],
                                "scripts": [{"id": "s1", "label": "S", "content": "main"}]})"},
           {"profiles/old-profile.yaml", "legacy: true\n"}});
    runTask(action.restore(RestoreOption::all));

    const Snapshot after = snapshot();
    ASSERT_EQ(after.profiles.size(), 1);
    const qint64 id = after.profiles.first().id;
    EXPECT_GT(id, 1'000'000) << "a fresh id, not the old text";
    EXPECT_EQ(after.profiles.first().label, "Legacy");
    // The file moved along with the id: it was old-profile.yaml in the archive and is now named
    // after the new number.
    EXPECT_EQ(readArchiveFile(appPath().getProfilePath(id)), "legacy: true\n");
    ASSERT_EQ(after.scripts.size(), 1);
    // The code that stood in the settings has become a file of its own.
    EXPECT_EQ(readArchiveFile(appPath().getScriptPath(after.scripts.first().id)), "main");
    ASSERT_EQ(after.rules.size(), 1);
    // The middle part of "DOMAIN,old.example,DIRECT": the line is split into action, content and
    // target.
    EXPECT_EQ(after.rules.first().content, "old.example");
    EXPECT_TRUE(restoreFolderGone());
}

TEST_F(BackupTest, BackupDuringAnOpenWriteTransactionIsConsistent)
{
    seed();
    const Snapshot committed = snapshot();
    // Another connection holds a write transaction with rows not yet committed.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    other.setDatabaseName(appPath().databasePath());
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(other.transaction());
    QSqlQuery insert(other);
    // The insert makes this connection a writer, and row 77 stays uncommitted while the backup
    // runs. The backup must neither fail on that nor contain the row.
    ASSERT_TRUE(insert.exec(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (77, 'half', 0)")))
        << insert.lastError().text().toStdString();

    const QString archive = runTask(action.backup());
    other.rollback();
    // Qt wants no query or handle left on a connection when it is removed by name, so both are
    // replaced by empty ones first.
    insert = QSqlQuery();
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));

    // Empties the tables, so the rows compared at the end come from the archive alone.
    runTask(db.restore({}, {}, {}, {}, {}, true));
    place(archive);
    container.set(appSettingProvider, [] {
        AppSettingProps p;
        p.restoreStrategy = RestoreStrategy::override;
        return p;
    }());
    runTask(action.restore(RestoreOption::all));
    // Had the backup read the open transaction, script 77 would be here as well.
    EXPECT_EQ(snapshot(), committed);
}

TEST_F(BackupTest, OrphanScanListsFilesNoRecordNames)
{
    // The arguments are the ids of the known profiles and scripts, here profile 1 and script 2.
    EXPECT_TRUE(runTask(shakingProfileTask({1}, {2})).isEmpty()) << "missing folders list nothing";
    writeFileAtomically(appPath().getProfilePath(1), "");
    writeFileAtomically(appPath().getProfilePath(QStringLiteral("123")), "");
    writeFileAtomically(appPath().getProfilePath(QStringLiteral("old")), "");
    writeFileAtomically(QDir(appPath().getProvidersRootPath()).filePath(QStringLiteral("5.yaml")), "");
    // Lies one folder deeper than the scan looks, so it is missing from the expected list although
    // no record names it.
    writeFileAtomically(QDir(appPath().getProvidersRootPath()).filePath(QStringLiteral("deeper/9.yaml")), "");
    writeFileAtomically(appPath().getScriptPath(2), "");
    writeFileAtomically(appPath().getScriptPath(3), "");
    QStringList names;
    for (const QString &path : runTask(shakingProfileTask({1}, {2})))
        names.append(QDir(appPath().homeDirPath()).relativeFilePath(path));
    // Left out are 1.yaml and 2.js, whose ids are known. Names that are no number, such as
    // old.yaml, are listed too. The result is not sorted here, so the order in which the folders
    // are searched is part of the check.
    EXPECT_EQ(names, (QStringList{"profiles/123.yaml", "profiles/old.yaml", "profiles/providers/5.yaml",
                                  "scripts/3.js"}));
}

} // namespace
