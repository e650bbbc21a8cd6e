/*
 * Runs CoreService against a separate core process on a local socket and checks what callers and
 * listeners get from replies, events, time-outs, crashes and shutdown. Two kinds of time are at
 * work: the service's time-outs run on a fake clock that the tests advance by hand, while
 * waitUntil waits in real time for processes and sockets. A call that must stay open while the
 * test goes on is started with launch, and its outcome is read later. Events travel through
 * CoreEventManager to a Recorder, and printed lines land in appLog. Fault switches reach the core
 * through an environment variable, so they have to be set before it starts.
 */
#include "core/core_service.h"

#include "common/common_print.h"
#include "core/tandem_lib.h"
#include "models/enums.h"
#include "support/fake_scheduler.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <thread>

using namespace marigold;
using namespace std::chrono_literals;
using marigold::test::runTask;
using marigold::test::waitUntil;

namespace {

const QString kCore = QStringLiteral(MARIGOLD_BIN_DIR "/TesseraCore");
constexpr auto kFaultsVariable = "TESSERA_CORE_FAULTS";

// A task's outcome, for calls that the test does not wait for at once.
template<typename T>
struct Outcome {
    // Stays empty when the task threw, so a test should check done, and where needed error, before
    // it dereferences this.
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// Turns both ways a task can end into plain data, and sets done last so that a finished outcome is
// complete. The task and the shared pointer are taken by value because the coroutine may be
// suspended long after its caller has returned.
template<typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// QCoro tasks start at once and run on when their task object is dropped, so ignoring what collect
// returns is fine. The call has therefore already run up to its first suspension when launch
// returns, and one that never suspends is done by then.
template<typename T>
std::shared_ptr<Outcome<T>> launch(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    collect(std::move(task), out);
    return out;
}

// Gives the message of a StateError, a fixed text for other exceptions and an empty string when
// the task did not throw.
template<typename T>
QString errorText(const Outcome<T> &outcome)
{
    try {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
    } catch (const StateError &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("another error");
    }
    return {};
}

// Keeps the events in order of arrival and never empties its lists. Tests that compare a whole
// list across several rounds have to clear it between them.
class Recorder : public CoreEventListener {
public:
    void onLog(const Log &log) override { logs.append(log); }
    void onDelay(const Delay &delay) override { delays.append(delay); }
    void onRequest(const TrackerInfo &connection) override { requests.append(connection); }
    void onLoaded(const QString &providerName) override { loaded.append(providerName); }
    void onCrash(const QString &message) override { crashes.append(message); }

    QList<Log> logs;
    QList<Delay> delays;
    QList<TrackerInfo> requests;
    QStringList loaded;
    QStringList crashes;
};

// Local HTTP targets: /fast answers at once, /slow after a while.
class TargetServer {
public:
    TargetServer()
    {
        _server.Get("/fast", [](const httplib::Request &, httplib::Response &res) { res.set_content("ok", "text/plain"); });
        _server.Get("/slow", [](const httplib::Request &, httplib::Response &res) {
            // The sleep is the lower bound for the delay that a test later measures against this
            // path.
            std::this_thread::sleep_for(400ms);
            res.set_content("ok", "text/plain");
        });
        // Binding happens before the thread starts, so url() already has the real port when the
        // constructor returns.
        port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~TargetServer()
    {
        // listen_after_bind returns only once the server is stopped, so joining first would block
        // for ever.
        _server.stop();
        _thread.join();
    }
    [[nodiscard]] QString url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

    int port = 0;

private:
    httplib::Server _server;
    std::thread _thread;
};

// Port 0 lets the system pick a free port. The probe closes on return, which releases the port for
// the core to listen on.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class CoreServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        runTask(lib.init());
        commonPrint().attach([this](LogLevel level, const QString &payload, const QDateTime &) {
            // Cuts off the six characters of the prefix, so tests can compare with the start of
            // the message itself.
            appLog.append({level, payload.mid(QStringLiteral("[APP] ").size())});
        });
        events.addListener(&recorder);
        // Child processes inherit the environment, so a value left from elsewhere would switch on
        // faults in this test's core.
        qunsetenv(kFaultsVariable);
    }

    // The service goes first, since it may still print while it stops, and the print callback
    // writes into this fixture's appLog.
    void TearDown() override
    {
        stopService();
        qunsetenv(kFaultsVariable);
        commonPrint().detach();
    }

    // Waits for destroy to finish before the object is deleted. Without a service it does nothing,
    // so tests may drop the service themselves and still go through TearDown.
    void stopService()
    {
        if (!service)
            return;
        runTask(service->destroy());
        service.reset();
        QFile::remove(socketPath);
    }

