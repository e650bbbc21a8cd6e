#include "platform/command_runner.h"

#include <QProcess>
#include <QCoreApplication>

#include <coroutine>
#include <memory>

namespace marigold {

namespace {

// Resumes once the process has finished or failed to start. A start that
// fails at once leaves the process not running, so there is nothing to wait
// for; resuming through the event loop keeps the coroutine out of the
// process's signal emission.
struct ProcessEnd {
    QProcess &process;

    bool await_ready() const { return process.state() == QProcess::NotRunning; }

    void await_suspend(std::coroutine_handle<> handle) const
    {
        auto resumed = std::make_shared<bool>(false);
        auto resume = [handle, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            // Resumed from the event loop, not from inside the signal.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(&process, &QProcess::finished, &process, resume);
        QObject::connect(&process, &QProcess::errorOccurred, &process, [resume](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                resume();
        });
    }

    void await_resume() const {}
};

} // namespace

QCoro::Task<CommandResult> CommandRunner::run(QString program, QStringList arguments) const
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);

    co_await ProcessEnd{process};

    if (process.error() == QProcess::FailedToStart) {
        throw CommandStartError(QStringLiteral("could not start %1: %2")
                                    .arg(program, process.errorString())
                                    .toStdString());
    }
    CommandResult result;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    co_return result;
}

QCoro::Task<bool> CommandRunner::isExecutable(QString program) const
{
    try {
        const QStringList arguments{program};
        const auto result = co_await run(QStringLiteral("which"), arguments);
        co_return result.succeeded();
    } catch (const CommandStartError &) {
        co_return false;
    }
}

const CommandRunner &commandRunner()
{
    static const CommandRunner runner;
    return runner;
}

} // namespace marigold
