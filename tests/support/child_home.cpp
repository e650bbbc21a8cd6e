/*
 * Builds a throwaway folder tree and an environment pointing at it, then runs child processes with
 * that environment. The constructor does the set-up once, and each run starts a fresh process on
 * the same folders, so files left by one run are there for the next. The keyring variant only
 * wraps the caller's script in a bus and a preamble and goes through the plain run.
 */
#include "support/child_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace marigold::test {

ChildHome::ChildHome()
{
    QDir root(_dir.path());
    for (const char *name : {"home", "data", "config", "cache", "run"})
        root.mkpath(QString::fromLatin1(name));
    // The XDG base directory specification wants the runtime folder open to its owner alone, mode
    // 0700.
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

ChildHome::Result ChildHome::run(const QString &program, const QStringList &args) const
{
    QProcess process;
    process.setProcessEnvironment(_env);
    process.start(program, args);
    Result result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Reaps the killed child, as a QProcess should not be destroyed while its process runs;
        // exitCode keeps its default of -1.
        process.waitForFinished();
        result.errors = QStringLiteral("timed out");
        return result;
    }
    // After a crash exitCode() means nothing, so -1 stands for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

ChildHome::Result ChildHome::runWithKeyring(const QString &probe, const QString &script, const QStringList &args) const
{
    // The keyring gets a password of its own, so it is created and unlocked
    // without a prompt.
    const QString preamble = QStringLiteral("printf marigold | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77\n"
                                            "\"$1\" status || exit 77\n");
    // sh -c takes the first word after the script as $0, so the extra "sh" fills that place, the
    // probe becomes $1 and args start at $2.
    return run(QStringLiteral("dbus-run-session"), QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                               preamble + script, QStringLiteral("sh"), probe}
                                                       + args);
}

QString ChildHome::missingKeyringTool()
{
    for (const char *tool : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    return {};
}

} // namespace marigold::test
