#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace marigold::test {

// Stand-ins for command-line tools: small shell scripts in a temporary folder
// put first on PATH for the lifetime of the object. Each call logs the tool's
// name and its arguments, one per line (so arguments must not hold line
// breaks), then runs the body given for the tool, which sees its arguments as
// "$@" and the folder as $FAKE_DIR (a place for state between calls).
class FakeTools {
public:
    struct Call {
        QString tool;
        QStringList arguments;
        bool operator==(const Call &) const = default;
    };

    FakeTools();
    ~FakeTools();
    FakeTools(const FakeTools &) = delete;
    FakeTools &operator=(const FakeTools &) = delete;

    // Writes (or rewrites) the tool's script; an empty body exits with 0.
    void add(const QString &tool, const QString &body = {});
    [[nodiscard]] QString path(const QString &tool) const;
    [[nodiscard]] QString dir() const { return _dir.path(); }

    // Every call so far, in order.
    [[nodiscard]] QList<Call> calls() const;
    // The argument lists of one tool's calls, in order.
    [[nodiscard]] QList<QStringList> callsOf(const QString &tool) const;
    void clearCalls();

private:
    QTemporaryDir _dir;
    QByteArray _oldPath;
};

} // namespace marigold::test
