#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace marigold::test {

// A home, data, config, cache and runtime folder for a child process; no bus
// and no display are inherited, so only what the test starts is reachable.
// The keyring tests run their steps in such a child, inside a session bus of
// their own (or none), so the user's keyring is never touched.
class ChildHome {
public:
    ChildHome();

    struct Result {
        int exitCode = -1;
        QStringList lines;
        QString errors;
    };

    Result run(const QString &program, const QStringList &args) const;

    // Runs the shell script inside a session bus of its own with a fresh,
    // unlocked gnome-keyring; the script sees `probe` as "$1" and `args` after
    // it, and the probe's `status` step has already passed. Exit code 77:
    // the keyring did not come up.
    Result runWithKeyring(const QString &probe, const QString &script, const QStringList &args = {}) const;

    // Whether every tool a keyring of our own needs is installed; the missing
    // one's name otherwise.
    [[nodiscard]] static QString missingKeyringTool();

private:
    QTemporaryDir _dir;
    QProcessEnvironment _env;
};

} // namespace marigold::test
