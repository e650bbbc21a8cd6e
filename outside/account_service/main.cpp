/*
 * Checks the command line, brings up the service and its helpers in a fixed order, and then runs
 * the Qt event loop until SIGTERM or SIGINT. Certificates and users are made before the service
 * that uses them, and the demo and the endpoints file after it, since both need the ports it got.
 * The JSON line on standard output comes last, as the sign that everything before it is ready. The
 * exit code is 2 for errors found before set-up and 1 for an exception during set-up or serving.
 */
#include "account_service.h"
#include "demo.h"
#include "faults.h"
#include "private_files.h"
#include "test_ca.h"
#include "user_store.h"

#include <nlohmann/json.hpp>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace marigold::accountservice;
using Json = nlohmann::ordered_json;

namespace {

// Carries a signal into the event loop: the handler writes to [1], and a notifier in main watches
// [0].
int gSignalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // A signal handler may call only async-signal-safe functions. write is one of them; Qt's quit
    // is not.
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

int usageError(const QString &message)
{
    std::fprintf(stderr, "account_service: %s\n", qPrintable(message));
    return 2;
}

// The client's endpoints file, pointing everything at us.
Json endpoints(const AccountService &service, const QString &caPath)
{
    using L = AccountService::Listener;
    const std::string https = service.origin(L::main).toStdString();
    const std::string plain = service.origin(L::plain).toStdString();
    // The port is the one really in use, which differs from the option when that was 0.
    const std::string port = std::to_string(service.port(L::main));
    return Json{
        {"accountCandidates",
         {https, std::string("https://") + kDohOnlyHost + ":" + port,
          "https://" + service.addressHost().toStdString() + ":" + port}},
        {"doh", "https://" + service.addressHost().toStdString() + ":" + port + "/dns-query"},
        {"ipSources",
         {https + "/ipcheck/1/", https + "/ipcheck/2/", https + "/ipcheck/3/json", https + "/ipcheck/4/json",
          plain + "/ipcheck/5/json", https + "/ipcheck/6/geoip", https + "/ipcheck/7/json"}},
        {"updateManifest", https + "/manifest.json"},
        {"website", https + "/"},
        {"caCertificate", caPath.toStdString()},
    };
}

} // namespace

// account_service [--demo] [--state-dir DIR] [--listen ADDRESS] [--port N]
// Prints one JSON line on standard output once it serves; logs go to standard error.
int main(int argc, char **argv)
{
    // A client that hangs up mid-reply must cost only that reply: TLS writes to a closed socket raise SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The account service, DNS over HTTPS, subscriptions, update manifest "
                                                    "and IP-check sources of MARIGOLD, on loopback, for development and tests."));
    parser.addHelpOption();
    const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Make a demo user and subscription."));
    const QCommandLineOption stateOption(QStringLiteral("state-dir"), QStringLiteral("Keep users and certificates in DIR."),
                                         QStringLiteral("DIR"));
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Loopback address to listen on (127.0.0.1)."),
                                          QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("HTTPS port; 0 picks a free one (0)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({demoOption, stateOption, listenOption, portOption});
    // parse, unlike process, neither exits nor handles --help by itself, so both the error code
    // and the help text are dealt with here.
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().front()));

    QHostAddress listen;
    const QString listenText = parser.value(listenOption);
    if (!listen.setAddress(listenText))
        return usageError(QStringLiteral("--listen: \"%1\" is not an IP address").arg(listenText));
    if (!listen.isLoopback())
        return usageError(QStringLiteral("--listen: %1 is not a loopback address; the service listens on loopback only").arg(listenText));
    // toUInt reports failure for text such as "abc" or "-1", and the upper bound keeps the later
    // cast to quint16 from cutting the number.
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535)
        return usageError(QStringLiteral("--port: \"%1\" is not a port number").arg(parser.value(portOption)));

    // Declared out here so that the temporary folder lasts as long as main. It is removed on
    // return, after the objects in the try block are gone.
    std::optional<QTemporaryDir> scratch;
    QString stateDir;
    if (parser.isSet(stateOption)) {
        stateDir = QDir(parser.value(stateOption)).absolutePath();
    } else {
        scratch.emplace();
        stateDir = scratch->path();
    }

    // The pipe must exist before the handlers are installed, as they write to it.
    if (::pipe(gSignalPipe) != 0)
        return usageError(QStringLiteral("cannot make a pipe"));
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A signal that arrives during set-up leaves its byte in the pipe, so the notifier fires as
    // soon as exec starts and the program still stops.
    QSocketNotifier signalNotifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    try {
        // A broken fault file ends the program here, before any folder or certificate is made.
        checkFaults();
        if (!QDir().mkpath(stateDir))
            throw std::runtime_error("cannot make the state folder " + stateDir.toStdString());
        const QString tlsDir = QDir(stateDir).filePath(QStringLiteral("tls"));
        makePrivateDir(tlsDir);
        // These three are destroyed in reverse order, so the service goes before the certificates
        // and users it was given.
        const TestCa ca(tlsDir, listen);
        UserStore users(QDir(stateDir).filePath(QStringLiteral("users.json")));
        AccountService service(listen, ca, users);
        service.start(quint16(port));

        std::unique_ptr<DemoWorld> demo;
        if (parser.isSet(demoOption)) {
            demo = std::make_unique<DemoWorld>(listen, users);
            // This URL needs the plain listener's port, which is why the demo starts after the
            // service.
            demo->start(QStringLiteral("http://%1:%2/generate_204").arg(service.addressHost()).arg(service.port(AccountService::Listener::plain)));
        }
        const QString endpointsPath = QDir(stateDir).filePath(QStringLiteral("endpoints.json"));
        const Json client = endpoints(service, ca.caPath());
        // Written before the ready line, so whoever waits for that line finds the file in place.
        writePrivateFile(endpointsPath, QByteArray::fromStdString(client.dump(2) + "\n"));

        Json ready{
            {"url", service.origin(AccountService::Listener::main).toStdString()},
            {"doh", client["doh"]},
            {"subscription", service.subscriptionBase().toStdString()},
            {"ca", ca.caPath().toStdString()},
        };
        // The sign-in fields appear only with --demo.
        if (demo) {
            ready["email"] = DemoWorld::kEmail;
            ready["password"] = demo->password().toStdString();
        }
        std::fprintf(stderr, "account_service: serving %s; client endpoints in %s\n",
                     qPrintable(service.origin(AccountService::Listener::main)), qPrintable(endpointsPath));
        if (demo)
            std::fprintf(stderr, "account_service: demo sign-in: %s / %s\n", DemoWorld::kEmail, qPrintable(demo->password()));
        // dump() without an indent keeps the object on one line, so a reader can take it with a
        // single line read.
        std::fprintf(stdout, "%s\n", ready.dump().c_str());
        // Standard output to a pipe is block-buffered; without the flush the waiting parent might
        // not see the line until exit.
        std::fflush(stdout);

        const int code = app.exec();
        service.stop();
        std::fprintf(stderr, "account_service: stopped\n");
        return code;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "account_service: %s\n", e.what());
        return 1;
    }
}
