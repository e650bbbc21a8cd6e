/*
 * Runs a child process as a coroutine: run() starts it, waits on a completer that the process's
 * signals complete through the event loop, and turns the outcome into a result or an exception.
 * The process belongs to the coroutine frame, whose deleter hands one that still runs to
 * abandonProcess(), so a time-out kills it just by throwing.
 */
#include "platform/command_runner.h"

#include "common/completer.h"
#include "common/timing.h"

#include <QCoreApplication>
#include <QProcess>

#include <memory>

namespace marigold {

namespace {

// A process that still runs when its owner lets go is killed, not waited for.
struct ProcessRelease {
    void operator()(QProcess *process) const
    {
        if (process->state() == QProcess::NotRunning)
            delete process;
        else
            abandonProcess(process);
    }
};

} // namespace

QCoro::Task<CommandResult> CommandRunner::run(QString program, QStringList arguments,
                                              std::chrono::milliseconds limit) const
{
    const std::unique_ptr<QProcess, ProcessRelease> process(new QProcess);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // A program that reads its input gets an end of file at once instead of waiting until the
    // limit.
    process->setStandardInputFile(QProcess::nullDevice());
    // Ended from the event loop, not from inside the process's signal: once
    // resumed, this coroutine deletes the process.
    Completer<void> ended;
    const auto end = [ended] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [ended]() mutable {
                if (!ended.isCompleted())
                    ended.complete();
            },
            Qt::QueuedConnection);
    };
    QObject::connect(process.get(), &QProcess::finished, process.get(), end);
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(), [end](QProcess::ProcessError error) {
        // A program that fails to start never emits finished(), so this signal has to end the
        // wait. A crash emits finished() as well and needs nothing here.
        if (error == QProcess::FailedToStart)
            end();
    });
    process->start(QIODevice::ReadOnly);

    // A start that fails at once leaves NotRunning, and then there is nothing to wait for.
    if (process->state() != QProcess::NotRunning) {
        const Timed<void> wait = co_await withTimeout(ended, limit, *_scheduler);
        if (wait.timedOut()) {
            throw CommandTimeout(QStringLiteral("%1 did not end within %2 ms and was killed")
                                     .arg(program)
                                     .arg(limit.count())
                                     .toStdString());
        }
    }
    if (process->error() == QProcess::FailedToStart) {
        throw CommandStartError(QStringLiteral("could not start %1: %2")
                                    .arg(program, process->errorString())
                                    .toStdString());
    }
    CommandResult result;
    result.standardOutput = process->readAllStandardOutput();
    result.standardError = process->readAllStandardError();
    // exitCode() means nothing after a crash; -1 keeps succeeded() false.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    co_return result;
}

QCoro::Task<bool> CommandRunner::isExecutable(QString program) const
{
    try {
        const QStringList arguments{program};
        const auto result = co_await run(QStringLiteral("which"), arguments);
        co_return result.succeeded();
    } catch (const CommandError &) {
        // A `which` that cannot start or runs into the limit counts as not found.
        co_return false;
    }
}

const CommandRunner &commandRunner()
{
    static const CommandRunner runner;
    return runner;
}

void abandonProcess(QProcess *process)
{
    // The handlers go first, so that neither the kill nor the deletion calls back into the former
    // owner.
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    QCoreApplication *app = QCoreApplication::instance();
    if (process->state() == QProcess::NotRunning || !app || app->thread() != process->thread()) {
        // Nothing left to reap it later: Qt kills and reaps it here.
        delete process;
        return;
    }
    // The application as parent deletes the process if finished() never comes. A parent must live
    // in the child's thread, hence the check above.
    process->setParent(app);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

} // namespace marigold