    // Replaces the current service, so a reference from an earlier call dangles afterwards. The
    // path is made of the process id and a counter: the second service of process 4321 gets
    // /tmp/marigold-core-test-4321-2.sock, which keeps parallel test runs apart. It returns only
    // after the transport's ready completer has completed; no core is started yet.
    CoreService &makeService(const QString &corePath = kCore)
    {
        stopService();
        static int counter = 0;
        socketPath = QStringLiteral("/tmp/marigold-core-test-%1-%2.sock").arg(QCoreApplication::applicationPid()).arg(++counter);
        QFile::remove(socketPath);
        CoreService::Options options;
        options.socketPath = socketPath;
        options.corePath = corePath;
        // These are plain pointers into the fixture, so the library, the clock and the event
        // manager have to outlive the service.
        options.lib = &lib;
        options.scheduler = &clock;
        options.events = &events;
        service = std::make_unique<CoreService>(options);
        EXPECT_TRUE(waitUntil([&] { return service->transport().readyCompleter().isCompleted(); }));
        return *service;
    }

    // A started and initialised stand-in core, with the given fault switches.
    CoreService &startCore(const QByteArray &faults = {})
    {
        // The variable must be settled before start(), because the core gets its environment when
        // it is launched. The empty case clears it, or a second call in one test would inherit the
        // faults of the first.
        if (faults.isEmpty()) {
            qunsetenv(kFaultsVariable);
        } else {
            const QString file = home.filePath(QStringLiteral("faults.json"));
            writeFile(file, faults);
            qputenv(kFaultsVariable, file.toUtf8());
        }
        CoreService &core = makeService();
        EXPECT_EQ(runTask(core.start()), QString());
        const InitParams params{home.path(), 12};
        EXPECT_TRUE(runTask(core.init(params)));
        // Lets the start-up requests' entries expire, so counts start at 0.
        clock.advance(CoreService::kDefaultReplyWait + 300ms);
        EXPECT_EQ(core.pendingCount(), 0u);
        return core;
    }

