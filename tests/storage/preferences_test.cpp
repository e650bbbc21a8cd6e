/*
 * Checks where the WebDAV password goes when a Config is saved through Preferences, and how it
 * comes back. The store file keeps the settings with an empty password; the password goes to the
 * credential store or, if that reports a platform failure, to an owner-only file. The fake store's
 * failure and gate members set the conditions, and the tests then look at the file on disk and the
 * fake's items directly. Damaged store files have tests of their own, as do writeFileAtomically
 * and SecretWithFallback.
 */
#include "storage/preferences.h"
#include "platform/credential_store.h"

#include "common/file_ext.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace marigold;
using marigold::test::runTask;
using Kind = CredentialStoreError::Kind;
using marigold::test::FakeCredentialStore;

// Has to match the key Preferences saves under, or the lookups in the fake store find nothing.
const QString kKey = QStringLiteral("webdav_password");

class PreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Shared by every Preferences that open() makes, so its items outlive each of them, as a real
    // keyring outlives the process.
    std::shared_ptr<FakeCredentialStore> keychain = std::make_shared<FakeCredentialStore>();

    QString storePath() const { return dir.filePath(QStringLiteral("shared_preferences.json")); }
    QString fallbackPath() const { return dir.filePath(QStringLiteral(".webdav_password")); }
    std::unique_ptr<Preferences> open() const
    {
        return std::make_unique<Preferences>(storePath(), keychain, fallbackPath());
    }

    // Reads the disk, not the copy a Preferences holds. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    Json storeFile() const
    {
        QFile file(storePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return Json::parse(file.readAll().toStdString());
    }
    Json storedConfig() const { return Json::parse(storeFile()["config"].get<std::string>()); }
    void writeStore(const Json &entries) const
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(entries.dump()));
    }

    static Config withDav(const QString &password)
    {
        Config config;
        config.davProps = DAVProps{QStringLiteral("https://dav.example/remote"), QStringLiteral("me"), password,
                                   QStringLiteral("backup.zip")};
        return config;
    }
};

TEST_F(PreferencesTest, SavedConfigHoldsNoPasswordAndTheReadMapHasItBack)
{
    auto prefs = open();
    ASSERT_TRUE(runTask(prefs->saveConfig(withDav(QStringLiteral("hunter2")))));

    EXPECT_EQ(storedConfig()["davProps"]["password"], "");
    // Looks through the whole file, so a password left under any other key is found too.
    EXPECT_EQ(storeFile().dump().find("hunter2"), std::string::npos);
    EXPECT_EQ(keychain->items.value(kKey), QStringLiteral("hunter2"));

    // A new process reads the document and the keychain afresh.
    auto again = open();
    const std::optional<Json> map = runTask(again->getConfigMap());
    ASSERT_TRUE(map);
    EXPECT_EQ((*map)["davProps"]["password"], "hunter2");
    EXPECT_EQ(Config::realFromJson(&*map), withDav(QStringLiteral("hunter2")));
}

TEST_F(PreferencesTest, ClearTextPasswordOfAnOlderVersionLoadsAndLeavesWithTheNextSave)
{
    // toJson keeps the password in clear text, so its output can serve as the older document.
    Json old = withDav(QStringLiteral("plain")).toJson();
    writeStore({{"config", old.dump()}, {"version", 1}});

    auto prefs = open();
    const std::optional<Json> map = runTask(prefs->getConfigMap());
    ASSERT_TRUE(map);
    EXPECT_EQ((*map)["davProps"]["password"], "plain");

    ASSERT_TRUE(runTask(prefs->saveConfig(Config::realFromJson(&*map))));
    EXPECT_EQ(storedConfig()["davProps"]["password"], "");
    EXPECT_EQ(keychain->items.value(kKey), QStringLiteral("plain"));
    // Saving the settings leaves the other entries of the store as they were.
    EXPECT_EQ(storeFile()["version"], 1);
}

