// Endpoint selection against the real account service: its root, its DNS over
// HTTPS, and connections pinned to the addresses that gave.

#include "account/account_fixture.h"

#include "account/mari_api_endpoint_resolver.h"
#include "common/common_print.h"
#include "net/http_client.h"
#include "support/fake_scheduler.h"
#include "support/qt_printers.h"

namespace marigold::test {
namespace {

using Json = nlohmann::ordered_json;

// Names other than localhost would be asked of the machine's resolver, which
// tests must not reach; for them the system lookup fails here as it would for
// a name only DNS over HTTPS knows. Everything else is the real network.
class LoopbackOnlyLookup final : public MariEndpointNetwork {
public:
    // Wraps the real network, so a request that is let through runs against the real service.
    explicit LoopbackOnlyLookup(std::shared_ptr<MariEndpointNetwork> real) : _real(std::move(real)) {}

    // The parameters are taken by value because a coroutine may go on after its caller's arguments
    // are gone.
    QCoro::Task<MariRootStatus> fetchRootStatus(QUrl uri, std::optional<QList<QHostAddress>> addresses) override
    {
        // Three kinds of request pass: one with pinned addresses, one for localhost, and one whose
        // host is an address literal such as 127.0.0.1. For account.marigold.test without
        // addresses the error is thrown inside the coroutine, so the caller meets it when it
        // awaits the task, as with a real failed lookup.
        if (!addresses && uri.host() != QLatin1String("localhost") && QHostAddress(uri.host()).isNull())
            throw HttpClientError(HttpErrorKind::connectionError, QStringLiteral("host not found"));
        co_return co_await _real->fetchRootStatus(uri, addresses);
    }
    QCoro::Task<QList<QHostAddress>> resolveWithDoh(QString host) override { return _real->resolveWithDoh(host); }

private:
    std::shared_ptr<MariEndpointNetwork> _real;
};

// Adds to the service fixture a resolver whose log lines are collected in a list, so that tests
// can compare the exact stages a selection went through.
class EndpointResolverTest : public AccountServiceTest {
protected:
    std::shared_ptr<IoMariEndpointNetwork> network(Scheduler &scheduler = systemScheduler()) const
    {
        return std::make_shared<IoMariEndpointNetwork>(QUrl(service.value("doh")), scheduler);
    }

    // The scheduler given here drives the resolver and its network alike, so one fake clock
    // governs both. The log function writes to this fixture's list, which ties the resolver to the
    // fixture's lifetime.
    MariApiEndpointResolver resolver(QStringList candidates, Scheduler *scheduler = nullptr)
    {
        MariApiEndpointResolver::Options options;
        options.candidates = std::move(candidates);
        options.network = std::make_shared<LoopbackOnlyLookup>(network(scheduler ? *scheduler : systemScheduler()));
        options.log = [this](const QString &line) { lines << line; };
        options.scheduler = scheduler;
        return MariApiEndpointResolver(std::move(options));
    }

    // A DoH answer of the service's own: these entries, whatever was asked.
    void answerDoh(const Json &answer) { service.setFaults({{"doh", {{"body", answer}}}}); }

    // Looks at the log of the whole test so far, not of the last call alone.
    [[nodiscard]] bool askedDoh() const { return requestLog().contains(QStringLiteral("/dns-query")); }