    // A service starting a core that ignores the termination signal and never
    // connects; its process id, or 0 when it did not come up.
    qint64 startStubbornCore()
    {
        const QString script = home.filePath(QStringLiteral("stubborn-core"));
        // An ignored signal stays ignored across exec, so sleep does not react to TERM either, and
        // exec keeps the process id that the service knows. The .ready file is written after the
        // trap, so once it exists the signal is certain to be ignored.
        writeFile(script, "#!/bin/sh\ntrap '' TERM\n: > \"$0.ready\"\nexec sleep 30\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        CoreService &stubborn = makeService(script);
        // The start cannot finish, as this script never connects, so its outcome is kept in the
        // fixture instead of being awaited.
        starting = launch(stubborn.preload());
        if (!waitUntil([&] { return QFile::exists(script + QStringLiteral(".ready")); }))
            return 0;
        return stubborn.processId();
    }

    // Closing the file on return flushes it, so the core can read it straight away. A failed
    // assertion here leaves only this helper; the calling test goes on.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Compares only the start of a line, because the rest may hold ids, durations or parser
    // messages that vary.
    [[nodiscard]] bool logged(LogLevel level, const QString &start) const
    {
        return std::any_of(appLog.begin(), appLog.end(),
                           [&](const auto &line) { return line.first == level && line.second.startsWith(start); });
    }

    [[nodiscard]] bool anyError() const
    {
        return std::any_of(appLog.begin(), appLog.end(), [](const auto &line) { return line.first == LogLevel::error; });
    }

    test::FakeScheduler clock;
    TandemLib lib;
    CoreEventManager events;
    Recorder recorder;
    QTemporaryDir home;
    QList<std::pair<LogLevel, QString>> appLog;
    QString socketPath;
    // Declared after the clock, the library and the event manager it points to, so it is destroyed
    // before them even if TearDown did not clear it.
    std::unique_ptr<CoreService> service;
    std::shared_ptr<Outcome<QString>> starting;
};

// One long run, because the steps build on each other: the configuration has to be loaded before
// there are proxies to choose, and traffic has to flow before it can be counted and reset.
TEST_F(CoreServiceTest, AllOperationsAgainstTheStandInCore)
{
    TargetServer target;
    const int mixedPort = freePort();
    CoreService &core = startCore();
    EXPECT_TRUE(runTask(core.isInit()));
    EXPECT_TRUE(runTask(core.forceGc()));

    // This file lies in the home directory given to init. The setup call below passes no path, so
    // it is found there by its name.
    const QString config = home.filePath(QStringLiteral("config.yaml"));
    writeFile(config, QStringLiteral("mixed-port: %1\n"
                                     "log-level: info\n"
                                     "proxies:\n"
                                     "  - {name: up, type: http, server: 127.0.0.1, port: 1}\n"
                                     "proxy-providers:\n"
                                     "  extra: {type: file, path: ./extra.yaml}\n"
                                     "proxy-groups:\n"
                                     "  - {name: Choice, type: select, proxies: [DIRECT, up]}\n"
                                     "rule-providers:\n"
                                     "  blocked: {type: file, behavior: domain, path: ./blocked.yaml}\n"
                                     "rules:\n"
                                     "  - MATCH,Choice\n")
                          .arg(mixedPort)
                          .toUtf8());
    const QString broken = home.filePath(QStringLiteral("broken.yaml"));
    writeFile(broken, "proxies: [unclosed\n");

    EXPECT_EQ(runTask(core.validateConfig(config)), QString());
    EXPECT_FALSE(runTask(core.validateConfig(broken)).isEmpty());
    const Result<Json> read = runTask(core.getConfig(config));
    ASSERT_TRUE(read.isSuccess());
    EXPECT_EQ(read.data->at("mixed-port"), mixedPort);
    // The file says "rules", but the parsed configuration hands them back under "rule".
    EXPECT_TRUE(read.data->contains("rule"));
    const Result<Json> unreadable = runTask(core.getConfig(broken));
    EXPECT_EQ(unreadable.type, ResultType::error);
    EXPECT_FALSE(unreadable.message.isEmpty());

    // Asked for before the setup, so that the core's message about loading the configuration is
    // among the recorded logs.
    core.startLog();
    SetupParams setup;
    setup.testUrl = target.url("/fast");
    EXPECT_EQ(runTask(core.setupConfig(setup)), QString());
    // The provider and log events come separately from the setup reply, so having the reply does
    // not mean that they have arrived.
    ASSERT_TRUE(waitUntil([&] { return recorder.loaded == QStringList{"extra"} && !recorder.logs.isEmpty(); }));
    EXPECT_TRUE(recorder.logs.first().payload.startsWith(QStringLiteral("Configuration loaded")));

    const ProxiesData proxies = runTask(core.getProxies());
    EXPECT_TRUE(proxies.all.contains(QStringLiteral("Choice")));
    EXPECT_TRUE(proxies.proxies.contains("up"));
    const ChangeProxyParams change{QStringLiteral("Choice"), QStringLiteral("DIRECT")};
    EXPECT_EQ(runTask(core.changeProxy(change)), QString());
    // The group exists but the proxy does not; the refusal comes back as a text that is not empty,
    // whereas success is an empty string.
    const ChangeProxyParams unknown{QStringLiteral("Choice"), QStringLiteral("nowhere")};
    EXPECT_FALSE(runTask(core.changeProxy(unknown)).isEmpty());

    UpdateParams update;
    update.mixedPort = mixedPort;
    update.logLevel = LogLevel::info;
    update.tun.enable = false;
    EXPECT_EQ(runTask(core.updateConfig(update)), QString());

    EXPECT_TRUE(runTask(core.startListener()));
    {
        // Fetches the page with the core's mixed port as HTTP proxy. This one request produces
        // both the connection event and the traffic that the next checks rely on.
        httplib::Client client("127.0.0.1", target.port);
        client.set_proxy("127.0.0.1", mixedPort);
        const auto response = client.Get("/fast");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, "ok");
    }
    ASSERT_TRUE(waitUntil([&] { return !recorder.requests.isEmpty(); }));
    const Json total = Json::parse(runTask(core.getTotalTraffic(false)).toStdString());
    EXPECT_GT(total.at("down").get<double>(), 0);
    EXPECT_TRUE(Json::parse(runTask(core.getTraffic(true)).toStdString()).contains("up"));
    // The reset is not awaited; the query sent after it shows that it took effect.
    core.resetTraffic();
    const Json afterReset = Json::parse(runTask(core.getTotalTraffic(false)).toStdString());
    EXPECT_EQ(afterReset.at("down").get<double>(), 0);

    const Delay delay = fromJson<Delay>(Json::parse(runTask(core.asyncTestDelay(target.url("/fast"), "DIRECT")).toStdString()));
    EXPECT_EQ(delay.name, QStringLiteral("DIRECT"));
    EXPECT_GE(delay.value.value_or(-1), 0);
    // The measurement arrives twice, as the reply and as an event, and both must hold the same
    // values.
    ASSERT_TRUE(waitUntil([&] { return !recorder.delays.isEmpty(); }));
    EXPECT_EQ(recorder.delays.first(), delay);