TEST_F(PreferencesTest, NoAccountOrAnEmptyPasswordRemovesTheStoredOne)
{
    // The empty optional stands for no account at all, the empty string for an account with an
    // empty password. Each round first saves "old", so there is something to remove.
    for (const std::optional<QString> &password : {std::optional<QString>(), std::optional(QString())}) {
        auto prefs = open();
        ASSERT_TRUE(runTask(prefs->saveConfig(withDav(QStringLiteral("old")))));
        ASSERT_TRUE(runTask(prefs->saveConfig(password ? withDav(*password) : Config{})));
        EXPECT_FALSE(keychain->items.contains(kKey));
        const std::optional<Json> map = runTask(prefs->getConfigMap());
        ASSERT_TRUE(map);
        if (password)
            EXPECT_EQ((*map)["davProps"]["password"], "");
        else
            EXPECT_TRUE((*map)["davProps"].is_null());
    }
}

TEST_F(PreferencesTest, WithoutAKeyringThePasswordGoesToAnOwnerOnlyFileAndMovesBackLater)
{
    // Only this kind of failure leads to the fallback file; a later test shows that Kind::other
    // does not.
    keychain->failure = Kind::platform;
    auto prefs = open();
    ASSERT_TRUE(runTask(prefs->saveConfig(withDav(QStringLiteral("hunter2")))));
    EXPECT_EQ(storedConfig()["davProps"]["password"], "");

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(fallbackPath()).constData(), &info), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions with the setuid,
    // setgid and sticky bits, so none of those may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    QFile fallback(fallbackPath());
    ASSERT_TRUE(fallback.open(QIODevice::ReadOnly));
    EXPECT_EQ(fallback.readAll(), QByteArray("hunter2"));
    fallback.close();
    EXPECT_EQ((*runTask(prefs->getConfigMap()))["davProps"]["password"], "hunter2");

    // Once a keyring works, the next save moves the password there and drops the file.
    keychain->failure.reset();
    // The password is the same as before, yet the save must still write it; skipping an unchanged
    // value would leave it in the file.
    ASSERT_TRUE(runTask(prefs->saveConfig(withDav(QStringLiteral("hunter2")))));
    EXPECT_EQ(keychain->items.value(kKey), QStringLiteral("hunter2"));
    EXPECT_FALSE(QFile::exists(fallbackPath()));
}

TEST_F(PreferencesTest, AKeyringThatRefusesNeitherLeaksThePasswordNorLosesIt)
{
    auto prefs = open();
    ASSERT_TRUE(runTask(prefs->saveConfig(withDav(QStringLiteral("hunter2")))));

    // The keyring is there but refuses, unlike Kind::platform above. It still holds "hunter2" from
    // the first save.
    keychain->failure = Kind::other;
    // The save reports failure, writes no fallback file, and still keeps the
    // other settings with an empty password.
    Config changed = withDav(QStringLiteral("newer"));
    changed.overrideDns = true;
    EXPECT_FALSE(runTask(prefs->saveConfig(changed)));
    EXPECT_FALSE(QFile::exists(fallbackPath()));
    EXPECT_EQ(storedConfig()["overrideDns"], true);
    EXPECT_EQ(storedConfig()["davProps"]["password"], "");

    // A read that fails still loads the settings; saving them back must not
    // wipe the password that the keyring still holds.
    const std::optional<Json> map = runTask(prefs->getConfigMap());
    ASSERT_TRUE(map);
    // In NoAccountOrAnEmptyPasswordRemovesTheStoredOne, saving an empty password deletes the
    // stored one. Here it is empty only because the read failed, so the next save through the same
    // prefs must not count it as a removal.
    EXPECT_EQ((*map)["davProps"]["password"], "");
    keychain->failure.reset();
    EXPECT_TRUE(runTask(prefs->saveConfig(Config::realFromJson(&*map))));
    EXPECT_EQ(keychain->items.value(kKey), QStringLiteral("hunter2"));
}

