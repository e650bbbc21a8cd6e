// The preferences store against a real secure store: a gnome-keyring in a
// session bus and home folder of its own, and a machine with no keyring at all.

#include "models/codec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using marigold::Json;

const QString kPassword = QStringLiteral("s3cret pass");

// A home, data, config, cache and runtime folder for the child; no bus and no
// display are inherited, so only what the test starts is reachable.
class ChildHome {
public:
    ChildHome()
    {
        QDir root(_dir.path());
        for (const char *name : {"home", "data", "config", "cache", "run"})
            root.mkpath(QString::fromLatin1(name));
        QFile::setPermissions(root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        _env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL"})
            _env.remove(QString::fromLatin1(name));
        _env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        _env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        _env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        _env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        _env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    }

    struct Result {
        int exitCode = -1;
        QStringList lines;
        QString errors;
    };

    Result run(const QString &program, const QStringList &args) const
    {
        QProcess process;
        process.setProcessEnvironment(_env);
        process.start(program, args);
        Result result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            result.errors = QStringLiteral("timed out");
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private:
    QTemporaryDir _dir;
    QProcessEnvironment _env;
};

const QString kProbe = QStringLiteral(MARIGOLD_KEYRING_PROBE);

Json parse(const QString &line)
{
    return Json::parse(line.toStdString());
}

std::string storedPassword(const Json &probeOutput)
{
    const Json config = Json::parse(probeOutput["store"]["text"].get<std::string>());
    return Json::parse(config["config"].get<std::string>())["davProps"]["password"].get<std::string>();
}

TEST(KeyringStore, PasswordGoesToARealKeyringAndNeverToTheDocument)
{
    for (const char *tool : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed, so no keyring daemon can start (scripts/setup installs it)";
    }
    // The keyring gets a password of its own, so it is created and unlocked
    // without a prompt; 77 means the daemon or its default keyring did not come up.
    const QString script = QStringLiteral(
        "printf marigold | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77\n"
        "\"$1\" status || exit 77\n"
        "\"$1\" save \"$2\" || exit 1\n"
        "printf 'keyring:%s\\n' \"$(secret-tool lookup server MARIGOLD user webdav_password)\"\n"
        "\"$1\" load || exit 1\n"
        "\"$1\" drop || exit 1\n"
        "printf 'keyring:%s\\n' \"$(secret-tool lookup server MARIGOLD user webdav_password)\"\n"
        "\"$1\" load || exit 1\n");
    ChildHome home;
    const auto result = home.run(QStringLiteral("dbus-run-session"),
                                 {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                  QStringLiteral("sh"), kProbe, kPassword});
    if (result.exitCode == 77)
        GTEST_SKIP() << "the keyring daemon could not start here: " << result.errors.toStdString();
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_EQ(result.lines.size(), 6) << result.lines.join(QLatin1Char('\n')).toStdString();

    const Json saved = parse(result.lines[0]);
    EXPECT_TRUE(saved["saved"].get<bool>());
    EXPECT_EQ(storedPassword(saved), "");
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
    const auto status = home.run(kProbe, {QStringLiteral("status")});
    ASSERT_EQ(status.exitCode, 3) << "no bus, yet a secure store answered: " << status.errors.toStdString();

    const auto save = home.run(kProbe, {QStringLiteral("save"), kPassword});
    ASSERT_EQ(save.exitCode, 0) << save.errors.toStdString();
    const Json saved = parse(save.lines.value(0));
    EXPECT_TRUE(saved["saved"].get<bool>());
    EXPECT_EQ(storedPassword(saved), "");
    EXPECT_EQ(saved["store"]["text"].get<std::string>().find(kPassword.toStdString()), std::string::npos);
    ASSERT_FALSE(saved["fallback"].is_null());
    EXPECT_EQ(saved["fallback"]["text"], kPassword.toStdString());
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
