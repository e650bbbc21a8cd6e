#pragma once

#include "common/errors.h"
#include "common/scheduler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

class QProcess;

namespace marigold {

// A program that did not run to its end.
struct CommandError : Error {
    using Error::Error;
};

// A program that could not be started (missing, not executable).
struct CommandStartError : CommandError {
    using CommandError::CommandError;
};

// A program that had not ended at its limit; it was killed.
struct CommandTimeout : CommandError {
    using CommandError::CommandError;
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
    // Far more than any of the system tools run here takes; a tool that hangs
    // must not hang the flow that waits for it.
    static constexpr std::chrono::milliseconds kDefaultLimit = std::chrono::seconds(30);

    // Limits run on the scheduler's clock.
    explicit CommandRunner(Scheduler &scheduler = systemScheduler()) : _scheduler(&scheduler) {}

    // Waits for the program to end, up to the limit: then it is killed and
    // CommandTimeout is thrown. Throws CommandStartError when it cannot start.
    [[nodiscard]] QCoro::Task<CommandResult> run(QString program, QStringList arguments,
                                                 std::chrono::milliseconds limit = kDefaultLimit) const;

    // Whether `which` finds the program on the search path.
    [[nodiscard]] QCoro::Task<bool> isExecutable(QString program) const;

private:
    Scheduler *_scheduler;
};

const CommandRunner &commandRunner();

// Kills a process that may still run and lets it go without waiting: it is
// deleted once it has ended, or with the application object.
void abandonProcess(QProcess *process);

} // namespace marigold
