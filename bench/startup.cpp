// Start-up of MARIGOLD beside the floor program (a bare Qt window), both on
// an X server of their own:
// - cold start to the window's first map, MARIGOLD with App linked and the
//   start-up done up to showing the window (goal: at most 2× the floor);
// - resident memory 5 s after start (goal: at most the floor + 30 MB);
// - wake-ups (context switches of every thread) in 10 s while the window is
//   hidden and the core stopped (goal: 0);
// - signed in to the account service stand-in with a subscription of 5,000
//   nodes, the proxy starting by itself: a restart's groups in state after
//   the window's first map (goal: at most 1.5 s), the final configurations
//   built per start (goal: 1), resident memory, and the wake-ups with the
//   proxy started, shown and hidden (goal hidden: at most 1 per second).
// Both run in a desktop session of their own: the X server and a session bus.
// Usage: bench_startup [rounds]; run it on a release tree for real figures.
#include "account/mari_account_token_store.h"
#include "models/config.h"
#include "storage/preferences.h"
#include "support/account_service_process.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/xvfb_server.h"

#include "common/app_path.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QUrlQuery>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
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
    // Where its standard error goes (else to ours).
    QString errorFile;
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
    if (launch.errorFile.isEmpty())
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        process.setStandardErrorFile(launch.errorFile);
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

Preferences &preferencesFile()
{
    static Preferences store(appPath().sharedPreferencesPath(), std::make_shared<test::FakeCredentialStore>(),
                             appPath().homeDirPath() + QStringLiteral("/.webdav_password"));
    return store;
}

void seedHome(bool silent)
{
    Config config;
    config.appSettingProps.disclaimerAccepted = true;
    config.appSettingProps.silentLaunch = silent;
    (void)test::runTask(preferencesFile().saveConfig(config));
}

// The stored settings as MARIGOLD left them, changed.
void changeStored(const std::function<void(Config &)> &change)
{
    const std::optional<Json> stored = test::runTask(preferencesFile().getConfigMap());
    Config config = stored ? fromJson<Config>(*stored) : Config{};
    change(config);
    (void)test::runTask(preferencesFile().saveConfig(config));
}

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A subscription of `count` HTTP nodes (none of which answers) in one group.
QByteArray bigSubscription(int count)
{
    QByteArray yaml = "proxies:\n";
    QByteArray names;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "node-" + QByteArray::number(i);
        yaml += "  - {name: " + name + ", type: http, server: 127.0.0.1, port: 9}\n";
        names += name + ", ";
    }
    yaml += "proxy-groups:\n  - {name: Proxy, type: select, proxies: [" + names + "DIRECT]}\n";
    yaml += "rules:\n  - MATCH,Proxy\n";
    return yaml;
}

// The demo account's token, asked of the service as the client's sign-in does.
QString signInToken(const test::AccountServiceProcess &service)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(service.url() + QStringLiteral("/mariapi/v1/passport/auth/login")));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(service.ca());
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("email"), service.value("email"));
    form.addQueryItem(QStringLiteral("password"), service.value("password"));
    QNetworkReply *reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const Json body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    if (!body.is_object() || !body.contains("data") || !body["data"].contains("auth_data"))
        return {};
    return QString::fromStdString(body["data"]["auth_data"].get<std::string>());
}

// Lines of a standard-error file with Qt's process time in front ("12.345 line").
struct LogLine {
    double seconds;
    QString text;
};

std::vector<LogLine> readLog(const QString &path)
{
    std::vector<LogLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray raw = line.trimmed(); // the time is padded on the left
        const qsizetype space = raw.indexOf(' ');
        bool ok = false;
        const double seconds = raw.left(space).toDouble(&ok);
        if (space > 0 && ok)
            lines.push_back({seconds, QString::fromUtf8(raw.mid(space + 1))});
    }
    return lines;
}

// Seconds from the start to the first state with groups; -1 while none.
double groupsAt(const std::vector<LogLine> &lines)
{
    for (const LogLine &line : lines) {
        const qsizetype at = line.text.indexOf(QStringLiteral("[APP] groups: "));
        if (at >= 0 && line.text.mid(at + 14).toInt() > 0)
            return line.seconds;
    }
    return -1;
}

// Final configurations built: setups begun less those that found nothing changed.
int buildsIn(const std::vector<LogLine> &lines)
{
    int builds = 0;
    for (const LogLine &line : lines) {
        if (line.text.contains(QStringLiteral("[APP] setup ===> ")))
            ++builds;
        else if (line.text.contains(QStringLiteral("[APP] setup unchanged ===> ")))
            --builds;
    }
    return builds;
}

bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

long wakeupsOver(const QProcess &process, std::chrono::seconds span)
{
    const auto before = contextSwitches(process.processId());
    std::this_thread::sleep_for(span);
    return wakeupsBetween(before, contextSwitches(process.processId()));
}

struct SignedInFigures {
    double groupsAfterMapMs = -1;
    int builds = -1;
    long memoryKb = 0;
    long wakeupsShown = -1;
    long wakeupsHidden = -1;
};

