/*
 * Builds a working application backend for tests: a temporary home, a database, a core service
 * with its controller, and a state container. The constructor starts the service and hands the
 * container to prepare(), which can give further containers the same start. Tests then write or
 * select profiles, call connectCore() and drive the actions, which work on the shared container.
 * Log lines are collected along the way, so a test can count the setups that ran. Teardown stops
 * the service before the database closes.
 */
#include "support/setup_harness.h"

#include "actions/core_action.h"
#include "actions/setup_action.h"
#include "common/app_path.h"
#include "common/common_print.h"
#include "l10n/app_localizations.h"
#include "l10n/locale.h"
#include "providers/account_providers.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace marigold::test {

namespace {
const QString kCore = QStringLiteral(MARIGOLD_BIN_DIR "/TesseraCore");
constexpr auto kFaultsVariable = "TESSERA_CORE_FAULTS";

// Used for the database row and for the container's list alike, so both describe a profile of the
// same id and label.
Profile storedProfile(qint64 id)
{
    Profile profile;
    profile.id = id;
    profile.label = QStringLiteral("MARIGOLD");
    return profile;
}
} // namespace

QCoro::Task<bool> RecordingGuards::_guarded(std::function<QCoro::Task<void>()> body, SafeRunOptions options)
{
    // The count rises only once the awaited run has ended, whether it succeeded or not, so a test
    // can wait on it without racing the body.
    const bool succeeded = co_await Guards::_guarded(std::move(body), std::move(options));
    ++finishedRuns;
    co_return succeeded;
}