    EXPECT_TRUE(runTask(core.closeConnections()));
    EXPECT_TRUE(runTask(core.resetConnections()));
    const Json providers = Json::parse(runTask(core.getExternalProviders()).toStdString());
    ASSERT_TRUE(providers.is_array());
    // The configuration has one proxy provider and one rule provider, and the list holds both
    // kinds.
    EXPECT_EQ(providers.size(), 2u);
    EXPECT_EQ(fromJson<ExternalProvider>(Json::parse(runTask(core.getExternalProvider("blocked")).toStdString())).name,
              QStringLiteral("blocked"));
    // An unknown name is no error: it yields an empty string, which must not be parsed as JSON.
    EXPECT_EQ(runTask(core.getExternalProvider("missing")), QString());
    core.stopLog();
    EXPECT_TRUE(runTask(core.stopListener()));
    EXPECT_GT(runTask(core.getMemory()).toLongLong(), 0);

    const QString doomed = home.filePath(QStringLiteral("doomed.txt"));
    writeFile(doomed, "x");
    EXPECT_EQ(runTask(core.deleteFile(doomed)), QString());
    EXPECT_FALSE(QFile::exists(doomed));
    // Unlike the file before it, this path lies outside the home directory; the refusal is
    // returned as text, not thrown.
    EXPECT_TRUE(runTask(core.deleteFile(QStringLiteral("/etc/hostname"))).startsWith(QStringLiteral("refused")));