TEST_F(PreferencesTest, OverlappingSavesLandInCallOrder)
{
    // Holds the keychain back until complete() is called, so that the second save is asked for
    // while the first is still under way.
    keychain->gate.emplace();
    auto prefs = open();
    Config first = withDav(QStringLiteral("one"));
    Config second = withDav(QStringLiteral("two"));
    second.overrideDns = true;

    // Empty until the save returns, so the wait below ends only when both are done, whatever they
    // returned.
    std::optional<bool> firstDone, secondDone;
    // Kept in named variables because a coroutine lambda reaches its captures through the closure
    // object, which must outlive every suspension.
    auto runFirst = [&]() -> QCoro::Task<void> { firstDone = co_await prefs->saveConfig(first); };
    auto runSecond = [&]() -> QCoro::Task<void> { secondDone = co_await prefs->saveConfig(second); };
    auto a = runFirst();
    auto b = runSecond();
    keychain->gate->complete();
    ASSERT_TRUE(marigold::test::waitUntil([&] { return firstDone && secondDone; }));
    EXPECT_EQ(storedConfig()["overrideDns"], true);
    EXPECT_EQ(keychain->items.value(kKey), QStringLiteral("two"));
}

TEST_F(PreferencesTest, EntriesVersionAndLegacyPatch)
{
    writeStore({{"vozid_config", R"({"mixed-port":7891})"}});
    auto prefs = open();
    EXPECT_TRUE(runTask(prefs->isInit()));
    // A store without a version entry reads as 0.
    EXPECT_EQ(runTask(prefs->getVersion()), 0);
    EXPECT_FALSE(runTask(prefs->getConfigMap()));
    EXPECT_EQ(*runTask(prefs->getVozidConfigMap()), Json::parse(R"({"mixed-port":7891})"));

    EXPECT_TRUE(runTask(prefs->setVersion()));
    EXPECT_TRUE(runTask(prefs->clearVozidConfig()));
    EXPECT_EQ(runTask(prefs->getVersion()), 1);
    EXPECT_FALSE(runTask(prefs->getVozidConfigMap()));
    // Compares the whole file: the cleared entry is removed, not left behind as null or empty
    // text.
    EXPECT_EQ(storeFile(), Json({{"version", 1}}));

    ASSERT_TRUE(runTask(prefs->saveConfig(withDav(QStringLiteral("pw")))));
    runTask(prefs->clearPreferences());
    // Clearing leaves an empty object in the file, and the password goes from the keychain as
    // well.
    EXPECT_EQ(storeFile(), Json::object());
    EXPECT_FALSE(keychain->items.contains(kKey));
    EXPECT_EQ(runTask(open()->getVersion()), 0);
}

TEST_F(PreferencesTest, EntriesThatAreNotJsonObjectsReadAsNull)
{
    // Plain text, an array, a JSON string and a cut-off object: the second and third are valid
    // JSON and still not accepted as a document.
    for (const char *text : {"not json", "[1,2]", "\"text\"", "{\"a\":"}) {
        writeStore({{"config", text}, {"vozid_config", text}});
        auto prefs = open();
        EXPECT_FALSE(runTask(prefs->getConfigMap())) << text;
        EXPECT_FALSE(runTask(prefs->getVozidConfigMap())) << text;
    }
    // Nested past the limit: refused when read, never copied or written again.
    const std::string deep = "{\"a\":" + std::string(20000, '[') + std::string(20000, ']') + "}";
    // The brackets sit inside a string, so the store file itself opens; the depth counts only when
    // the entry is parsed.
    writeStore({{"config", deep}, {"vozid_config", deep}});
    EXPECT_FALSE(runTask(open()->getConfigMap()));
    EXPECT_FALSE(runTask(open()->getVozidConfigMap()));
    // Both entries have the wrong type: a number where text belongs, and text where a number
    // belongs.
    writeStore({{"config", 42}, {"version", "1"}});
    EXPECT_FALSE(runTask(open()->getConfigMap()));
    EXPECT_EQ(runTask(open()->getVersion()), 0);
    // This is 2^32 + 1. Cut down to 32 bits it would become 1 and pass for the current version, so
    // a value out of range has to read as 0.
    writeStore({{"version", 4294967297LL}});
    EXPECT_EQ(runTask(open()->getVersion()), 0);
}

