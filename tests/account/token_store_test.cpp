// The account token store: a stand-in secure store for failures on purpose,
// and a real secret service in a session bus of the test's own.

#include "account/mari_account_token_store.h"

#include "common/common_print.h"
#include "common/file_ext.h"
#include "common/log_level.h"
#include "models/codec.h"
#include "support/child_home.h"
#include "support/fake_credential_store.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace marigold::test {
namespace {

// Each test gets its own temporary directory and fake keyring, so neither a token file nor a
// stored item carries over to the next test.
class TokenStoreTest : public ::testing::Test {
protected:
    [[nodiscard]] QString fallback() const { return dir.filePath(QString::fromLatin1(MariAccountTokenStore::kFallbackFileName)); }
    // A missing or unopenable file also gives empty bytes, so this can prove what a file contains
    // but not that it exists.
    [[nodiscard]] QByteArray fileBytes() const
    {
        QFile file(fallback());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    // Shared with the store, which lets a test change items or failure behind its back.
    std::shared_ptr<FakeCredentialStore> keyring = std::make_shared<FakeCredentialStore>();
    // Must stay below dir and keyring: members are initialised in order of declaration, and this
    // one uses both, dir through fallback().
    MariAccountTokenStore store{keyring, fallback()};
    const QString key = QString::fromLatin1(MariAccountTokenStore::kKey);
};

TEST_F(TokenStoreTest, ATokenLeftInTheFileMovesToAWorkingKeyringOnTheNextWrite)
{
    EXPECT_EQ(runTask(store.read()), std::nullopt);
    // Written past the store, as a run without a working keyring would have left it.
    writeFileAtomically(fallback(), "from-file", {.ownerOnly = true});
    EXPECT_EQ(runTask(store.read()), QStringLiteral("from-file"));

    // The same token is written again on purpose: the write puts it into the keyring and then the
    // file has to go, so that no stale copy can answer later.
    runTask(store.write(QStringLiteral("from-file")));
    EXPECT_EQ(keyring->items.value(key), QStringLiteral("from-file"));
    EXPECT_FALSE(QFile::exists(fallback())) << "only one of the two holds the token";
    EXPECT_EQ(runTask(store.read()), QStringLiteral("from-file"));

    runTask(store.remove());
    EXPECT_FALSE(keyring->items.contains(key));
    EXPECT_EQ(runTask(store.read()), std::nullopt);
}

TEST_F(TokenStoreTest, AReadStartedAheadAnswersTheNextReadOnlyAndAWriteDropsIt)
{
    keyring->items.insert(key, QStringLiteral("one"));
    store.readAhead();
    // Changed directly in the keyring after the read ahead. "one" therefore proves that the
    // earlier answer was used, and "two" that it was used up by a single read.
    keyring->items.insert(key, QStringLiteral("two"));
    EXPECT_EQ(runTask(store.read()), QStringLiteral("one")) << "the answer read ahead";
    EXPECT_EQ(runTask(store.read()), QStringLiteral("two")) << "later reads ask again";

    store.readAhead();
    runTask(store.write(QStringLiteral("three")));
    EXPECT_EQ(runTask(store.read()), QStringLiteral("three")) << "never a token older than a write";

    store.readAhead();
    runTask(store.remove());
    EXPECT_EQ(runTask(store.read()), std::nullopt);

    // A token file that cannot be read.
    ASSERT_TRUE(QDir().mkpath(fallback()));
    store.readAhead();
    // A directory at the file's path made the read ahead fail. It is removed before the read, so
    // the exception can only be the one kept from earlier, and the read after that finds neither
    // file nor item.
    ASSERT_TRUE(QDir(fallback()).removeRecursively());
    EXPECT_THROW(runTask(store.read()), FileError) << "a failed read ahead fails the read it answers";
    EXPECT_EQ(runTask(store.read()), std::nullopt);
}

TEST_F(TokenStoreTest, WithoutAKeyringTheTokenLivesInAnOwnerOnlyFileAsWritten)
{
    keyring->failure = CredentialStoreError::Kind::platform;
    // Leading spaces, a tab and a trailing space would show trimming on either the write or the
    // read.
    const QString token = QStringLiteral("  spaced token\t ");
    runTask(store.write(token));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(fallback()).constData(), &info), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits along with the
    // permissions, so the mode must be exactly 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(fileBytes(), token.toUtf8()) << "nothing before or after it";
    EXPECT_EQ(runTask(store.read()), token) << "spaces are kept";

    runTask(store.remove());
    EXPECT_FALSE(QFile::exists(fallback()));
    EXPECT_EQ(runTask(store.read()), std::nullopt);