    // The core ends itself without a reply: the caller waits out its time-out.
    auto crashed = launch(core.crash());
    ASSERT_TRUE(waitUntil([&] { return recorder.crashes == QStringList{"core done"}; }));
    EXPECT_FALSE(crashed->done);
    clock.advance(CoreService::kDefaultReplyWait);
    ASSERT_TRUE(crashed->done);
    EXPECT_FALSE(*crashed->value);
    EXPECT_FALSE(anyError());
}

// Shows how parasResult turns a reply into the type the caller wants. Conversion is strict: data
// of another shape gives nullopt, so a JSON true is accepted as bool but the text "true" is not.
TEST_F(CoreServiceTest, RequestsCarryTheirDataInTheAgreedForm)
{
    // The parameter records travel as JSON text inside the request.
    EXPECT_EQ(CoreHandlerInterface::parasResult<bool>(ActionResult{ActionMethod::getIsInit, Json(true), "x"}), true);
    EXPECT_EQ(CoreHandlerInterface::parasResult<bool>(ActionResult{ActionMethod::getIsInit, Json("true"), "x"}), std::nullopt);
    // For a plain string the error type is not looked at: the text passes through and serves as
    // the caller's error message.
    const ActionResult failed{ActionMethod::validateConfig, Json("bad file"), "x", ResultType::error};
    EXPECT_EQ(CoreHandlerInterface::parasResult<QString>(failed), QStringLiteral("bad file"));
    // A Result keeps the error, and data that is not a string is turned into its JSON text, so
    // null becomes "null".
    const ActionResult configError{ActionMethod::getConfig, Json(nullptr), "x", ResultType::error};
    EXPECT_EQ(CoreHandlerInterface::parasResult<Result<Json>>(configError), Result<Json>::error(QStringLiteral("null")));
    const ActionResult configText{ActionMethod::getConfig, Json("not an object"), "x"};
    EXPECT_EQ(CoreHandlerInterface::parasResult<Result<Json>>(configText), std::nullopt);
    // The "all" list is required, so an object with "proxies" alone does not count as a valid
    // answer.
    const ActionResult proxiesWithoutAll{ActionMethod::getProxies, Json::parse(R"({"proxies":{}})"), "x"};
    EXPECT_EQ(CoreHandlerInterface::parasResult<ProxiesData>(proxiesWithoutAll), std::nullopt);
}

// Breaks the reply to getIsInit in one way per case and leaves other methods intact. forceGc can
// then serve as a marker: it is sent later, so once its answer is here, the replies before it have
// been read.
TEST_F(CoreServiceTest, FaultyRepliesGiveTheNoReplyValue)
{
    struct Case {
        const char *fault;
        bool value;           // what isInit yields
        bool timesOut;        // only after its time-out
        const char *logStart; // the error line it leaves, if any
    };
    // A forced error carries a text where a bool is expected, so it is ignored just like a wrong
    // type. An extra unknown event or a second copy of the reply does no harm, and the real value
    // true gets through.
    const Case cases[] = {
        {R"({"error": true})", false, true, "Ignored a core reply to getIsInit#"},
        {R"({"wrong-type": true})", false, true, "Ignored a core reply to getIsInit#"},
        {R"({"malformed": "non-utf8"})", false, true, "Transport data stream error: "},
        {R"({"malformed": "non-json"})", false, true, "Failed to parse transport data: "},
        {R"({"no-reply": true})", false, true, nullptr},
        {R"({"unknown-event": true})", true, false, "Failed to read core event: "},
        {R"({"duplicate": true})", true, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        // Otherwise an error line from the case before could satisfy the wait below.
        appLog.clear();
        // Nests the fault under the method, for example {"methods": {"getIsInit": {"no-reply":
        // true}}}.
        CoreService &core = startCore(QByteArray(R"({"methods": {"getIsInit": )") + c.fault + "}}");
        auto result = launch(core.isInit());
        if (c.logStart) {
            ASSERT_TRUE(waitUntil([&] { return logged(LogLevel::error, QString::fromUtf8(c.logStart)); }));
        }
        if (c.timesOut) {
            // Nothing else completes it: the request stays open until its time-out.
            EXPECT_TRUE(runTask(core.forceGc()));
            EXPECT_FALSE(result->done);
            clock.advance(CoreService::kDefaultReplyWait);
        } else {
            EXPECT_TRUE(runTask(core.forceGc()));
        }
        ASSERT_TRUE(result->done);
        EXPECT_EQ(*result->value, c.value);
        if (!c.logStart) {
            EXPECT_FALSE(anyError());
        }
        // Goes past the time-out and the short grace for late replies, after which no entry may be
        // left, whichever way the call ended.
        clock.advance(CoreService::kDefaultReplyWait + 1s);
        EXPECT_EQ(core.pendingCount(), 0u);
    }
}

// The same forced error is seen in two ways: validateConfig returns the message as an ordinary
// string, while getConfig returns a Result marked as an error. Neither call throws.
TEST_F(CoreServiceTest, OnlyGetConfigReadsTheErrorCode)
{
    CoreService &core = startCore(R"({"methods": {"validateConfig": {"error": true}, "getConfig": {"error": true}}})");
    EXPECT_EQ(runTask(core.validateConfig(QStringLiteral("/any"))), QStringLiteral("forced failure of validateConfig"));
    const Result<Json> read = runTask(core.getConfig(QStringLiteral("/any")));
    EXPECT_EQ(read, Result<Json>::error(QStringLiteral("forced failure of getConfig")));
}

TEST_F(CoreServiceTest, AReplyAfterItsTimeOutIsIgnored)
{
    // The late reply comes 300 ms after the request; forceGc, held back for
    // 600 ms, shows when it has been read.
    CoreService &core = startCore(R"({"methods": {"getIsInit": {"late-ms": 300}, "forceGc": {"delay-ms": 600}}})");
    auto late = launch(core.isInit());
    // The fake clock jumps over the whole wait at once, so the call times out before the real 300
    // ms have passed.
    clock.advance(CoreService::kDefaultReplyWait);
    ASSERT_TRUE(late->done);
    EXPECT_FALSE(*late->value);
    EXPECT_EQ(core.pendingCount(), 1u); // kept a little longer for the late reply

    // Its answer comes 300 ms after the late one, so by now that reply has been read. It must
    // neither turn the false into true nor leave an error line.
    EXPECT_TRUE(runTask(core.forceGc()));
    EXPECT_FALSE(*late->value);
    EXPECT_FALSE(anyError());
    clock.advance(CoreService::kDefaultReplyWait + 300ms);
    EXPECT_EQ(core.pendingCount(), 0u);
}

// Replies have to be matched by request id, since neither the method name nor the order of arrival
// tells two calls of one method apart.
TEST_F(CoreServiceTest, TwoCallsOfOneMethodGetTheirOwnReplies)
{
    TargetServer target;
    CoreService &core = startCore(R"({"methods": {"getExternalProvider": {"duplicate": true}}})");
    writeFile(home.filePath(QStringLiteral("config.yaml")),
              "rule-providers:\n  first: {type: inline, payload: [a.com]}\n  second: {type: inline, payload: [b.com, c.com]}\n");
    EXPECT_EQ(runTask(core.setupConfig(SetupParams{})), QString());

    // The slow test is asked first and answered last.
    auto slow = launch(core.asyncTestDelay(target.url("/slow"), "DIRECT"));
    auto fast = launch(core.asyncTestDelay(target.url("/fast"), "DIRECT"));
    ASSERT_TRUE(waitUntil([&] { return fast->done; }));
    EXPECT_FALSE(slow->done);
    ASSERT_TRUE(waitUntil([&] { return slow->done; }));
    const Delay slowDelay = fromJson<Delay>(Json::parse(slow->value->toStdString()));
    const Delay fastDelay = fromJson<Delay>(Json::parse(fast->value->toStdString()));
    EXPECT_EQ(slowDelay.url, target.url("/slow"));
    EXPECT_EQ(fastDelay.url, target.url("/fast"));
    // The target sleeps for 400 ms before it answers, so a smaller figure would mean that the
    // replies had been swapped.
    EXPECT_GE(slowDelay.value.value_or(0), 400);

    // Each reply comes twice; the second copy changes nothing.
    auto first = launch(core.getExternalProvider(QStringLiteral("first")));
    auto second = launch(core.getExternalProvider(QStringLiteral("second")));
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    // The payload lengths tell the providers apart: first has one entry, second has two.
    EXPECT_EQ(fromJson<ExternalProvider>(Json::parse(first->value->toStdString())).count, 1);
    EXPECT_EQ(fromJson<ExternalProvider>(Json::parse(second->value->toStdString())).count, 2);
    // Waits until the duplicates sent before this reply have been read too, so that an error they
    // caused would be visible.
    EXPECT_TRUE(runTask(core.forceGc()));
    EXPECT_FALSE(anyError());
}

TEST_F(CoreServiceTest, ShutdownResolvesPendingCallsAtOnce)
{
    CoreService &core = startCore(R"({"methods": {"getIsInit": {"no-reply": true}, "getMemory": {"no-reply": true},
                                                   "setupConfig": {"no-reply": true}}})");
    auto isInit = launch(core.isInit());
    auto memory = launch(core.getMemory());
    auto setup = launch(core.setupConfig(SetupParams{}));
    // All three requests are registered by the time launch returns, so there is no need to wait
    // here.
    EXPECT_EQ(core.pendingCount(), 3u);

