#pragma once

#include "common/errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace marigold {

// A program that could not be started (missing, not executable).
struct CommandStartError : Error {
    using Error::Error;
};

struct CommandResult {
    // A program that crashed or was killed reports -1.
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    [[nodiscard]] bool succeeded() const { return exitCode == 0; }
    // The standard output decoded in the system encoding.
    [[nodiscard]] QString output() const { return QString::fromLocal8Bit(standardOutput); }
};

// Runs a program with an argument list and the parent's environment, never
// through a shell, so no argument is ever parsed as shell syntax. A program
// without a slash is looked up on the search path.
class CommandRunner {
public:
    // Waits for the program to end, however long that takes (an administrator
    // prompt waits for the user). Throws CommandStartError when it cannot start.
    [[nodiscard]] QCoro::Task<CommandResult> run(QString program, QStringList arguments) const;

    // Whether `which` finds the program on the search path.
    [[nodiscard]] QCoro::Task<bool> isExecutable(QString program) const;
};

const CommandRunner &commandRunner();

} // namespace marigold