    QStringList lines;
};

TEST_F(EndpointResolverTest, AFirstCandidateThatAnswersIsTakenWithoutDohOrALogLine)
{
    auto chooser = resolver(readEndpoints(service.endpointsFile()).accountCandidates);
    EXPECT_EQ(runTask(chooser.selectedEndpoint()), (MariEndpoint{service.url(), std::nullopt}));
    EXPECT_EQ(runTask(chooser.selectedBaseUrl()), service.url()) << "chosen once, the same for every caller";
    EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(askedDoh());
    // Two questions were put to the chooser, yet the root was fetched once: the second answer came
    // from the stored choice.
    EXPECT_EQ(requestLog().count(QStringLiteral("GET / -> 200")), 1);
}

TEST_F(EndpointResolverTest, DohWithoutUsableAddressesMovesOn)
{
    const QString origin = dohOnlyBase();
    // Two ways to have no address: a status other than 0, and status 0 without an answer list.
    for (const Json &answer : {Json{{"Status", 2}}, Json{{"Status", 0}}}) {
        lines.clear();
        answerDoh(answer);
        // A new resolver for each answer, as one keeps the endpoint it has chosen.
        auto chooser = resolver({origin});
        // The sole candidate is also the first, so the fallback returns it, with no address
        // pinned.
        EXPECT_EQ(runTask(chooser.selectedEndpoint()), (MariEndpoint{origin, std::nullopt}));
        EXPECT_EQ(lines, (QStringList{QStringLiteral("candidate=%1 stage=system-dns reason=exception").arg(origin),
                                      QStringLiteral("candidate=%1 stage=doh reason=no-usable-addresses").arg(origin),
                                      QStringLiteral("candidate=%1 stage=fallback reason=all-candidates-exhausted").arg(origin)}))
            << answer.dump();
    }
}

TEST_F(EndpointResolverTest, APinnedAddressThatAnswersIsChosenAndCarriesTheApiCalls)
{
    // The service listens on 127.0.0.1 only, so ::1 refuses.
    answerDoh({{"Status", 0},
               {"Answer",
                {{{"name", "account.marigold.test."}, {"type", 5}, {"data", "alias.marigold.test."}},
                 {{"type", 28}, {"data", "::1"}},
                 {{"type", 1}, {"data", "127.0.0.1"}}}}});
    // The second candidate would answer without DNS over HTTPS. Getting the first one shows that a
    // candidate goes through its DoH stage before the next candidate is tried.
    auto chooser = resolver({dohOnlyBase(), service.url()});
    const MariEndpoint chosen = runTask(chooser.selectedEndpoint());
    EXPECT_EQ(chosen, (MariEndpoint{dohOnlyBase(), QHostAddress(QHostAddress::LocalHost)}));
    // One line in all: the refused ::1 is not reported when a later address of the same answer
    // works.
    EXPECT_EQ(lines, QStringList{QStringLiteral("candidate=%1 stage=system-dns reason=exception").arg(dohOnlyBase())});

    // The calls that follow go where the probe went, not back to the system's lookup.
    MariAccountApi::Options options;
    // The chooser is captured by reference and so has to outlive the client; declaring it first
    // ensures that.
    options.endpoint = [&chooser] { return chooser.selectedEndpoint(); };
    MariAccountApi client(std::move(options));
    const QString token = signIn(client);
    EXPECT_TRUE(runTask(client.checkLogin(token)));
}

TEST_F(EndpointResolverTest, WhenEveryCandidateFailsTheFirstIsUsedWithOneFallbackLine)
{
    const QString port = QString::number(closedPort());
    // Both hosts pass the lookup filter, so the failures below are real refused connections on the
    // closed port.
    const QString first = QStringLiteral("https://localhost:") + port;
    const QString second = QStringLiteral("https://127.0.0.1:") + port;
    // A usable address, so that the DoH stage gets as far as connecting. Its log line then reads
    // doh-routed with an exception, not doh with no usable addresses.
    answerDoh({{"Status", 0}, {"Answer", {{{"type", 1}, {"data", "127.0.0.1"}}}}});
    auto chooser = resolver({first, second});
    EXPECT_EQ(runTask(chooser.selectedEndpoint()), (MariEndpoint{first, std::nullopt}));
    // Two failed stages for each of two candidates and one closing line make five.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("candidate=%1 stage=system-dns reason=exception").arg(first),
                                  QStringLiteral("candidate=%1 stage=doh-routed reason=exception").arg(first),
                                  QStringLiteral("candidate=%1 stage=system-dns reason=exception").arg(second),
                                  QStringLiteral("candidate=%1 stage=doh-routed reason=exception").arg(second),
                                  QStringLiteral("candidate=%1 stage=fallback reason=all-candidates-exhausted").arg(first)}));
    EXPECT_EQ(lines.filter(QStringLiteral("stage=fallback")).size(), 1);
}

TEST_F(EndpointResolverTest, AStageEndsAtItsDeadline)
{
    service.setFaults({{"root", {{"hang", true}}}});
    // Time stands still on this clock until advance is called, so the deadline can be tested to
    // the millisecond without waiting.
    FakeScheduler clock;
    const auto net = network(clock);
    // The call begins here, before the clock moves, so its time limit counts from zero.
    QCoro::Task<MariRootStatus> probe = net->fetchRootStatus(QUrl(service.url()), std::nullopt);
    // With the limit of five seconds that the message below gives, this stops at 4.999 s, where
    // the probe must still be pending; the next millisecond ends it.
    clock.advance(IoMariEndpointNetwork::kTimeLimit - std::chrono::milliseconds(1));
    EXPECT_FALSE(probe.isReady());
    clock.advance(std::chrono::milliseconds(1));
    try {
        runTask(std::move(probe));
        ADD_FAILURE() << "the probe outlived its deadline";
    } catch (const MariEndpointTimeout &e) {
        EXPECT_EQ(e.message(), QStringLiteral("network stage exceeded 0:00:05.000000"));
    }

    // In a selection the stage's failure is a log line, and the next stage follows.
    auto chooser = resolver({service.url()}, &clock);
    // The selection must be under way before the clock moves. Were it first awaited in runTask,
    // nobody would advance the clock and the hung stage would not end.
    chooser.start();
    clock.advance(MariApiEndpointResolver::kStageTimeout);
    // The service's root still hangs, yet its address is returned: the first candidate serves as
    // the fallback.
    EXPECT_EQ(runTask(chooser.selectedBaseUrl()), service.url());
    // value() gives an empty string for a missing line, so a short log fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(lines.value(0), QStringLiteral("candidate=%1 stage=system-dns reason=exception").arg(service.url()));
    EXPECT_EQ(lines.value(1), QStringLiteral("candidate=%1 stage=doh reason=no-usable-addresses").arg(service.url()));
}

