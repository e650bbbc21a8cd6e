/*
 * Each added tool becomes a shell script in a temporary folder that the constructor puts on this
 * process's PATH. When a script runs, it appends a record to a shared log: the tool's name, its
 * arguments, then an end marker. calls() parses that log afresh each time, and callsOf() filters
 * the result, so the log file is the only link between the child processes and the test. PATH is
 * process-wide, and the destructor puts the old value back.
 */
#include "support/fake_tools.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace marigold::test {

namespace {
const QString kEnd = QStringLiteral("@@end-of-call@@");

QString shellQuoted(QString text)
{
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text reopened: it's becomes 'it'\''s'.
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}
} // namespace

FakeTools::FakeTools() : _oldPath(qgetenv("PATH"))
{
    qputenv("PATH", QFile::encodeName(_dir.path()) + ':' + _oldPath);
}

FakeTools::~FakeTools()
{
    qputenv("PATH", _oldPath);
}

void FakeTools::add(const QString &tool, const QString &body)
{
    const auto dir = shellQuoted(_dir.path());
    const auto log = shellQuoted(QDir(_dir.path()).filePath(QStringLiteral("calls.log")));
    // Calls can run at the same time; the lock keeps each record in one piece.
    const auto lock = shellQuoted(QDir(_dir.path()).filePath(QStringLiteral("calls.lock")));
    // The lock on descriptor 9 ends with the outer braces, before the body runs, so a slow body
    // does not hold up other calls. All texts go in through one arg() call, which leaves a %1
    // inside the body untouched.
    const auto script = QStringLiteral("#!/bin/sh\n"
                                       "FAKE_DIR=%1\n"
                                       "{\n"
                                       "  flock 9\n"
                                       "  {\n"
                                       "    printf '%s\\n' %2\n"
                                       "    for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                                       "    printf '%s\\n' %3\n"
                                       "  } >> %4\n"
                                       "} 9> %5\n"
                                       "%6\n"
                                       "exit 0\n")
                            .arg(dir, shellQuoted(tool), kEnd, log, lock, body);
    QFile file(path(tool));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fake tool %s", qPrintable(tool));
    file.write(script.toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString FakeTools::path(const QString &tool) const
{
    return QDir(_dir.path()).filePath(tool);
}

QList<FakeTools::Call> FakeTools::calls() const
{
    QFile file(QDir(_dir.path()).filePath(QStringLiteral("calls.log")));
    QList<Call> calls;
    // No log exists before the first call or after clearCalls(), which reads as no calls.
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    auto lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    std::optional<Call> current;
    for (const auto &line : lines) {
        // Outside a record an empty line is skipped, such as the one after the last line break;
        // inside, it is an empty argument. The lines git, a, an empty one and the marker give git
        // with two arguments. A record without its marker is left out.
        if (!current) {
            if (!line.isEmpty())
                current = Call{line, {}};
        } else if (line == kEnd) {
            calls.append(*current);
            current.reset();
        } else {
            current->arguments.append(line);
        }
    }
    return calls;
}

QList<QStringList> FakeTools::callsOf(const QString &tool) const
{
    QList<QStringList> result;
    for (const auto &call : calls()) {
        if (call.tool == tool)
            result.append(call.arguments);
    }
    return result;
}

void FakeTools::clearCalls()
{
    QFile::remove(QDir(_dir.path()).filePath(QStringLiteral("calls.log")));
}

} // namespace marigold::test
