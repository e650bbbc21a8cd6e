// MARIGOLD itself, started as the user starts it, on an X server of the
// test's own: hidden or shown at launch, a second launch, quit requests and
// the close button, and a start that fails.

#include "models/config.h"
#include "storage/preferences.h"
#include "support/fake_credential_store.h"
#include "support/fake_tools.h"
#include "support/private_bus.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/xvfb_server.h"

#include "common/app_path.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace marigold {
namespace {

using test::waitUntil;
using namespace std::chrono_literals;

// The processes named `name` whose parent is `parent`.
QList<pid_t> childrenOf(qint64 parent, const QByteArray &name)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        // A process may end between the listing and this open, and most other entries of the
        // folder have no such file. Both are skipped.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ..."
        const QByteArray line = stat.readAll();
        // The name may itself contain spaces and brackets, so it runs from the first opening
        // bracket to the last closing one.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // Starts behind the bracket and the space after it. From "42 (TesseraCore) S 7 ..." this
        // leaves S at index 0 and the parent, 7, at index 1. The kernel cuts the name in this file
        // to 15 characters, so a longer name would never match.
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest[1].toLongLong() == parent)
            found << pid_t(entry.toInt());
    }
    return found;
}

// The desktop portal's settings, there but never answering.
class SilentPortal final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // Counts only the reads of a setting. Other calls to the object are swallowed as well, but
        // they do not tell the test that the start-up has got as far as asking.
        if (message.member() == QLatin1String("ReadOne") || message.member() == QLatin1String("Read"))
            ++calls;
        // True tells Qt that the message has been dealt with, so Qt sends no error reply of its
        // own. As no reply is sent here either, the caller is left waiting.
        return true;
    }
    [[nodiscard]] QString introspect(const QString &) const override { return {}; }

    int calls = 0;
};

// networksetup with one enabled service, "Wi-Fi".
const QString kNetworksetup = QStringLiteral(
    "case \"$1\" in\n"
    "  -listallnetworkservices) printf '%s\\n' 'An asterisk (*) denotes that a network service is disabled.' "
    "'Wi-Fi' ;;\n"
    "esac\n");