quint16 freeTcpPort()
{
    // Port 0 lets the system choose. The server closes on return, which frees the port for the
    // caller but does not reserve it; 0 comes back when listening fails.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool acceptsConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

// `home` is declared before `db`, so the XDG variables already point into the temporary folder
// when the path function is called.
SetupHarness::SetupHarness(Options options) : db([] { return appPath().databasePath(); })
{
    AppLocalizations::load(*localeForString(QStringLiteral("en")));
    commonPrint().attach([this](LogLevel, const QString &line, const QDateTime &) { logLines << line; });
    runTask(lib.init());
    // Must come before the service is created, because the variable has to be in the environment
    // when the core starts.
    setFaults(options.faults);
    static int counter = 0;
    CoreService::Options serviceOptions;
    // The process id keeps parallel test binaries apart and the counter keeps harnesses within one
    // process apart: the second harness of process 4242 gets /tmp/marigold-setup-test-4242-2.sock.
    serviceOptions.socketPath =
        QStringLiteral("/tmp/marigold-setup-test-%1-%2.sock").arg(QCoreApplication::applicationPid()).arg(++counter);
    serviceOptions.corePath = kCore;
    serviceOptions.lib = &lib;
    serviceOptions.events = &events;
    if (options.coreOnTestClock)
        serviceOptions.scheduler = &clock;
    service = std::make_unique<CoreService>(serviceOptions);
    EXPECT_TRUE(waitUntil([&] { return service->transport().readyCompleter().isCompleted(); }));
    controller = std::make_unique<CoreController>(*service);
    useController = std::make_unique<ServiceOverride<CoreController>>(*controller);

    // These two members and `port` are read by prepare(), so they have to be set before the call
    // below.
    _testClock = options.testClock;
    _signedIn = options.signedIn;
    port = freeTcpPort();
    if (options.signedIn) {
        writeProfile(kProfileId, profileText());
        // The row goes into the database as well as the container, so code that reads either one
        // finds the managed profile.
        runTask(db.restore({storedProfile(kProfileId)}, {}, {}, {}, {}));
    }
    prepare(container);
}

void SetupHarness::prepare(StateContainer &target)
{
    // The wall time is computed at each call from the fake clock: with a count of 1500 it reads
    // 1'700'000'001'500. Tests thus move timers and time together.
    if (_testClock)
        target.setTime(clock, [this] { return kStartMs + clock.now().count(); });
    target.update(patchVozidConfigProvider, [this](PatchVozidConfig p) {
        p.mixedPort = port;
        p.tun.enable = false;
        return p;
    });
    target.set(versionProvider, 12);
    target.set(coreStatusProvider, CoreStatus::disconnected);
    if (!_signedIn)
        return;
    // Without a signed-in account the target keeps its own defaults for profiles and account; with
    // one, the profile is in place before the login state says so.
    _selectProfile(target, kProfileId);
    _signIn(target, true);
}

SetupHarness::~SetupHarness()
{
    // The service goes first, while the library, the event manager and the database it may still
    // reach are alive.
    runTask(service->destroy());
    // Whatever the shutdown answered runs to its end before the state goes.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    _keep.clear();
    runTask(db.close());
    // The attached printer captures `this` and appends to logLines, so it must be gone before the
    // members are destroyed.
    commonPrint().detach();
    // The environment outlives the harness; a leftover variable would point the next harness's
    // core at a file in a removed folder.
    qunsetenv(kFaultsVariable);
}

void SetupHarness::setFaults(const QByteArray &faults)
{
    if (faults.isEmpty()) {
        qunsetenv(kFaultsVariable);
        return;
    }
    // The file lives in the temporary home and is closed before the variable names it, so a
    // starting core finds the whole text. A failed open ends the function with the variable
    // unchanged.
    const QString file = home.path() + QStringLiteral("/faults.json");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(faults);
    out.close();
    qputenv(kFaultsVariable, file.toUtf8());
}

void SetupHarness::connectCore()
{
    // An empty string from preload() counts as success. Each ASSERT returns from this function at
    // once, so after a failure the status stays as it was.
    ASSERT_EQ(runTask(controller->preload()), QString());
    ASSERT_TRUE(runTask(controller->init(12)));
    container.set(coreStatusProvider, CoreStatus::connected);
}

QByteArray SetupHarness::profileText(const QString &marker)
{
    // Both %1 places take the marker, because the group has to name an existing proxy: "second"
    // gives a proxy `second` and the choices [second, DIRECT].
    return QStringLiteral("proxies:\n"
                          "  - {name: %1, type: http, server: 127.0.0.1, port: 9}\n"
                          "proxy-groups:\n"
                          "  - {name: Proxy, type: select, proxies: [%1, DIRECT]}\n"
                          "rules:\n"
                          "  - MATCH,Proxy\n")
        .arg(marker)
        .toUtf8();
}

void SetupHarness::writeProfile(qint64 id, const QByteArray &text)
{
    // Writes only the file; the database and the container learn of the profile through
    // useProfile().
    const QString path = appPath().getProfilePath(id);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

void SetupHarness::useProfile(qint64 id)
{
    runTask(db.restore({storedProfile(id)}, {}, {}, {}, {}));
    _selectProfile(container, id);
}

void SetupHarness::_selectProfile(StateContainer &target, qint64 id)
{
    QList<Profile> profiles = target.read(profilesProvider);
    // Appends only when the id is missing, so selecting a profile twice leaves no duplicate in the
    // list.
    if (std::none_of(profiles.begin(), profiles.end(), [id](const Profile &p) { return p.id == id; }))
        profiles.append(storedProfile(id));
    target.set(profilesProvider, profiles);
    target.update(mariAccountSettingProvider, [id](MariAccountProps props) {
        props.managedProfileId = id;
        return props;
    });
    // Set last, so that a watcher of the current id already finds the profile in the list and in
    // the account settings.
    target.set(currentProfileIdProvider, std::optional<qint64>(id));
}

void SetupHarness::signIn(bool signedIn)
{
    _signIn(container, signedIn);
}

void SetupHarness::_signIn(StateContainer &target, bool signedIn)
{
    // Starts from a fresh state, so the other account fields fall back to their defaults on each
    // call.
    MariAccountState state;
    state.initialized = true;
    state.isLoggedIn = signedIn;
    target.set(mariAccountStateProvider, state);
}

QByteArray SetupHarness::configFile() const
{
    QFile file(appPath().configFilePath());
    // A missing file and an empty one both give an empty result; configFileExists() tells them
    // apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool SetupHarness::configFileExists() const
{
    return QFile::exists(appPath().configFilePath());
}

int SetupHarness::setupLines(qint64 id) const
{
    // Counts whole lines equal to this text, so id 700 does not match a line that ends in 7001.
    return int(logLines.count(QStringLiteral("[APP] setup ===> %1").arg(id)));
}

SetupAction &SetupHarness::setup()
{
    return setupAction(container);
}

CoreAction &SetupHarness::coreAction()
{
    // The qualified name is needed: inside the class, plain `coreAction` would find this method,
    // not the free function.
    return marigold::coreAction(container);
}

} // namespace marigold::test
