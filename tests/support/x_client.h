#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace marigold::test {

// Runs an X client program (xdotool, xclip, …) on the given display and
// returns what it printed, or nothing when it failed.
inline std::optional<QByteArray> runXClient(const QString &display, const QString &program, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Presses and releases a key combination, e.g. "super+shift+F1".
inline bool pressKeys(const QString &display, const QString &combination)
{
    return runXClient(display, QStringLiteral("xdotool"), {QStringLiteral("key"), combination}).has_value();
}

} // namespace marigold::test
