// Start-up of MARIGOLD beside the floor program (a bare Qt window), both on
// an X server of their own:
// - cold start to the window's first map, MARIGOLD with App linked and the
//   start-up done up to showing the window (goal: at most 2× the floor);
// - resident memory 5 s after start (goal: at most the floor + 30 MB);
// - wake-ups (context switches of every thread) in 10 s while the window is
//   hidden and the core stopped (goal: 0).
// Both run in a desktop session of their own: the X server and a session bus.
// Usage: bench_startup [rounds]; run it on a release tree for real figures.
#include "models/config.h"
#include "storage/preferences.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/xvfb_server.h"

#include "common/app_path.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <thread>
#include <vector>

using namespace marigold;

namespace {

const QString kBin = QStringLiteral(MARIGOLD_BIN_DIR);

// One line of /proc/<pid>/status, in its own unit (kB, count).
long statusValue(const QString &statusFile, const char *key)
{
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

long residentKb(qint64 pid)
{
    return statusValue(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS");
}

// Context switches so far, by thread.
std::map<QString, long> contextSwitches(qint64 pid)
{
    std::map<QString, long> byThread;
    QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        const QString task = tasks.next();
        const QString status = task + QStringLiteral("/status");
        byThread[task] = statusValue(status, "voluntary_ctxt_switches") + statusValue(status, "nonvoluntary_ctxt_switches");
    }
    return byThread;
}

// Switches between the two readings; a thread that ended in between is not counted.
long wakeupsBetween(const std::map<QString, long> &before, const std::map<QString, long> &after)
{
    long total = 0;
    for (const auto &[thread, count] : after) {
        const auto was = before.find(thread);
        total += std::max(0L, count - (was == before.end() ? 0L : was->second));
    }
    return total;
}

struct Launch {
    QString program;
    QProcessEnvironment env;
    QString title;
};

// Milliseconds from the start of the process to the map of its window; -1 on none in 60 s.
double timeToMap(const QString &display, QProcess &process, const Launch &launch)
{
    Display *x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!x)
        return -1;
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
    process.setProcessEnvironment(launch.env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(launch.program, {});
    double elapsed = -1;
    const int fd = ConnectionNumber(x);
    while (clock.elapsed() < 60000) {
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type != MapNotify)
                continue;
            char *name = nullptr;
            if (XFetchName(x, event.xmap.window, &name) && name) {
                const bool ours = launch.title == QString::fromUtf8(name);
                XFree(name);
                if (ours) {
                    elapsed = double(clock.nsecsElapsed()) / 1e6;
                    XCloseDisplay(x);
                    return elapsed;
                }
            }
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait{0, 100000};
        ::select(fd + 1, &set, nullptr, nullptr, &wait);
    }
    XCloseDisplay(x);
    return elapsed;
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void seedHome(bool silent)
{
    Config config;
    config.appSettingProps.disclaimerAccepted = true;
    config.appSettingProps.silentLaunch = silent;
    Preferences store(appPath().sharedPreferencesPath(), std::make_shared<test::FakeCredentialStore>(),
                      appPath().homeDirPath() + QStringLiteral("/.webdav_password"));
    (void)test::runTask(store.saveConfig(config));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The home folder as MARIGOLD finds it.
    QCoreApplication::setApplicationName(QStringLiteral("MARIGOLD"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    test::XvfbServer xvfb;
    if (!xvfb.started()) {
        std::fprintf(stderr, "bench_startup: Xvfb did not start\n");
        return 1;
    }
    test::TempHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), xvfb.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // A session bus of the bench's own, with the system's session services, as
    // a desktop session has one. Without it each launch would first start a
    // bus for itself (D-Bus autolaunch), a cost no user's start-up pays.
    QProcess bus;
    bus.setProcessEnvironment(env);
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    while (bus.waitForStarted(10000) && !bus.canReadLine() && bus.waitForReadyRead(10000)) {
    }
    const QString busAddress = QString::fromUtf8(bus.readLine()).trimmed();
    if (busAddress.isEmpty()) {
        std::fprintf(stderr, "bench_startup: dbus-daemon did not start\n");
        return 1;
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    const QString endpoints = home.path() + QStringLiteral("/endpoints.json");
    QFile file(endpoints);
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"accountCandidates":["https://127.0.0.1:9"],"doh":"https://127.0.0.1:9/dns-query",)"
                   R"("ipSources":["https://127.0.0.1:9","https://127.0.0.1:9","https://127.0.0.1:9",)"
                   R"("https://127.0.0.1:9","https://127.0.0.1:9","https://127.0.0.1:9","https://127.0.0.1:9"],)"
                   R"("updateManifest":"https://127.0.0.1:9/m.json","website":"https://127.0.0.1:9"})");
    file.close();
    env.insert(QStringLiteral("MARIGOLD_ENDPOINTS"), endpoints);

    const Launch floor{kBin + QStringLiteral("/bench_floor_window"), env, QStringLiteral("floor")};
    const Launch marigold{kBin + QStringLiteral("/MARIGOLD"), env, QStringLiteral("MARIGOLD")};

    std::vector<double> floorTimes, ourTimes;
    long floorMemory = 0, ourMemory = 0;
    seedHome(false);
    for (int round = 0; round < rounds; ++round) {
        for (const Launch *launch : {&floor, &marigold}) {
            QProcess process;
            const double ms = timeToMap(xvfb.display(), process, *launch);
            (launch == &floor ? floorTimes : ourTimes).push_back(ms);
            if (round == 0) {
                std::this_thread::sleep_for(std::chrono::seconds(5) - std::chrono::milliseconds(qint64(ms)));
                (launch == &floor ? floorMemory : ourMemory) = residentKb(process.processId());
            }
            stop(process);
        }
    }

    seedHome(true);
    QProcess hidden;
    hidden.setProcessEnvironment(env);
    hidden.setStandardOutputFile(QProcess::nullDevice());
    hidden.start(marigold.program, {});
    hidden.waitForStarted();
    // Let the start-up settle: the window stays hidden, the proxy is never started.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const auto before = contextSwitches(hidden.processId());
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long wakeups = wakeupsBetween(before, contextSwitches(hidden.processId()));
    stop(hidden);

    stop(bus);

    const double floorMs = median(floorTimes), ourMs = median(ourTimes);
    std::printf("cold start to first map: MARIGOLD %.1f ms, floor %.1f ms (medians of %d)\n", ourMs, floorMs, rounds);
    std::printf("start-up ratio: %.2f (goal: at most 2)\n", floorMs > 0 ? ourMs / floorMs : 0.0);
    std::printf("memory after 5 s: MARIGOLD %.1f MB, floor %.1f MB, difference %.1f MB (goal: at most 30 MB)\n",
                ourMemory / 1024.0, floorMemory / 1024.0, (ourMemory - floorMemory) / 1024.0);
    std::printf("memory ratio: %.2f\n", floorMemory > 0 ? double(ourMemory) / double(floorMemory) : 0.0);
    std::printf("wake-ups in 10 s, hidden, core stopped: %ld (goal: 0)\n", wakeups);
    return 0;
}
