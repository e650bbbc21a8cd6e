// The set-up scripts as a user runs them, with cmake, ctest and the package
// tools replaced by fakes on PATH and the built programs by small
// shell scripts: which compiler and how many jobs the builds get, and what a
// second scripts/run does while one runs.

#include "support/fake_tools.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace marigold {
namespace {

using test::waitUntil;
using namespace std::chrono_literals;

// MARIGOLD_TEST_DATA_DIR has to expand to a string literal, because it is joined to "/.." at
// compile time.
const QString kRepo = QStringLiteral(MARIGOLD_TEST_DATA_DIR "/..");

// Returns void because ASSERT_TRUE needs that. A failed open leaves just this function, and the
// caller carries on with the failure recorded.
void writeScript(const QString &path, const QString &body)
{
    // QFile creates the file but not its folders, so run/bin has to be made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    file.close();
    // A newly created file has no execute bit, without which it could not be started as a program.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that does not exist reads as empty text, which lets a test poll a log before anything has
// been written to it.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ScriptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works in a folder that
        // was never made.
        ASSERT_TRUE(dir.isValid());
        // Every package asked about is there; nothing is installed for real.
        tools.add(QStringLiteral("dpkg-query"),
                  QStringLiteral("shift 2; for p in \"$@\"; do echo \"$p install ok installed\"; done"));
        tools.add(QStringLiteral("apt-get"));
        // exec looks the command up on PATH, so an apt-get under sudo reaches the fake above and
        // is recorded under its own name.
        tools.add(QStringLiteral("sudo"), QStringLiteral("exec \"$@\""));
        tools.add(QStringLiteral("cmake"));
        tools.add(QStringLiteral("ctest"));
        // The run folder appears with the two programs written into it below. Nothing is written
        // into the test folder, so it is made here.
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("test"))));
        // The account service says it is ready, notes its start and its stop.
        writeScript(path(QStringLiteral("run/bin/account_service")),
                    QStringLiteral("log=%1\n"
                                   "trap 'echo stop >> \"$log\"; exit 0' TERM\n"
                                   "echo start >> \"$log\"\n"
                                   "echo '{\"url\": \"https://127.0.0.1:1\"}'\n"
                                   "while :; do sleep 0.05; done")
                        .arg(path(QStringLiteral("service.log"))));
        // MARIGOLD runs until told to quit, and leaves a program of its own
        // behind, as opening a web page would.
        writeScript(path(QStringLiteral("run/bin/MARIGOLD")),
                    QStringLiteral("echo \"$MARIGOLD_ENDPOINTS $*\" >> %1\n"
                                   "sleep 60 >/dev/null 2>&1 & echo $! >> %2\n"
                                   "while [ ! -e %3 ]; do sleep 0.05; done\n"
                                   "rm %3\n"
                                   "exit 3")
                        .arg(path(QStringLiteral("marigold.log")), path(QStringLiteral("left.pids")),
                             path(QStringLiteral("quit"))));
    }

    void TearDown() override
    {
        // Each fake MARIGOLD adds the pid of its sleep to left.pids, so two runs leave two lines.
        // These sleeps are not among the processes below, and killing the script that led to them
        // would not end them.
        for (const QString &pid : readText(path(QStringLiteral("left.pids"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            ::kill(pid.toInt(), SIGKILL);
        for (auto &process : processes) {
            // True mostly when an assertion ended the test early. The wait lets the process end
            // before its QProcess is destroyed and the folder removed.
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    [[nodiscard]] QString path(const QString &name) const { return dir.filePath(name); }

    // The returned reference stays good while further processes start, since a growing vector
    // moves the pointers and not the QProcess objects.
    QProcess &start(const QString &script, const QStringList &arguments = {},
                    const QString &parallelLevel = QStringLiteral("3"))
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MARIGOLD_RUN_BUILD_DIR"), path(QStringLiteral("run")));
        env.insert(QStringLiteral("MARIGOLD_TEST_BUILD_DIR"), path(QStringLiteral("test")));
        // Set on every start, so a level in the environment of whoever runs the suite cannot
        // change the expected "-j 3".
        env.insert(QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"), parallelLevel);
        process->setProcessEnvironment(env);
        // Errors join the normal output, so finish returns both as one text for the message
        // checks.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral("bash"), QStringList{kRepo + QStringLiteral("/scripts/") + script} + arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        processes.push_back(std::move(process));
        return *processes.back();
    }

    // Runs a script to its end; its exit code and output.
    std::pair<int, QString> finish(QProcess &process)
    {
        // The exit code means something only once the process has ended. After 60 s the test is
        // marked failed but goes on. Reading takes the text out of the process, so its output can
        // be had once.
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAll())};
    }

    // Empty parts are dropped, so the newline that ends a log adds no entry: "start\nstop\n" gives
    // two lines.
    [[nodiscard]] QStringList lines(const QString &name) const
    {
        return readText(path(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Only the existence of the file counts. The fake MARIGOLD looks for it every 0.05 s, deletes
    // it and exits with 3, so one call ends one run and may come before that run starts.
    void quitMarigold() { writeScript(path(QStringLiteral("quit")), QString()); }

    // The configure call's compiler arguments and the build call.
    std::pair<QStringList, QStringList> cmakeCalls() const
    {
        // Compiler arguments pile up over all recorded calls, while a later build call replaces an
        // earlier one. Clear the calls between two scripts whose results are to be compared.
        QStringList compilers, build;
        for (const QStringList &call : tools.callsOf(QStringLiteral("cmake"))) {
            if (call.value(0) == QStringLiteral("--build"))
                build = call;
            for (const QString &argument : call) {
                if (argument.startsWith(QStringLiteral("-DCMAKE_C_COMPILER=")) ||
                    argument.startsWith(QStringLiteral("-DCMAKE_CXX_COMPILER=")))
                    compilers << argument;
            }
        }
        return {compilers, build};
    }

    // Members are destroyed in reverse order, so the process objects go first and the folder they
    // work in is removed last.
    QTemporaryDir dir;
    test::FakeTools tools;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(ScriptsTest, RunBuildsWithTheTestsCompilerAndTheGivenJobCount)
{
    auto [testCode, testOutput] = finish(start(QStringLiteral("test")));
    ASSERT_EQ(testCode, 0) << testOutput.toStdString();
    const auto [testCompilers, testBuild] = cmakeCalls();
    EXPECT_EQ(testBuild, (QStringList{QStringLiteral("--build"), path(QStringLiteral("test")), QStringLiteral("-j"),
                                      QStringLiteral("3")}));
    // Without this, the compiler arguments of the test build would be counted again among those of
    // the run.
    tools.clearCalls();

    // The quit file is there before the run begins, so the fake MARIGOLD ends at its first look.
    quitMarigold();
    auto [runCode, runOutput] = finish(start(QStringLiteral("run"), {QStringLiteral("marigold://x")}));
    EXPECT_EQ(runCode, 3) << "MARIGOLD's exit code: " << runOutput.toStdString();
    const auto [runCompilers, runBuild] = cmakeCalls();
    EXPECT_EQ(runBuild, (QStringList{QStringLiteral("--build"), path(QStringLiteral("run")), QStringLiteral("-j"),
                                     QStringLiteral("3")}));
    // One argument for C and one for C++. The count also keeps the next check from passing on two
    // empty lists.
    EXPECT_EQ(runCompilers.size(), 2) << runCompilers.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(runCompilers, testCompilers) << "the program users run is built as the suite is";
    // The fake logs MARIGOLD_ENDPOINTS and then its arguments, so this one line shows that both
    // the endpoints path and the link got through.
    EXPECT_EQ(lines(QStringLiteral("marigold.log")),
              QStringList{path(QStringLiteral("run/account-service/endpoints.json")) + QStringLiteral(" marigold://x")});
    // The fake service writes "stop" from its TERM trap, so the second line shows that it was
    // ended by that signal.
    EXPECT_EQ(lines(QStringLiteral("service.log")), (QStringList{QStringLiteral("start"), QStringLiteral("stop")}));
    EXPECT_TRUE(tools.callsOf(QStringLiteral("apt-get")).isEmpty()) << "everything was there";
}

TEST_F(ScriptsTest, SetupInstallsOnlyWhatIsMissing)
{
    // xvfb was never installed, ccache was removed and left its configuration.
    tools.add(QStringLiteral("dpkg-query"), QStringLiteral("shift 2\n"
                                                           "for p in \"$@\"; do\n"
                                                           "  case $p in\n"
                                                           "    xvfb) ;;\n"
                                                           "    ccache) echo \"$p deinstall ok config-files\" ;;\n"
                                                           "    *) echo \"$p install ok installed\" ;;\n"
                                                           "  esac\n"
                                                           "done"));
    auto [code, output] = finish(start(QStringLiteral("setup")));
    EXPECT_EQ(code, 0) << output.toStdString();
    // dpkg-query still prints a line for ccache, so finding a package's name in its output is not
    // enough to call it installed. The calls are compared in order: update has to come before
    // install.
    EXPECT_EQ(tools.callsOf(QStringLiteral("apt-get")),
              (QList<QStringList>{{QStringLiteral("update")},
                                  {QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("--no-install-recommends"),
                                   QStringLiteral("ccache"), QStringLiteral("xvfb")}}));
}

TEST_F(ScriptsTest, JobCountFollowsCoresAndMemoryOrTheParallelLevel)
{
    struct Case {
        int cores;
        qint64 kib;
        int jobs;
    };
    // Memory is given in KiB, so one GiB is 1024 * 1024.
    constexpr qint64 kGiB = 1024 * 1024;
    // The expected values fit one job per 2 GiB, rounded down and capped by the cores: 6 GiB gives
    // 3 on 8 cores, 5 GiB gives 2, and 1 GiB would give 0 but is raised to 1.
    const Case cases[] = {
        {8, 32 * kGiB, 8}, // cores are the bound
        {8, 6 * kGiB, 3},  // memory is
        {2, 5 * kGiB, 2},
        {4, kGiB, 1},      // never below one
        {4, 0, 1},
    };
    // One shell makes all the calls, and each is expected to print one line, so the output lines
    // match the cases by position.
    QString calls;
    QStringList expected;
    for (const Case &c : cases) {
        calls += QStringLiteral("marigold_jobs_for %1 %2\n").arg(c.cores).arg(c.kib);
        expected << QString::number(c.jobs);
    }
    QProcess shell;
    // The source path in the command is relative to the repository.
    shell.setWorkingDirectory(kRepo);
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("source scripts/build-settings.sh\n") + calls});
    EXPECT_EQ(finish(shell).second.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);

    // A level that is no number of jobs stops the script before anything is built.
    auto [code, output] = finish(start(QStringLiteral("test"), {}, QStringLiteral("four")));
    EXPECT_NE(code, 0);
    EXPECT_TRUE(output.contains(QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL must be a positive number"))) << output.toStdString();
    EXPECT_TRUE(tools.callsOf(QStringLiteral("cmake")).isEmpty());
}

TEST_F(ScriptsTest, SecondRunWhileOneRunsIsRefusedAndLeavesTheFirstAlone)
{
    QProcess &first = start(QStringLiteral("run"));
    // A line in marigold.log means that the first run is past its build and has its program up.
    // The cmake calls cleared next are therefore its own, and any later one would come from the
    // second run.
    ASSERT_TRUE(waitUntil([&] { return lines(QStringLiteral("marigold.log")).size() == 1; }, 60s))
        << QString::fromUtf8(first.readAll()).toStdString();
    tools.clearCalls();

    auto [code, output] = finish(start(QStringLiteral("run")));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.contains(QStringLiteral("another scripts/run is using"))) << output.toStdString();
    EXPECT_TRUE(tools.callsOf(QStringLiteral("cmake")).isEmpty()) << "nothing rebuilt under the first";
    // A second "start" would mean another service was launched, and a "stop" that the first one
    // was ended.
    EXPECT_EQ(lines(QStringLiteral("service.log")), QStringList{QStringLiteral("start")})
        << "the first run's account service and its state are untouched";
    EXPECT_EQ(first.state(), QProcess::Running);

    quitMarigold();
    auto [firstCode, firstOutput] = finish(first);
    EXPECT_EQ(firstCode, 3) << firstOutput.toStdString();
    EXPECT_EQ(lines(QStringLiteral("service.log")), (QStringList{QStringLiteral("start"), QStringLiteral("stop")}));

    // What MARIGOLD left running does not hold the folder.
    quitMarigold();
    // The first fake deleted its quit file, so a new one was needed. Its sleep of 60 s is normally
    // still alive here and has inherited the descriptors the fake held beyond its redirected
    // output, so a lock kept on one of them would still be in force.
    auto [againCode, againOutput] = finish(start(QStringLiteral("run")));
    EXPECT_EQ(againCode, 3) << againOutput.toStdString();
}

} // namespace
} // namespace marigold