TEST_F(PreferencesTest, ADamagedStoreFileDoesNotOpenAndIsLeftAlone)
{
    // Here the brackets are part of the store file itself, so the whole file is refused even
    // though its "config" entry is fine.
    const QByteArray deep = "{\"config\":\"{}\",\"other\":" + QByteArray(20000, '[') + QByteArray(20000, ']') + "}";
    for (const QByteArray &bytes : {QByteArray("{\"config\":"), QByteArray("[]"), QByteArray(), deep}) {
        {
            // The inner block closes the file, which flushes the bytes before Preferences opens
            // it.
            QFile file(storePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        auto prefs = open();
        EXPECT_FALSE(runTask(prefs->isInit()));
        EXPECT_EQ(runTask(prefs->getVersion()), 0);
        EXPECT_FALSE(runTask(prefs->getConfigMap()));
        EXPECT_FALSE(runTask(prefs->saveConfig(withDav(QStringLiteral("pw")))));
        EXPECT_FALSE(runTask(prefs->setVersion()));
        runTask(prefs->clearPreferences());
        // The refused save must not have put "pw" in the keychain either, or a password would be
        // kept for settings that were never written.
        EXPECT_TRUE(keychain->items.isEmpty());
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Byte for byte the same after a save, a version write and a clear, so the user's damaged
        // file is still there to recover from.
        EXPECT_EQ(file.readAll(), bytes);
    }
}

TEST(OwnerOnlyFile, ReplacesAWiderFileWithAnOwnerOnlyOneAndLeavesNoTemporaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/.secret"));
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    {
        QFile wide(path);
        ASSERT_TRUE(wide.open(QIODevice::WriteOnly));
        wide.write("old");
        wide.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // With no mask the result depends on the function alone; a strict mask such as 077 could
    // produce 0600 by itself. The mask belongs to the whole process, so it is put back straight
    // after.
    const mode_t oldMask = ::umask(0);
    writeFileAtomically(path, "new token ", {.ownerOnly = true});
    ::umask(oldMask);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new token "));
    // Hidden is needed to list dot files at all; a leftover temporary file would appear beside
    // .secret.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden), QStringList{".secret"});
}

TEST(SecretWithFallback, ReadsTheFileOnlyWhenTheSecureStoreHasNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".token"));
    auto store = std::make_shared<FakeCredentialStore>();
    SecretWithFallback secret(store, QStringLiteral("k"), path);

    EXPECT_FALSE(runTask(secret.read()));
    writeFileAtomically(path, "", {.ownerOnly = true});
    EXPECT_FALSE(runTask(secret.read())) << "an empty file reads as absent";
    writeFileAtomically(path, "  spaced  ", {.ownerOnly = true});
    // The spaces come back too: the file's content is not trimmed.
    EXPECT_EQ(runTask(secret.read()), QStringLiteral("  spaced  "));

    store->items.insert(QStringLiteral("k"), QStringLiteral("secure"));
    // The file still holds its own value, but the secure store comes first.
    EXPECT_EQ(runTask(secret.read()), QStringLiteral("secure"));

    store->failure = Kind::other;
    // A refusing store is an error even though the file could supply a value; falling back would
    // hide that the two may differ.
    EXPECT_THROW(runTask(secret.read()), CredentialStoreError);
    EXPECT_THROW(runTask(secret.write(QStringLiteral("x"))), CredentialStoreError);
    EXPECT_THROW(runTask(secret.remove()), CredentialStoreError);

    store->failure = Kind::platform;
    // Also shows that the refused write and remove above left the file alone.
    EXPECT_EQ(runTask(secret.read()), QStringLiteral("  spaced  "));
    // With no keyring to ask, removing does not throw and deletes the file.
    runTask(secret.remove());
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