    EXPECT_TRUE(runTask(core.shutdown(false)));
    // The clock has not moved since the calls were made, so it was the shutdown that ended them
    // and not a time-out.
    ASSERT_TRUE(isInit->done && memory->done && setup->done);
    EXPECT_FALSE(*isInit->value);
    EXPECT_EQ(*memory->value, QString());
    // setupConfig returns an empty string for success, so a missing reply cannot be reported that
    // way and is thrown instead.
    EXPECT_EQ(errorText(*setup), QStringLiteral("Configuration setup did not receive a core response"));
    EXPECT_FALSE(core.hasProcess());
    ASSERT_TRUE(waitUntil([&] { return recorder.crashes == QStringList{"core done"}; }));

    // No core now: a request gives up after the connect wait, sending nothing.
    auto after = launch(core.isInit());
    clock.advance(CoreHandlerInterface::kConnectWait);
    ASSERT_TRUE(after->done);
    EXPECT_FALSE(*after->value);
    EXPECT_TRUE(logged(LogLevel::error, QStringLiteral("Invoke pre getIsInit timeout ")));
    // Still the three entries from before: resolved calls keep theirs until it expires, and the
    // new request was never sent, so it added none.
    EXPECT_EQ(core.pendingCount(), 3u);
}

// With true, shutdown finishes on the disconnect itself, so no clock advance is needed here.
TEST_F(CoreServiceTest, ShutdownWithWaitReturnsOnTheDisconnect)
{
    CoreService &core = startCore();
    EXPECT_TRUE(runTask(core.shutdown(true)));
    EXPECT_EQ(recorder.crashes.size(), 0); // delivered one hop later
    ASSERT_TRUE(waitUntil([&] { return recorder.crashes == QStringList{"core done"}; }));

    // Nothing connected: no disconnect to wait for.
    auto again = launch(core.shutdown(true));
    // launch ran the call to its end without suspending; had it waited for a disconnect, this
    // would fail at once.
    ASSERT_TRUE(again->done);
    EXPECT_TRUE(*again->value);

    // And the core can be started anew.
    EXPECT_EQ(runTask(core.start()), QString());
    EXPECT_TRUE(runTask(core.forceGc()));
}

TEST_F(CoreServiceTest, AWaitingRequestFollowsTheLinkThroughAStopAndAStart)
{
    // No core yet: the request waits for a connection on the test clock.
    CoreService &core = makeService();
    auto waiting = launch(core.forceGc());
    // Half the wait is used up and the clock does not move again, so only a connection can
    // complete the request, not its time-out.
    clock.advance(CoreHandlerInterface::kConnectWait / 2);
    // The stop replaces the connected signal; the wait carries over to the
    // replacement and the new core answers it, with no polling.
    EXPECT_TRUE(runTask(core.shutdown(false)));
    EXPECT_FALSE(waiting->done);
    EXPECT_EQ(runTask(core.start()), QString());
    ASSERT_TRUE(waitUntil([&] { return waiting->done; }));
    EXPECT_TRUE(*waiting->value);
}

TEST_F(CoreServiceTest, KillingTheCoreTellsTheListeners)
{
    CoreService &core = startCore();
    const Completer<void> connected = core.completer();
    ASSERT_TRUE(connected.isCompleted());
    ::kill(pid_t(core.processId()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return recorder.crashes == QStringList{"core done"}; }));
    // The completer has to be fetched again after a disconnect: the copy taken above belongs to
    // the old connection, and the service now hands out a fresh, incomplete one.
    EXPECT_FALSE(core.completer().isCompleted());

    // A restart replaces the dead process.
    EXPECT_EQ(runTask(core.start()), QString());
    EXPECT_TRUE(runTask(core.forceGc()));
}

