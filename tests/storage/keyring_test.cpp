// The preferences store against a real secure store: a gnome-keyring in a
// session bus and home folder of its own, and a machine with no keyring at all.

#include "models/codec.h"
#include "support/child_home.h"

#include <gtest/gtest.h>

namespace {

using marigold::Json;
using marigold::test::ChildHome;

// The space shows whether the password stays one argument through the quoted "$2" of the script
// and comes back unchanged.
const QString kPassword = QStringLiteral("s3cret pass");

const QString kProbe = QStringLiteral(MARIGOLD_KEYRING_PROBE);

Json parse(const QString &line)
{
    return Json::parse(line.toStdString());
}

// JSON sits inside JSON here: the caller has parsed the probe's line, the store text in it is a
// second document, and that document's "config" entry is a string holding a third.
std::string storedPassword(const Json &probeOutput)
{
    const Json config = Json::parse(probeOutput["store"]["text"].get<std::string>());
    return Json::parse(config["config"].get<std::string>())["davProps"]["password"].get<std::string>();
}

TEST(KeyringStore, PasswordGoesToARealKeyringAndNeverToTheDocument)
{
    if (const QString tool = ChildHome::missingKeyringTool(); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed, so no keyring daemon can start (scripts/setup installs it)";
    // Prints six lines, read below by index: save, lookup, load, drop, lookup, load. A lookup that
    // finds nothing still prints "keyring:", because printf runs whatever the substitution
    // returned; a failing probe ends the script at once.
    const QString script = QStringLiteral(
        "\"$1\" save \"$2\" || exit 1\n"
        "printf 'keyring:%s\\n' \"$(secret-tool lookup server MARIGOLD user webdav_password)\"\n"
        "\"$1\" load || exit 1\n"
        "\"$1\" drop || exit 1\n"
        "printf 'keyring:%s\\n' \"$(secret-tool lookup server MARIGOLD user webdav_password)\"\n"
        "\"$1\" load || exit 1\n");
    ChildHome home;
    const auto result = home.runWithKeyring(kProbe, script, {kPassword});
    // Must come before the check for 0, or a machine where the daemon cannot start would fail the
    // test instead of skipping it.
    if (result.exitCode == 77)
        GTEST_SKIP() << "the keyring daemon could not start here: " << result.errors.toStdString();
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_EQ(result.lines.size(), 6) << result.lines.join(QLatin1Char('\n')).toStdString();

    const Json saved = parse(result.lines[0]);
    EXPECT_TRUE(saved["saved"].get<bool>());
    EXPECT_EQ(storedPassword(saved), "");
    // Searches the whole store text, so a copy of the password under some other key fails too.
    EXPECT_EQ(saved["store"]["text"].get<std::string>().find(kPassword.toStdString()), std::string::npos);
    EXPECT_TRUE(saved["fallback"].is_null()) << "a working keyring needs no fallback file";
    EXPECT_EQ(result.lines[1], QStringLiteral("keyring:") + kPassword);

    const Json loaded = parse(result.lines[2]);
    EXPECT_EQ(loaded["map"]["davProps"]["password"], kPassword.toStdString());
    EXPECT_EQ(loaded["map"]["davProps"]["user"], "me");

    // A config without a WebDAV account takes the password out of the keyring.
    EXPECT_TRUE(parse(result.lines[3])["saved"].get<bool>());
    EXPECT_EQ(result.lines[4], QStringLiteral("keyring:"));
    EXPECT_TRUE(parse(result.lines[5])["map"]["davProps"].is_null());
}

TEST(KeyringStore, WithoutAnyKeyringThePasswordLivesInAnOwnerOnlyFile)
{
    ChildHome home;
    // Checked first: if a secure store did answer, the fallback file expected below would never be
    // written.
    const auto status = home.run(kProbe, {QStringLiteral("status")});
    ASSERT_EQ(status.exitCode, 3) << "no bus, yet a secure store answered: " << status.errors.toStdString();

    const auto save = home.run(kProbe, {QStringLiteral("save"), kPassword});
    ASSERT_EQ(save.exitCode, 0) << save.errors.toStdString();
    // value(0) gives an empty string when the probe printed nothing, so the parse throws instead
    // of the index running out of range.
    const Json saved = parse(save.lines.value(0));
    EXPECT_TRUE(saved["saved"].get<bool>());
    EXPECT_EQ(storedPassword(saved), "");
    EXPECT_EQ(saved["store"]["text"].get<std::string>().find(kPassword.toStdString()), std::string::npos);
    ASSERT_FALSE(saved["fallback"].is_null());
    EXPECT_EQ(saved["fallback"]["text"], kPassword.toStdString());
    // The mode travels as a plain JSON number; octal 0600, read and write for the owner, is 384
    // there.
    EXPECT_EQ(saved["fallback"]["mode"].get<int>(), 0600);

    const auto load = home.run(kProbe, {QStringLiteral("load")});
    ASSERT_EQ(load.exitCode, 0) << load.errors.toStdString();
    EXPECT_EQ(parse(load.lines.value(0))["map"]["davProps"]["password"], kPassword.toStdString());

    const auto drop = home.run(kProbe, {QStringLiteral("drop")});
    ASSERT_EQ(drop.exitCode, 0) << drop.errors.toStdString();
    EXPECT_TRUE(parse(drop.lines.value(0))["saved"].get<bool>());
    EXPECT_TRUE(parse(drop.lines.value(0))["fallback"].is_null());
}

} // namespace