// Signed in with a 5,000-node subscription: a first start downloads it, then
// restarts are measured.
SignedInFigures measureSignedIn(const QString &display, QProcessEnvironment env, const QString &program, int rounds)
{
    SignedInFigures figures;
    test::AccountServiceProcess service;
    if (!service.start()) {
        std::fprintf(stderr, "bench_startup: account_service did not start\n");
        return figures;
    }
    // The service reads the subscription at every download.
    QFile subscription(QDir(service.stateDir()).filePath(QStringLiteral("profiles/demo.yaml")));
    if (!subscription.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return figures;
    subscription.write(bigSubscription(5000));
    subscription.close();
    const QString token = signInToken(service);
    if (token.isEmpty()) {
        std::fprintf(stderr, "bench_startup: the sign-in failed\n");
        return figures;
    }
    // Where MARIGOLD keeps the token on a machine without a keyring, as the bench's session is.
    QFile tokenFile(QDir(appPath().homeDirPath()).filePath(QString::fromLatin1(MariAccountTokenStore::kFallbackFileName)));
    if (!tokenFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return figures;
    tokenFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    tokenFile.write(token.toUtf8());
    tokenFile.close();
    env.insert(QStringLiteral("MARIGOLD_ENDPOINTS"), service.endpointsFile());
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time process} %{message}"));
    const quint16 port = freePort();
    changeStored([port](Config &c) {
        c.appSettingProps.disclaimerAccepted = true;
        c.appSettingProps.silentLaunch = false;
        c.patchVozidConfig.mixedPort = port;
    });

    QTemporaryDir logs;
    const auto run = [&](const QString &name, bool hidden, const std::function<void(QProcess &, const QString &)> &during) {
        const QString log = logs.filePath(name);
        Launch launch{program, env, QStringLiteral("MARIGOLD"), log};
        QProcess process;
        double mapMs = -1;
        if (hidden) {
            process.setProcessEnvironment(env);
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(log);
            process.start(program, {});
            process.waitForStarted();
        } else {
            mapMs = timeToMap(display, process, launch);
        }
        if (!waitFor([&] { return groupsAt(readLog(log)) >= 0; }, std::chrono::seconds(60))) {
            // Says why, for whoever runs the bench.
            QFile file(log);
            if (file.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "bench_startup: no groups in %s:\n%s\n", qPrintable(name), file.readAll().right(3000).constData());
        }
        during(process, log);
        stop(process);
        return mapMs;
    };

    // The first start signs in, downloads and stores the subscription.
    run(QStringLiteral("first.txt"), false, [](QProcess &, const QString &) {});
    changeStored([](Config &c) { c.appSettingProps.autoRun = true; });

    std::vector<double> afterMap;
    std::vector<double> builds;
    for (int round = 0; round < rounds; ++round) {
        const QString name = QStringLiteral("restart-%1.txt").arg(round);
        const double mapMs = run(name, false, [&](QProcess &process, const QString &) {
            if (round == 0) {
                // Settled: the start-up's downloads and checks are over.
                std::this_thread::sleep_for(std::chrono::seconds(5));
                figures.memoryKb = residentKb(process.processId());
                figures.wakeupsShown = wakeupsOver(process, std::chrono::seconds(10));
            } else {
                std::this_thread::sleep_for(std::chrono::seconds(3));
            }
        });
        const std::vector<LogLine> lines = readLog(logs.filePath(name));
        const double groups = groupsAt(lines);
        if (mapMs >= 0 && groups >= 0)
            afterMap.push_back(groups * 1000 - mapMs);
        builds.push_back(buildsIn(lines));
    }
    figures.groupsAfterMapMs = afterMap.empty() ? -1 : median(afterMap);
    figures.builds = builds.empty() ? -1 : int(*std::max_element(builds.begin(), builds.end()));

    changeStored([](Config &c) {
        c.appSettingProps.silentLaunch = true;
        c.appSettingProps.autoRun = true;
    });
    run(QStringLiteral("hidden.txt"), true, [&](QProcess &process, const QString &) {
        // Past the pause of drawing, and the start-up's own work.
        std::this_thread::sleep_for(std::chrono::seconds(10));
        figures.wakeupsHidden = wakeupsOver(process, std::chrono::seconds(10));
    });
    service.terminate();
    return figures;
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

    const Launch floor{kBin + QStringLiteral("/bench_floor_window"), env, QStringLiteral("floor"), {}};
    const Launch marigold{kBin + QStringLiteral("/MARIGOLD"), env, QStringLiteral("MARIGOLD"), {}};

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

    const SignedInFigures signedIn = measureSignedIn(xvfb.display(), env, marigold.program, std::max(3, rounds));

    stop(bus);

    const double floorMs = median(floorTimes), ourMs = median(ourTimes);
    std::printf("cold start to first map: MARIGOLD %.1f ms, floor %.1f ms (medians of %d)\n", ourMs, floorMs, rounds);
    std::printf("start-up ratio: %.2f (goal: at most 2)\n", floorMs > 0 ? ourMs / floorMs : 0.0);
    std::printf("memory after 5 s: MARIGOLD %.1f MB, floor %.1f MB, difference %.1f MB (goal: at most 30 MB)\n",
                ourMemory / 1024.0, floorMemory / 1024.0, (ourMemory - floorMemory) / 1024.0);
    std::printf("memory ratio: %.2f\n", floorMemory > 0 ? double(ourMemory) / double(floorMemory) : 0.0);
    std::printf("wake-ups in 10 s, hidden, core stopped: %ld (goal: 0)\n", wakeups);
    std::printf("signed in, 5,000 nodes: groups in state %.0f ms after the first map (goal: at most 1500 ms)\n",
                signedIn.groupsAfterMapMs);
    std::printf("signed in, 5,000 nodes: final configurations built per restart: %d (goal: 1)\n", signedIn.builds);
    std::printf("signed in, 5,000 nodes: memory 5 s after the groups: %.1f MB\n", signedIn.memoryKb / 1024.0);
    std::printf("wake-ups in 10 s, proxy started, shown: %ld\n", signedIn.wakeupsShown);
    std::printf("wake-ups in 10 s, proxy started, hidden: %ld (goal: at most 10)\n", signedIn.wakeupsHidden);
    return 0;
}