TEST_F(CoreServiceTest, DestroyEndsOnlyOnceTheCoreProcessHasEnded)
{
    // An ended process keeps its /proc entry until its parent has reaped it, so a missing entry
    // proves both.
    const auto ended = [](qint64 pid) { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); };
    // The service has already been destroyed in the awaited sense, so this only deletes it. With
    // the pointer empty, stopService skips a second destroy.
    const auto drop = [&] {
        service.reset();
        QFile::remove(socketPath);
    };

    // The stand-in ends on the termination signal, and is reaped, not left behind.
    const qint64 core = startCore().processId();
    runTask(service->destroy());
    EXPECT_TRUE(ended(core));
    drop();

    // One that ignores the signal is killed once its time is up.
    const qint64 pid = startStubbornCore();
    ASSERT_GT(pid, 0);
    auto destroyed = launch(service->destroy());
    // A condition that is never true makes this a pause of 200 ms in real time, enough for the
    // signal to have shown an effect.
    waitUntil([] { return false; }, 200ms);
    EXPECT_FALSE(destroyed->done) << "still waiting for the core";
    EXPECT_FALSE(ended(pid));
    // Reaches the 1500 ms limit on the fake clock, which triggers the kill. The process still ends
    // in real time, hence the wait that follows.
    clock.advance(CoreService::kEndWait);
    ASSERT_TRUE(waitUntil([&] { return destroyed->done; }));
    EXPECT_TRUE(ended(pid));
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("The core did not end within 1500 ms")));
    drop();
}

// Deletes the service without destroy(). A destructor cannot await the end of the process, so the
// kill and the reaping must complete afterwards, while the test waits.
TEST_F(CoreServiceTest, DroppingTheServiceKillsItsCoreAndReapsItLater)
{
    const qint64 pid = startStubbornCore();
    ASSERT_GT(pid, 0);

    service.reset();
    QFile::remove(socketPath);
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }));
    // The process object may outlive the service as a child of the application, but it has to be
    // gone once the process has ended.
    EXPECT_TRUE(waitUntil([] { return QCoreApplication::instance()->findChildren<QProcess *>().isEmpty(); }));
}

// Covers three failures: a program that does not exist, one that exits with code 3 before
// connecting, and one that runs on in silence. preload reports each as a text instead of throwing,
// and each leaves no process and exactly one crash event.
TEST_F(CoreServiceTest, ACoreThatNeverConnectsIsAnError)
{
    const QString script = home.filePath(QStringLiteral("silent-core"));
    writeFile(script, "#!/bin/sh\nexec sleep 30\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Case {
        QString corePath;
        QByteArray faults;
        QString errorStart;
    };
    const QList<Case> cases = {
        {home.filePath(QStringLiteral("missing-core")), {}, QStringLiteral("Failed to start core process: ")},
        {kCore, R"({"exit-before-connect": 3})", QStringLiteral("The core exited before connecting (exit code 3)")},
        {script, {}, QStringLiteral("The core did not connect within 10000 ms")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.corePath.toStdString());
        // The recorder is shared by the cases, and the check below expects a single entry.
        recorder.crashes.clear();
        if (!c.faults.isEmpty()) {
            writeFile(home.filePath(QStringLiteral("faults.json")), c.faults);
            qputenv(kFaultsVariable, home.filePath(QStringLiteral("faults.json")).toUtf8());
        }
        CoreService &core = makeService(c.corePath);
        auto preload = launch(core.preload());
        if (c.corePath == script) {
            // Only the silent script needs the clock; the other two failures are noticed from the
            // process itself. The script must be running before the 10000 ms are allowed to pass.
            ASSERT_TRUE(waitUntil([&] { return core.hasProcess(); }));
            clock.advance(CoreService::kStartWait);
        }
        ASSERT_TRUE(waitUntil([&] { return preload->done; }));
        EXPECT_TRUE(preload->value->startsWith(c.errorStart)) << preload->value->toStdString();
        EXPECT_TRUE(logged(LogLevel::error, c.errorStart));
        EXPECT_FALSE(core.completer().isCompleted());
        EXPECT_FALSE(core.hasProcess());
        ASSERT_TRUE(waitUntil([&] { return recorder.crashes == QStringList{"core done"}; }));
        // The next case has no faults of its own and would inherit these.
        qunsetenv(kFaultsVariable);
    }
}