// Each test has its own home folder, tools and settings, while the X server is shared. Windows are
// looked up by title on that server, so a process left over from one test would disturb the next.
// The usual course is to change config, call storeConfig, launch, and then wait for a line of
// output or for the window.
class MarigoldProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb = std::make_unique<test::XvfbServer>(); }
    static void TearDownTestSuite() { xvfb.reset(); }

    void SetUp() override
    {
        // The home folder as MARIGOLD finds it.
        previousName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("MARIGOLD"));
        ASSERT_TRUE(xvfb->started()) << "Xvfb did not start";
        tools.add(QStringLiteral("networksetup"), kNetworksetup);
        tools.add(QStringLiteral("route"), QStringLiteral("exit 1"));
        // The file has to exist before the first launch, as every process is given its path in the
        // environment.
        writeEndpoints();
        config.appSettingProps.disclaimerAccepted = true;
    }

    void TearDown() override
    {
        QCoreApplication::setApplicationName(previousName);
        // Also runs after a failed assertion, so whatever a test left running is killed here, and
        // the wait makes sure it is gone before the next test starts.
        for (auto &process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Every outside address on a loopback port nobody listens on.
    void writeEndpoints()
    {
        const QString nowhere = QStringLiteral("https://127.0.0.1:9");
        QJsonArray sources;
        for (int i = 0; i < 7; ++i)
            sources.append(nowhere);
        // Each address a process would ask for leads nowhere, so a test neither depends on a
        // network nor reaches a real service.
        const QJsonObject endpoints{{QStringLiteral("accountCandidates"), QJsonArray{nowhere}},
                                    {QStringLiteral("doh"), nowhere + QStringLiteral("/dns-query")},
                                    {QStringLiteral("ipSources"), sources},
                                    {QStringLiteral("updateManifest"), nowhere + QStringLiteral("/manifest.json")},
                                    {QStringLiteral("website"), nowhere}};
        QFile file(home.path() + QStringLiteral("/endpoints.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(endpoints).toJson());
    }

    // Writes through the application's own storage class, so the launched process reads the format
    // it would have written itself. It affects only processes launched afterwards; a running one
    // keeps what it loaded.
    void storeConfig()
    {
        Preferences store(appPath().sharedPreferencesPath(), std::make_shared<test::FakeCredentialStore>(),
                          home.path() + QStringLiteral("/.webdav_password"));
        ASSERT_TRUE(test::runTask(store.saveConfig(config)));
    }

    // The environment MARIGOLD starts in: the test's home and X server, and
    // the session bus given (none by default).
    QProcessEnvironment environment(const QString &sessionBus = {}, bool detectLeaks = false)
    {
        // Begins with the test's own environment and overrides whatever could lead to the user's
        // real home, display or session.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("DISPLAY"), xvfb->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("MARIGOLD_ENDPOINTS"), home.path() + QStringLiteral("/endpoints.json"));
        // The variable is removed and not set to an empty value, so a bus inherited from the
        // user's session cannot be used either.
        if (sessionBus.isEmpty())
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Leaks at exit are mostly the in-process tests' business; where not,
        // what the start-up made must be gone at exit.
        env.insert(QStringLiteral("ASAN_OPTIONS"), detectLeaks ? QStringLiteral("detect_leaks=1")
                                                               : QStringLiteral("detect_leaks=0"));
        return env;
    }

    // The returned reference stays valid when later launches make the vector grow, because the
    // vector holds pointers and the process objects do not move. A process that fails to start is
    // reported but still returned.
    QProcess &launch(const QStringList &arguments = {}, const QString &sessionBus = {}, bool detectLeaks = false)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment(sessionBus, detectLeaks));
        // Both output streams are joined, so a log line is found whichever of them it was written
        // to.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(MARIGOLD_BIN_DIR "/MARIGOLD"), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        processes.push_back(std::move(process));
        return *processes.back();
    }

    QString runtimeDir()
    {
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        // Only the owner may enter: the XDG rules ask for mode 0700 on this folder. The function
        // runs on every launch, and making a folder that exists already is no error.
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return home.path() + QStringLiteral("/runtime");
    }

    // Output so far, read without waiting.
    QString output(QProcess &process)
    {
        // Reading takes the bytes out of the process, so they are collected here for each process.
        // Checks for a line, or for how often it came, then see everything since the launch, even
        // after the process has ended.
        QString &seen = outputs[&process];
        seen += QString::fromUtf8(process.readAll());
        return seen;
    }

    // Looks at all the output so far, so a line printed before the call satisfies it at once. To
    // wait for a repeated line, count it instead.
    bool waitForOutput(QProcess &process, const QString &text, std::chrono::milliseconds deadline = 60s)
    {
        return waitUntil([&] { return output(process).contains(text); }, deadline);
    }

    // Asks MARIGOLD to quit (a signal, or the close button where `signal` is 0)
    // and checks that it ends with code 0 within the exit's 3 s.
    void expectQuitWithZero(QProcess &app, int signal)
    {
        // Started before the request, so the time it takes to deliver it counts too. The wait
        // below allows 10 s, more than the 3 s limit, so that a slow exit is reported as slow with
        // its exit code still checked.
        QElapsedTimer clock;
        clock.start();
        if (signal == 0)
            ASSERT_TRUE(xvfb->requestClose(QStringLiteral("MARIGOLD")));
        else
            ::kill(pid_t(app.processId()), signal);
        ASSERT_TRUE(app.waitForFinished(10000)) << qPrintable(output(app));
        EXPECT_LE(clock.elapsed(), 3000);
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << qPrintable(output(app));
    }

    // The window step is behind once the core has been initialised.
    bool waitForStartup(QProcess &process) { return waitForOutput(process, QStringLiteral("[APP] init result:")); }

    // Goes by the title alone, so it is of use only where no tray host can show an icon window
    // with the same title.
    [[nodiscard]] bool shown() const { return xvfb->isShown(QStringLiteral("MARIGOLD")); }
    // The main window itself, not a docked tray icon of the same name.
    [[nodiscard]] bool mainShown() const { return xvfb->isShown(QStringLiteral("MARIGOLD"), QSize(380, 400)); }

    static inline std::unique_ptr<test::XvfbServer> xvfb;
    // Declared ahead of the processes, so the process objects are destroyed before the home folder
    // and the fake tools they were started with.
    test::TempHome home;
    test::FakeTools tools;
    Config config;
    std::vector<std::unique_ptr<QProcess>> processes;
    // Keyed by address, which is unique during a test because no process object is removed from
    // the vector before the end.
    std::map<QProcess *, QString> outputs;
    QString previousName;
};

TEST_F(MarigoldProcessTest, WindowStartsHiddenOnASilentLaunchAndShownOtherwise)
{
    config.appSettingProps.silentLaunch = true;
    storeConfig();
    QProcess &silent = launch();
    // Without this wait the next check would prove nothing, as the window cannot be seen before
    // the start-up has reached it either.
    ASSERT_TRUE(waitForStartup(silent)) << qPrintable(output(silent));
    EXPECT_FALSE(shown());
    // The first process has to be gone before the next launch. Otherwise that one would find the
    // lock taken, raise the first window and exit.
    silent.kill();
    silent.waitForFinished(5000);

    config.appSettingProps.silentLaunch = false;
    storeConfig();
    QProcess &shownLaunch = launch();
    EXPECT_TRUE(waitUntil([&] { return shown(); }, 60s)) << qPrintable(output(shownLaunch));
    const auto info = xvfb->window(QStringLiteral("MARIGOLD"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->geometry.size(), QSize(680, 580)) << "nothing stored: the first-run size";
}

TEST_F(MarigoldProcessTest, SecondLaunchRaisesTheFirstWindowAndExitsWithZero)
{
    // The first instance starts hidden, so a window seen later can only be there because of the
    // second launch.
    config.appSettingProps.silentLaunch = true;
    storeConfig();
    QProcess &first = launch();
    ASSERT_TRUE(waitForStartup(first)) << qPrintable(output(first));
    ASSERT_FALSE(shown());

    QProcess &second = launch();
    // The second process has to end on its own; nothing here asks it to quit.
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << qPrintable(output(second));
    EXPECT_TRUE(waitUntil([&] { return shown(); })) << "the first instance's window comes up";
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(MarigoldProcessTest, SecondLaunchBringsTheWindowBackFromEveryWayItWentAwayWithOrWithoutATray)
{
    enum class Away { closed, silent, minimised };
    // With and without a tray host, the three ways make six rounds, each with a first instance of
    // its own.
    const std::pair<Away, const char *> ways[] = {
        {Away::closed, "hidden by close"}, {Away::silent, "silent launch"}, {Away::minimised, "minimised"}};
    for (const bool withTray : {false, true}) {
        // The tray icon is a window of the application too, and a shown one.
        std::optional<test::TrayHost> tray;
        if (withTray) {
            // Lives for one round of the outer loop only, so the tray host is gone again before
            // any later step.
            tray.emplace(xvfb->display());
            ASSERT_TRUE(tray->running()) << "the tray host owns no system tray";
        }
        for (const auto &[away, label] : ways) {
            SCOPED_TRACE(std::string(label) + (withTray ? ", tray host running" : ", no tray host"));
            // Closing hides the window only with this setting on. The two settings are switched on
            // for their own case alone, so each round has one reason for the window being away.
            config.appSettingProps.minimizeOnExit = away == Away::closed;
            config.appSettingProps.silentLaunch = away == Away::silent;
            storeConfig();
            QProcess &first = launch();
            ASSERT_TRUE(waitForStartup(first)) << qPrintable(output(first));
            if (withTray)
                ASSERT_TRUE(waitUntil([&] { return tray->showsIconOf(first.processId()); })) << "the icon never docked";
            // After a silent launch there is no window to wait for. In the other cases it has to
            // be seen first, or the close and minimise requests would have nothing to act on.
            if (away != Away::silent)
                ASSERT_TRUE(waitUntil([&] { return mainShown(); }, 60s));
            if (away == Away::closed)
                ASSERT_TRUE(xvfb->requestClose(QStringLiteral("MARIGOLD")));
            if (away == Away::minimised)
                ASSERT_TRUE(xvfb->iconify(QStringLiteral("MARIGOLD")));
            // Makes sure that the window is really away before the second launch, so that seeing
            // it afterwards means it came back.
            ASSERT_TRUE(waitUntil([&] { return !mainShown(); }));

            QProcess &second = launch();
            ASSERT_TRUE(second.waitForFinished(60000));
            EXPECT_EQ(second.exitCode(), 0) << qPrintable(output(second));
            EXPECT_TRUE(waitUntil([&] { return mainShown(); })) << "the window stays away";
            EXPECT_EQ(first.state(), QProcess::Running);
            // Gives up the lock and the window title for the next round.
            first.kill();
            first.waitForFinished(5000);
        }
    }
}

TEST_F(MarigoldProcessTest, LinksOfFirstAndSecondLaunchesReachTheRunningInstanceAndAFileLinkDoesNot)
{
    const QString link = QStringLiteral("marigold://install-config?url=https%3A%2F%2Fexample.com%2Fsub%3Ftoken%3Dsecret");
    // Ends where the query of the link begins, as the query carries a value that must not reach
    // the log. The last checks look for that value in the whole output.
    const QString received = QStringLiteral("[APP] onAppLink: marigold://install-config");
    config.appSettingProps.silentLaunch = true;
    storeConfig();
    QProcess &first = launch({link});
    ASSERT_TRUE(waitForOutput(first, received)) << qPrintable(output(first));
    // A link given to the first launch does not override the silent start; only the second launch
    // brings the window forward.
    ASSERT_FALSE(shown());

    QProcess &second = launch({link});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << qPrintable(output(second));
    // One line comes from the first instance's own argument and one is handed over by the second
    // launch, which makes two.
    EXPECT_TRUE(waitUntil([&] { return output(first).count(received) == 2; })) << qPrintable(output(first));
    EXPECT_TRUE(waitUntil([&] { return shown(); })) << "the window comes forward with the link";

    QProcess &third = launch({QStringLiteral("file:///etc/passwd")});
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 0);
    // The third launch ends only once the first has read its line.
    QCoreApplication::processEvents();
    // Still two, so the file link was dropped without even being logged. All lines of this kind
    // are counted here, whatever link they carry.
    EXPECT_EQ(output(first).count(QStringLiteral("onAppLink:")), 2) << qPrintable(output(first));
    EXPECT_FALSE(output(first).contains(QStringLiteral("secret")));
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(MarigoldProcessTest, SigtermExitsWithZeroWithinThreeSecondsAndSwitchesTheSystemProxyOff)
{
    storeConfig();
    // The leak check is switched on for this launch, so the last output also shows whether the
    // start-up's objects were released.
    QProcess &app = launch({}, {}, true);
    ASSERT_TRUE(waitForStartup(app)) << qPrintable(output(app));
    ASSERT_TRUE(waitUntil([&] { return shown(); }, 60s));
    // Forgets the calls made during the start-up, so that a proxy command found below must belong
    // to the exit.
    tools.clearCalls();
    // Looked up while the application still runs, since a child that outlived it would get another
    // parent and no longer be found this way. The id is tested afterwards with signal 0, which
    // sends nothing and fails with ESRCH when there is no such process.
    const QList<pid_t> cores = childrenOf(app.processId(), "TesseraCore");
    ASSERT_EQ(cores.size(), 1);

    expectQuitWithZero(app, SIGTERM);
    // Awaited and reaped: not even a zombie of it is left.
    EXPECT_TRUE(::kill(cores.first(), 0) != 0 && errno == ESRCH) << "the core outlived MARIGOLD";
    EXPECT_TRUE(output(app).contains(QStringLiteral("[APP] exit"))) << qPrintable(output(app));
    // Nothing but the exit is said on the way out.
    EXPECT_FALSE(output(app).contains(QStringLiteral("TLS"))) << qPrintable(output(app));
    EXPECT_FALSE(output(app).contains(QStringLiteral("core done"))) << qPrintable(output(app));
    EXPECT_FALSE(output(app).contains(QStringLiteral("LeakSanitizer"))) << "what the start-up made is released";
    // The service name comes from the fake tool's own listing, so the application must have asked
    // for the services before it could switch this one off.
    const auto calls = tools.callsOf(QStringLiteral("networksetup"));
    EXPECT_TRUE(calls.contains(QStringList{QStringLiteral("-setwebproxystate"), QStringLiteral("Wi-Fi"), QStringLiteral("off")}))
        << "the system proxy is switched off on the way out";
}

TEST_F(MarigoldProcessTest, CloseButtonHidesToTheTrayWithMinimizeOnExitAndExitsWithoutIt)
{
    config.appSettingProps.minimizeOnExit = true;
    storeConfig();
    QProcess &keeps = launch();
    ASSERT_TRUE(waitForStartup(keeps)) << qPrintable(output(keeps));
    ASSERT_TRUE(waitUntil([&] { return shown(); }, 60s));
    ASSERT_TRUE(xvfb->requestClose(QStringLiteral("MARIGOLD")));
    EXPECT_TRUE(waitUntil([&] { return !shown(); }));
    EXPECT_EQ(keeps.state(), QProcess::Running) << "hidden, still running";
    // The instance is still running although hidden, and it would take over the next launch, so it
    // is ended first.
    keeps.kill();
    keeps.waitForFinished(5000);

    // The same click on the same button now has to end the process. Only the stored setting
    // differs between the two halves.
    config.appSettingProps.minimizeOnExit = false;
    storeConfig();
    QProcess &exits = launch();
    ASSERT_TRUE(waitForStartup(exits)) << qPrintable(output(exits));
    ASSERT_TRUE(waitUntil([&] { return shown(); }, 60s));
    ASSERT_TRUE(xvfb->requestClose(QStringLiteral("MARIGOLD")));
    ASSERT_TRUE(exits.waitForFinished(10000));
    EXPECT_EQ(exits.exitCode(), 0);
    EXPECT_TRUE(output(exits).contains(QStringLiteral("[APP] exit")));
}

TEST_F(MarigoldProcessTest, ShortMessagesReachTheMessageQueue)
{
    // Starting with the proxy on but nobody signed in: the start-up says so in a short message.
    config.appSettingProps.autoRun = true;
    storeConfig();
    // The home folder is new, so no account is stored in it and the automatic start has to stop at
    // the sign-in.
    QProcess &app = launch();
    EXPECT_TRUE(waitForOutput(app, QStringLiteral("[APP] message: Please sign in to your MARIGOLD account first")))
        << qPrintable(output(app));
    EXPECT_FALSE(output(app).contains(QStringLiteral("notice:"))) << "not only logged";
}

TEST_F(MarigoldProcessTest, AFailedStartShowsItsScreenStaysTheOneInstanceAndEndsOnEveryQuit)
{
    // Replaces the whole file, so nothing of the valid content that storeConfig wrote is left
    // behind the damaged bytes.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    struct Case {
        const char *name;
        std::function<void()> breakIt;
        int quit; // a signal, or 0 for the close button
    };
    // Each way of breaking the start is paired with a different way of quitting: SIGTERM, SIGINT
    // and the close button. In the second row the file itself is valid JSON, but the settings
    // inside hold the number 5 where an object belongs.
    const Case cases[] = {
        {"garbage database", [&] { write(appPath().databasePath(), QByteArray(4096, 'x')); }, SIGTERM},
        {"settings of the wrong shape",
         [&] { write(appPath().sharedPreferencesPath(), R"({"version":1,"config":"{\"appSettingProps\":5}"})"); },
         SIGINT},
        // The database cannot be opened where a folder stands in its place.
        {"folder for a database", [] { ASSERT_TRUE(QDir().mkpath(appPath().databasePath())); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters. The folder is emptied to clear away the damage of the row before,
        // then valid settings are stored, and only then is one thing broken; storing the settings
        // last would repair the second row.
        QDir(appPath().homeDirPath()).removeRecursively();
        storeConfig();
        c.breakIt();
        QProcess &app = launch();
        // Waits for the report of the failure, so the row cannot pass on a start that went through
        // in spite of the damage.
        ASSERT_TRUE(waitForOutput(app, QStringLiteral("init failed:"))) << qPrintable(output(app));
        ASSERT_TRUE(waitUntil([&] { return shown(); })) << "the error screen is shown at once";

        // Would start up itself if the failed instance had let go of the lock. Ending with 0 shows
        // that it found the lock held and handed over.
        QProcess &second = launch();
        ASSERT_TRUE(second.waitForFinished(60000));
        EXPECT_EQ(second.exitCode(), 0) << "the failed one still holds the lock";
        EXPECT_EQ(app.state(), QProcess::Running) << "there is no way on from it but out";
        // Also clears the way for the next row, which needs the lock to be free.
        expectQuitWithZero(app, c.quit);
    }
}

TEST_F(MarigoldProcessTest, AQuitWhileTheStartUpWaitsEndsItAndLeavesNothingBehind)
{
    // A bus of the test's own, so that the real desktop portal of the session is not involved.
    test::PrivateBus bus;
    ASSERT_TRUE(bus.started());
    QDBusConnection connection(bus.connect(QStringLiteral("portal")));
    SilentPortal portal;
    // The object is registered before the service name, so anyone who finds the name also finds
    // the object behind it.
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    storeConfig();

    QProcess &app = launch({}, bus.address(), true);
    // Once a call has arrived, the application is waiting for a reply that never comes. The quit
    // is sent at that point, in the middle of the start-up and not before or after it.
    ASSERT_TRUE(waitUntil([&] { return portal.calls > 0; })) << qPrintable(output(app));
    // The 3 s limit applies here as well, so the exit must abandon the open call and not sit out
    // its timeout.
    expectQuitWithZero(app, SIGTERM);
    EXPECT_FALSE(output(app).contains(QStringLiteral("LeakSanitizer"))) << qPrintable(output(app));
    EXPECT_FALSE(output(app).contains(QStringLiteral("init failed"))) << "a quit is no failure";
    // The portal object is declared after the connection and so destroyed before it. Taking it off
    // the connection first keeps the connection from calling an object that is gone.
    connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
}

// Every running program whose file lies under the folder: an installed
// program is not a child of the test once a launcher has started it.
QList<std::pair<qint64, QString>> programsUnder(const QString &folder)
{
    // Goes by the file each process runs. A link that cannot be read gives an empty path, which
    // does not match, and the slash after the folder keeps a sibling whose name merely begins the
    // same from being taken for it.
    QList<std::pair<qint64, QString>> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + entry + QStringLiteral("/exe"));
        if (number && exe.startsWith(folder + QLatin1Char('/')))
            found.append({pid, QFileInfo(exe).fileName()});
    }
    return found;
}

TEST_F(MarigoldProcessTest, InstalledIntoAPrefixItStartsFromItsDesktopEntryAsTheSchemeHandler)
{
    // The prefix below is resolved to its canonical form because the links under /proc name the
    // real path. With a symbolic link left in it, programsUnder would find nothing.
    QTemporaryDir dir;
    // A space in the path, as in many a user's folder name.
    const QString prefix = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/my apps");
    // Runs the real install step of the build into the prefix, so the test covers the files a user
    // would get and not those in the build folder.
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(MARIGOLD_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(MARIGOLD_BIN_DIR "/.."), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    QFile entryFile(prefix + QStringLiteral("/share/applications/MARIGOLD.desktop"));
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(entryFile.readAll());
    // The line breaks on both sides make this match the whole line and not a longer icon name or
    // path.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=marigold\n"))) << entry.toStdString();
    EXPECT_TRUE(QFile::exists(prefix + QStringLiteral("/share/icons/hicolor/36x36/apps/marigold.png")));

    // The desktop's own launcher finds the entry for the scheme and runs it.
    storeConfig();
    // The data folders are narrowed to the installed prefix and a folder in the test's home, so
    // the launcher can choose only the entry just installed and not a handler of the user's.
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_DATA_DIRS"), prefix + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    // The output goes to a file because the launched application inherits it from the launcher and
    // keeps writing after the launcher has exited.
    const QString log = home.path() + QStringLiteral("/launched.log");
    // Launched, MARIGOLD is no child of the test: it is stopped by its id.
    struct Stop {
        QString prefix;
        // Runs on every way out of the test, a failed assertion included. It is declared after the
        // temporary folder and so runs before that folder is removed, while the programs can still
        // be found by their path.
        ~Stop()
        {
            for (const auto &[pid, name] : programsUnder(prefix))
                ::kill(pid_t(pid), SIGKILL);
        }
    } stop{prefix};
    QProcess gio;
    gio.setProcessEnvironment(env);
    gio.setStandardOutputFile(log, QIODevice::Append);
    gio.setStandardErrorFile(log, QIODevice::Append);
    gio.start(QStringLiteral("gio"), {QStringLiteral("open"), QStringLiteral("marigold://install-config?url=https%3A%2F%2Fexample.com%2Fsub")});
    // The launcher ends once it has handed the link over, so its exit code says nothing yet about
    // whether the application started.
    ASSERT_TRUE(gio.waitForFinished(30000));
    // Reads the whole log anew each time, so later checks see the lines added since. A log that
    // cannot be opened counts as empty.
    const auto launched = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_EQ(gio.exitCode(), 0) << launched().toStdString();
    // It found its core: the one installed beside it, not the build's.
    ASSERT_TRUE(waitUntil([&] {
        return launched().contains(QStringLiteral("[APP] init result:")) || launched().contains(QStringLiteral("init failed:"));
    }, 60s)) << launched().toStdString();
    // The wait above ends on a failure too, so that a broken start shows up at once and not after
    // 60 s. This line then demands the good outcome.
    ASSERT_TRUE(launched().contains(QStringLiteral("[APP] init result: true"))) << launched().toStdString();
    EXPECT_TRUE(waitUntil([&] { return launched().contains(QStringLiteral("[APP] onAppLink: marigold://install-config")); }))
        << launched().toStdString();
    // Exactly one application and one core may run from the prefix. A core started from the build
    // folder would be missing here. The names are sorted because the order of the process listing
    // is not part of what is tested.
    QStringList names;
    for (const auto &[pid, name] : programsUnder(prefix))
        names << name;
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("MARIGOLD"), QStringLiteral("TesseraCore")}));
}

} // namespace
} // namespace marigold