    writeFileAtomically(fallback(), "", {.ownerOnly = true});
    EXPECT_EQ(runTask(store.read()), std::nullopt) << "an empty file holds no token";
}

TEST_F(TokenStoreTest, AKeyringThatRefusesFallsBackToTheFileAndSaysSo)
{
    QStringList logged;
    // The sink refers to the local list, so it has to be detached before the test ends.
    commonPrint().attach([&](LogLevel, const QString &line, const QDateTime &) { logged << line; });
    const auto refusals = [&] {
        return logged.filter(QStringLiteral("Secure store: broken (mari_account_auth_data)")).size();
    };
    keyring->items.insert(key, QStringLiteral("old"));
    keyring->failure = CredentialStoreError::Kind::other; // locked

    // The keyring holds "old" but refuses to give it, and there is no file yet. The read answers
    // with no token instead of throwing.
    EXPECT_EQ(runTask(store.read()), std::nullopt) << "no token this run, and no failure";
    EXPECT_EQ(refusals(), 1);

    runTask(store.write(QStringLiteral("new")));
    EXPECT_EQ(fileBytes(), "new");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(fallback()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(runTask(store.read()), QStringLiteral("new"));
    // Both places now hold a token, "old" in the keyring and "new" in the file. The file has to
    // win, or unlocking the keyring would bring back the token that was replaced.
    keyring->failure.reset(); // unlocked, still holding the older token
    EXPECT_EQ(runTask(store.read()), QStringLiteral("new")) << "the file is newer than what the keyring kept";

    keyring->failure = CredentialStoreError::Kind::other;
    // The keyring cannot delete its item now, so the store has to remember the removal by itself.
    // Otherwise the first read after unlocking would sign the user in again with "old".
    runTask(store.remove());
    EXPECT_EQ(runTask(store.read()), std::nullopt) << "signed out, though the keyring kept its copy";
    EXPECT_TRUE(keyring->items.contains(key));
    keyring->failure.reset();
    EXPECT_EQ(runTask(store.read()), std::nullopt);
    EXPECT_FALSE(keyring->items.contains(key)) << "the removal is finished once the keyring lets it";
    EXPECT_FALSE(QFile::exists(fallback()));
    // The first read logged one line. The four calls made later under a refusal, a write, a
    // removal and two reads, add only two more, so not every such call logs.
    EXPECT_EQ(refusals(), 3);
    commonPrint().detach();
}

TEST(TokenStoreKeyring, RoundTripThroughARealSecretService)
{
    if (const QString tool = ChildHome::missingKeyringTool(); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed, so no keyring daemon can start (scripts/setup installs it)";
    // $1 is the probe program and $2 the token. secret-tool looks into the keyring independently
    // of the store, once after the write and once after the deletion. A lookup that finds nothing
    // does not stop the script and leaves a bare "keyring:" line.
    const QString script = QStringLiteral(
        "\"$1\" token-write \"$2\" || exit 1\n"
        "printf 'keyring:%s\\n' \"$(secret-tool lookup server MARIGOLD user mari_account_auth_data)\"\n"
        "\"$1\" token-read || exit 1\n"
        "\"$1\" token-delete || exit 1\n"
        "printf 'keyring:%s\\n' \"$(secret-tool lookup server MARIGOLD user mari_account_auth_data)\"\n");
    // The outer spaces and the signs +, / and = check that nothing is trimmed or altered on the
    // way through the shell, the probe and the keyring.
    const QString token = QStringLiteral(" 0123abcd+/= ");
    ChildHome home;
    const auto result = home.runWithKeyring(QStringLiteral(MARIGOLD_KEYRING_PROBE), script, {token});
    // 77 is kept apart from the script's own exit 1: a daemon that cannot start skips the test, a
    // failing probe command fails it.
    if (result.exitCode == 77)
        GTEST_SKIP() << "the keyring daemon could not start here: " << result.errors.toStdString();
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // One line each for write, lookup, read, deletion and lookup. The count is fatal because the
    // indexes below rely on it.
    ASSERT_EQ(result.lines.size(), 5) << result.lines.join(QLatin1Char('\n')).toStdString();

    const Json written = Json::parse(result.lines[0].toStdString());
    EXPECT_EQ(written["token"], token.toStdString());
    EXPECT_TRUE(written["fallback"].is_null()) << "a working keyring needs no file";
    EXPECT_EQ(result.lines[1], QStringLiteral("keyring:") + token);
    EXPECT_EQ(Json::parse(result.lines[2].toStdString())["token"], token.toStdString());
    const Json deleted = Json::parse(result.lines[3].toStdString());
    EXPECT_TRUE(deleted["token"].is_null());
    EXPECT_EQ(result.lines[4], QStringLiteral("keyring:"));
}

} // namespace
} // namespace marigold::test