TEST_F(CoreServiceTest, RepliesOnEitherSideOfTheBackgroundDecodeMatchTheFile)
{
    CoreService &core = startCore();
    // The reply is {"method":"getConfig","data":D,"id":"getConfig#<16 digits><8 letters>","code":0}:
    // 81 characters around the data, which is {"pad":"<n letters>"}.
    constexpr qsizetype kEnvelope = 81;
    // One character below and exactly at the length from which a reply is decoded in the
    // background; both paths must give the same result.
    for (const qsizetype length : {qsizetype(51199), qsizetype(51200)}) {
        SCOPED_TRACE(length);
        // Ten more characters go to {"pad":""}, so 51199 leaves 51199 - 81 - 10 = 51108 letters
        // and 51200 leaves 51109.
        const std::string pad(size_t(length - kEnvelope - 10), 'x');
        const QString path = home.filePath(QStringLiteral("pad-%1.yaml").arg(length));
        writeFile(path, QByteArray("pad: ") + QByteArray::fromStdString(pad) + "\n");
        const Result<Json> read = runTask(core.getConfig(path));
        ASSERT_TRUE(read.isSuccess());
        Json expected = Json::object();
        expected["pad"] = pad;
        EXPECT_EQ(*read.data, expected);
        // Guards the arithmetic above: if the data had another size, the two replies might fall on
        // the same side of the limit.
        EXPECT_EQ(qsizetype(read.data->dump().size()) + kEnvelope, length);
    }
}

// No core is started; a small peer program connects to the socket in its place, so the exact text
// of each message is under the test's control.
TEST_F(CoreServiceTest, PaddedMessagesAreTrimmedBeforeReading)
{
    CoreService &core = makeService();
    // A peer that sends an event wrapped in white space and line breaks.
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString event = QStringLiteral(" \r\n\t{\"method\":\"message\",\"data\":{\"type\":\"loaded\",\"data\":\"p\"},\"id\":\"\"}\n  ");
    // Without an id this reply belongs to no request. It is sent first and has to be passed over
    // without an error line.
    const QString noId = QStringLiteral("{\"method\":\"getIsInit\",\"data\":true}");
    // Not ASCII: wide white space around, a text with accents inside.
    const QString wide = QStringLiteral("\u00a0\u2028{\"method\":\"message\",\"data\":{\"type\":\"loaded\",\"data\":\"prés\"},\"id\":\"\"}\u3000 ");
    peer.start(QStringLiteral(MARIGOLD_IPC_PEER),
               {socketPath, QStringLiteral("send:") + noId, QStringLiteral("send:") + event, QStringLiteral("send:") + wide});
    ASSERT_TRUE(waitUntil([&] { return recorder.loaded == QStringList{"p", "prés"}; }));
    EXPECT_FALSE(anyError());
    ASSERT_TRUE(waitUntil([&] { return peer.state() == QProcess::NotRunning; }));
    EXPECT_EQ(peer.exitCode(), 0);
    // The end of the peer counts as a lost connection just like that of a core, so listeners get
    // the same crash event.
    ASSERT_TRUE(waitUntil([&] { return !core.completer().isCompleted() && recorder.crashes == QStringList{"core done"}; }));
}

TEST_F(CoreServiceTest, DeeplyNestedMessagesAreRefusedAndTheLinkGoesOn)
{
    CoreService &core = makeService();
    // Builds balanced brackets, so the text is valid JSON and only its depth can be the reason for
    // refusing it.
    const auto nestedReply = [](int depth) {
        return QStringLiteral("{\"method\":\"getIsInit\",\"data\":") + QString(depth, u'[') + QString(depth, u']')
               + QStringLiteral(",\"id\":\"getIsInit#1\"}");
    };
    // Sent after the two refused messages, so its arrival shows that the connection is still being
    // read.
    const QString event = QStringLiteral("{\"method\":\"message\",\"data\":{\"type\":\"loaded\",\"data\":\"p\"},\"id\":\"\"}");
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Read in place (short) and on a worker (long); neither may reach the stack's end.
    peer.start(QStringLiteral(MARIGOLD_IPC_PEER), {socketPath, QStringLiteral("send:") + nestedReply(10000),
                                                   QStringLiteral("send:") + nestedReply(30000),
                                                   QStringLiteral("send:") + event});
    ASSERT_TRUE(waitUntil([&] { return recorder.loaded == QStringList{"p"}; }));
    // Depth 10000 makes about 20000 characters, below the 51200 for background decoding, and depth
    // 30000 about 60000, above it. Both routes must refuse the text with the same message, hence a
    // count of two.
    ASSERT_TRUE(waitUntil([&] {
        return std::count_if(appLog.begin(), appLog.end(), [](const auto &line) {
                   return line.second.startsWith(QStringLiteral("Failed to parse transport data: JSON text nested deeper"));
               }) == 2;
    }));
    ASSERT_TRUE(waitUntil([&] { return peer.state() == QProcess::NotRunning; }));
    EXPECT_EQ(peer.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return !core.completer().isCompleted(); }));
}

} // namespace