// A Qt message handler is a plain function and cannot capture, so its lines go to a static list.
QStringList &debugLines()
{
    static QStringList lines;
    return lines;
}

void captureDebug(QtMsgType, const QMessageLogContext &, const QString &message)
{
    debugLines() << message;
}

TEST_F(EndpointResolverTest, WithoutALogFunctionTheLinesGoToTheDebugLogAlone)
{
    QStringList appLog;
    // Listens to the application's own log, to show below that the candidate lines do not appear
    // there.
    commonPrint().attach([&appLog](LogLevel, const QString &line, const QDateTime &) { appLog << line; });
    // The list outlives a single test, so what an earlier run left is dropped.
    debugLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    answerDoh({{"Status", 2}});
    MariApiEndpointResolver::Options options;
    options.candidates = {dohOnlyBase()};
    options.network = std::make_shared<LoopbackOnlyLookup>(network());
    MariApiEndpointResolver chooser(std::move(options));
    const MariEndpoint chosen = runTask(chooser.selectedEndpoint());
    // Both hooks are removed before the checks, so messages from the checks are not captured and
    // the function holding a reference to appLog is gone before the list is.
    qInstallMessageHandler(previous);
    commonPrint().detach();

    EXPECT_EQ(chosen, (MariEndpoint{dohOnlyBase(), std::nullopt}));
    // Looks for one line among others, since the handler receives whatever Qt logs in the
    // meantime.
    EXPECT_TRUE(debugLines().contains(
        QStringLiteral("[APP] candidate=%1 stage=fallback reason=all-candidates-exhausted").arg(dohOnlyBase())))
        << debugLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(appLog.filter(QStringLiteral("candidate=")).isEmpty()) << appLog.join(QLatin1Char('\n')).toStdString();
}

TEST(MariDohResponse, OnlyUsableAddressesOnce)
{
    const auto parsed = [](const Json &answer) {
        QStringList out;
        for (const QHostAddress &address : parseMariDohResponse(QString::fromStdString(answer.dump())))
            out << address.toString();
        return out;
    };
    const Json a = {{"type", 1}, {"data", "192.0.2.1"}};
    const Json aaaa = {{"type", 28}, {"data", "2001:db8::1"}};
    EXPECT_EQ(parsed({{"Status", 0}, {"Answer", {{{"type", 5}, {"data", "alias.example."}}, a, aaaa, a}}}),
              (QStringList{QStringLiteral("192.0.2.1"), QStringLiteral("2001:db8::1")}));
    EXPECT_EQ(parsed({{"Status", 0}, {"Answer", {{{"type", 1}, {"data", "2001:db8::1"}}, {{"type", 28}, {"data", "192.0.2.1"}}}}}),
              QStringList()) << "an entry whose address is of the other family";
    // Text that is no address, an entry without data, and an entry that is not even an object are
    // each passed over without an error.
    EXPECT_EQ(parsed({{"Status", 0}, {"Answer", {{{"type", 1}, {"data", "not an address"}}, {{"type", 1}}, "x"}}}), QStringList());
    // The address itself is good, so it is the status that empties the result.
    EXPECT_EQ(parsed({{"Status", 2}, {"Answer", {a}}}), QStringList());
    EXPECT_EQ(parsed({{"Status", 0}}), QStringList());
    EXPECT_EQ(parsed(Json::array({a})), QStringList());
    // JSON that breaks off gives an empty list; the parser's error does not reach the caller.
    EXPECT_TRUE(parseMariDohResponse(QStringLiteral("{\"Status\": 0, \"Answer\": [")).isEmpty());
}

} // namespace
} // namespace marigold::test
