/*
 * Exercises the HTTP layer from proxy choice and log text up to subscription downloads and the IP
 * check that races seven sources. Most tests run a coroutine against local HTTP servers whose
 * handlers work on their own threads, so state shared with them is atomic or under a mutex.
 * Time-out tests start the coroutine without waiting for it, wait until the server has seen the
 * request, and then move a fake clock to one millisecond before the limit and on to it. The small
 * coroutines that end in Into put the outcome in an optional, whose having a value means the call
 * is over.
 */
#include "common/app_info.h"
#include "common/common_print.h"
#include "net/request.h"
#include "support/local_http_server.h"
#include "l10n/app_localizations.h"
#include "l10n/locale.h"
#include "models/enums.h"
#include "support/fake_scheduler.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace marigold {
namespace {

using test::LocalHttpServer;
using test::runTask;

// Collects the log lines written while it lives.
class LogCapture {
public:
    // The callback holds `this`, so the object has to stay where it was built, and the destructor
    // must detach before `lines` goes away.
    LogCapture()
    {
        commonPrint().attach([this](LogLevel, const QString &line, const QDateTime &) { lines << line; });
    }
    ~LogCapture() { commonPrint().detach(); }
    // Looks inside one line at a time, so a text spread over two lines is not found.
    [[nodiscard]] bool contains(const QString &text) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(text); });
    }
    QStringList lines;
};

TEST(TesseraHttpOverridesTest, ProxyRuleFollowsRunningAndSuspendedState)
{
    struct Case {
        const char *url;
        ProxyRuleState state;
        const char *rule;
    };
    // The numeric loopback address goes direct even while the proxy runs, but the name localhost
    // does not; a later test relies on that to reach a local server through a proxy. Suspended or
    // stopped, everything listed goes direct, and the port in the rule comes from the state.
    const Case cases[] = {
        {"http://127.0.0.1:9/x", {true, false, 7890}, "DIRECT"},
        {"https://localhost/x", {true, false, 7890}, "PROXY localhost:7890"},
        {"https://example.test/a?token=1", {true, false, 1234}, "PROXY localhost:1234"},
        {"https://example.test/a", {true, true, 7890}, "DIRECT"},
        {"https://example.test/a", {false, false, 7890}, "DIRECT"},
    };
    for (const Case &c : cases) {
        TesseraHttpOverrides overrides([&] { return c.state; });
        EXPECT_EQ(overrides.handleFindProxy(QUrl(QString::fromLatin1(c.url))), QString::fromLatin1(c.rule)) << c.url;
    }
    // toProxy takes the same text that handleFindProxy returns, so the two must agree on its form.
    const QNetworkProxy proxy = TesseraHttpOverrides::toProxy(QStringLiteral("PROXY localhost:7890"));
    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.hostName(), QStringLiteral("localhost"));
    EXPECT_EQ(proxy.port(), 7890);
    EXPECT_EQ(TesseraHttpOverrides::toProxy(QStringLiteral("DIRECT")).type(), QNetworkProxy::NoProxy);
}

TEST(TesseraHttpOverridesTest, LogLineKeepsSchemeAndHostOnly)
{
    // The capture has to exist before the lookup, as only lines written during its life are kept.
    // The URL hides a secret in the user info, in the path and in the query; the expected line
    // keeps scheme, host and port.
    LogCapture logs;
    TesseraHttpOverrides overrides([] { return ProxyRuleState{true, false, 7890}; });
    (void)overrides.handleFindProxy(QUrl(QStringLiteral("https://me:pw@sub.example.test:8443/sub/k3y?token=s3cret#f")));
    EXPECT_TRUE(logs.contains(QStringLiteral("find https://sub.example.test:8443 proxy: true")));
    for (const char *secret : {"s3cret", "k3y", "pw"})
        EXPECT_FALSE(logs.contains(QString::fromLatin1(secret))) << secret;
}

TEST(TesseraHttpOverridesTest, UserAgentTexts)
{
    EXPECT_TRUE(packageUa().startsWith(QStringLiteral("MARIGOLD/v")));
    EXPECT_TRUE(packageUa().endsWith(QStringLiteral(" vozid-verge Platform/macos")));
    // Surrounding blanks are cut first, so a text of blanks only counts as not set and falls back
    // to the package's own agent, just like no text at all.
    EXPECT_EQ(downloadUserAgent(QStringLiteral("  TesseraCore/v1.18  ")), QStringLiteral("TesseraCore/v1.18"));
    EXPECT_EQ(downloadUserAgent(QStringLiteral("   ")), packageUa());
    EXPECT_EQ(downloadUserAgent(std::nullopt), packageUa());
}

// Catches nothing, because checkIp reports cancelling and failing sources inside its Result.
// `request` and `result` are references and must outlive the task.
QCoro::Task<void> checkInto(Request &request, std::optional<Result<IpInfo>> &result)
{
    result = co_await request.checkIp(CancelToken());
}

// Runs a request and keeps the kind of its failure.
QCoro::Task<void> getInto(HttpClient &client, QUrl url, HttpClient::Options options, std::optional<HttpErrorKind> &kind)
{
    try {
        co_await client.get(std::move(url), std::move(options));
    } catch (const HttpClientError &e) {
        kind = e.kind();
    }
}

// A reply that never comes ends at its time-out on the test clock: before its
// status line as a connection time-out, after it as a receive time-out.
TEST(HttpClientTimeOut, AReplyThatNeverComesEndsOnTheTestClock)
{
    LocalHttpServer server;
    std::atomic<int> requests = 0;
    std::atomic<int> chunks = 0;
    LocalHttpServer *raw = &server;
    // Holds a server thread until `released` is set, so no status line goes out before then.
    server.server().Get("/silent", [raw, &requests](const httplib::Request &, httplib::Response &res) {
        ++requests;
        while (!raw->released)
            std::this_thread::sleep_for(10ms);
        res.status = 204;
    });
    server.server().Get("/trickle", [raw, &requests, &chunks](const httplib::Request &, httplib::Response &res) {
        ++requests;
        // With a chunked reply the status line goes out before the body, then one blank follows
        // every 20 ms. Returning false ends the reply as broken once the server is released or the
        // client has gone.
        res.set_chunked_content_provider("text/plain", [raw, &chunks](size_t, httplib::DataSink &sink) {
            while (!raw->released && sink.is_writable() && sink.write(" ", 1)) {
                ++chunks;
                std::this_thread::sleep_for(20ms);
            }
            return false;
        });
    });
    server.start();

    const std::array<std::pair<const char *, HttpErrorKind>, 2> cases{{
        {"/silent", HttpErrorKind::connectionTimeout},
        {"/trickle", HttpErrorKind::receiveTimeout},
    }};
    for (const auto &c : cases) {
        const char *path = c.first;
        const HttpErrorKind expected = c.second;
        SCOPED_TRACE(path);
        test::FakeScheduler clock;
        HttpClient client([] { return QStringLiteral("test"); }, [] { return ProxyRuleState{}; }, clock);
        HttpClient::Options options;
        options.timeout = 30s;
        // The counters run on across both cases, so the wait compares with the value from before
        // this request.
        const int before = requests;
        std::optional<HttpErrorKind> kind;
        auto get = getInto(client, QUrl(server.url(QString::fromLatin1(path))), options, kind);
        // For /trickle a request that has merely arrived is not enough: three chunks written mean
        // the status line is out. Moving the clock sooner could end the request in the wrong phase
        // and give a connection time-out.
        ASSERT_TRUE(test::waitUntil([&] { return requests > before && (expected != HttpErrorKind::receiveTimeout || chunks >= 3); }));
        clock.advance(30s - 1ms);
        EXPECT_FALSE(kind);
        clock.advance(1ms);
        // The timer has fired, but the error reaches `kind` only after the event loop has run the
        // coroutine on.
        ASSERT_TRUE(test::waitUntil([&] { return kind.has_value(); }));
        EXPECT_EQ(*kind, expected);
    }
}

// One of the two optionals is filled when the download ends, so a test can wait for either and see
// which way it went.
QCoro::Task<void> downloadInto(Request &request, QString url, std::optional<HttpResponse> &response,
                               std::optional<HttpErrorKind> &kind)
{
    try {
        response = co_await request.getFileResponseForUrl(std::move(url));
    } catch (const HttpClientError &e) {
        kind = e.kind();
    }
}

// A subscription download has no overall limit: a server that sends nothing
// for a minute ends it, one that keeps sending is waited for however long.
TEST(DownloadIdleLimit, SilenceEndsADownloadWhileASlowOneRunsToItsEnd)
{
    LocalHttpServer server;
    LocalHttpServer *raw = &server;
    std::atomic<int> arrived = 0;
    std::atomic<int> permits = 0;
    server.server().Get("/silent", [raw, &arrived](const httplib::Request &, httplib::Response &res) {
        ++arrived;
        while (!raw->released)
            std::this_thread::sleep_for(10ms);
        res.status = 204;
    });
    // One line each time the test permits it, five in all; not a text type,
    // which the server would compress and hold back to the end.
    server.server().Get("/slow", [raw, &permits](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("application/octet-stream", [raw, &permits](size_t offset, httplib::DataSink &sink) {
            // Each line is 4 bytes, so the offset tells how many are out: at offset 8 two lines
            // are written and the third waits until `permits` is 3. At offset 20 all five are out
            // and the reply is finished.
            const int written = int(offset / 4);
            if (written == 5) {
                sink.done();
                return true;
            }
            while (!raw->released && permits <= written)
                std::this_thread::sleep_for(5ms);
            // Once the server is released this gives false, so a handler still waiting for a
            // permit ends and does not block the shutdown.
            return !raw->released && sink.write("abc\n", 4);
        });
    });
    server.start();
    test::FakeScheduler clock;
    Request::Options options;
    options.proxyState = [] { return ProxyRuleState{}; };
    // Only a pointer is handed over, so the clock is declared before the request and outlives it.
    options.scheduler = &clock;
    Request request(std::move(options));

    std::optional<HttpResponse> silentResponse;
    std::optional<HttpErrorKind> silentKind;
    auto silent = downloadInto(request, server.url(QStringLiteral("/silent")), silentResponse, silentKind);
    // The connection's limit and then the one re-armed when the request went out.
    ASSERT_TRUE(test::waitUntil([&] { return arrived == 1 && clock.scheduledCount() >= 2; }));
    clock.advance(Request::kDownloadIdleTimeout - 1ms);
    EXPECT_FALSE(silentKind || silentResponse);
    clock.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return silentKind.has_value(); }));
    EXPECT_EQ(*silentKind, HttpErrorKind::receiveTimeout);

    std::optional<HttpResponse> slowResponse;
    std::optional<HttpErrorKind> slowKind;
    // The clock already stands a minute on from the silent download, so the total is measured from
    // here.
    const auto start = clock.now();
    auto slow = downloadInto(request, server.url(QStringLiteral("/slow")), slowResponse, slowKind);
    for (int line = 0; line < 5; ++line) {
        // A rising count means the client has armed a new limit since this line was permitted.
        // Without that wait, two steps of 50 s could fall on the same limit and end the download
        // at the second one.
        const quint64 before = clock.scheduledCount();
        ++permits;
        ASSERT_TRUE(test::waitUntil([&] { return clock.scheduledCount() > before; })) << "line " << line;
        // 50 s is within the minute allowed for silence, but five such steps make 250 s, so an
        // overall limit of a minute would have ended the download in the second step.
        clock.advance(50s);
        ASSERT_FALSE(slowKind) << "line " << line;
    }
    ASSERT_TRUE(test::waitUntil([&] { return slowResponse || slowKind; }));
    ASSERT_TRUE(slowResponse) << int(*slowKind);
    EXPECT_EQ(slowResponse->text(), QStringLiteral("abc\nabc\nabc\nabc\nabc\n"));
    EXPECT_EQ(clock.now() - start, 250s);
}

// Two servers on one host stand for two sites, since the differing port alone makes them
// different.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bad-status test compares with a translated text, so a language has to be loaded
        // before any request.
        AppLocalizations::load(*localeForString(QStringLiteral("en")));
        auto &s = server.server();
        s.Get("/profile", [](const httplib::Request &req, httplib::Response &res) {
            res.set_header("Content-Disposition", "attachment; filename=\"home.yaml\"");
            // The agent is echoed in the body, so a test can read what the client really sent.
            res.set_content("ua: " + req.get_header_value("User-Agent"), "text/yaml");
        });
        s.Get("/missing", [](const httplib::Request &, httplib::Response &res) { res.status = 404; });
        s.Get("/hop", [this](const httplib::Request &, httplib::Response &res) {
            res.set_redirect(other.url(QStringLiteral("/profile")).toStdString());
        });
        // The target is relative, so the client has to resolve it against the first URL before it
        // can tell that the site is the same.
        s.Get("/self-hop", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/profile"); });
        other.server().Get("/profile", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(otherMutex);
            // The target includes the query, which is how a token carried across a redirect would
            // show.
            otherTargets.push_back(req.target);
            res.set_content("elsewhere", "text/plain");
        });
        server.start();
        other.start();
    }

    // The agent is a callable that reads `ua` when asked, so a test can change it under a live
    // Request. It holds `this`, so the Request must not outlive the fixture.
    Request makeRequest()
    {
        Request::Options options;
        options.proxyState = [] { return ProxyRuleState{}; };
        options.downloadUa = [this] { return ua; };
        return Request(std::move(options));
    }

    // Returns a copy made under the lock, because the other server's thread may be adding to the
    // list.
    [[nodiscard]] std::vector<std::string> seenElsewhere()
    {
        std::lock_guard lock(otherMutex);
        return otherTargets;
    }

    LocalHttpServer server;
    LocalHttpServer other;
    QString ua = QStringLiteral("first-agent");
    std::mutex otherMutex;
    std::vector<std::string> otherTargets;
};

TEST_F(DownloadTest, DownloadReadsBodyAndHeadersWithTheCurrentUserAgent)
{
    Request request = makeRequest();
    HttpResponse first = runTask(request.getFileResponseForUrl(server.url(QStringLiteral("/profile"))));
    EXPECT_EQ(first.statusCode, 200);
    EXPECT_EQ(first.text(), QStringLiteral("ua: first-agent"));
    // The server wrote the name with capitals, so the lookup must ignore case.
    EXPECT_EQ(first.header("content-disposition"), QStringLiteral("attachment; filename=\"home.yaml\""));
    // The same Request is used again, so an agent text stored when it was built would show up in
    // the second reply.
    ua = QStringLiteral("second-agent");
    HttpResponse second = runTask(request.getFileResponseForUrl(server.url(QStringLiteral("/profile"))));
    EXPECT_EQ(second.text(), QStringLiteral("ua: second-agent"));
}

TEST_F(DownloadTest, BadStatusBecomesTheNetworkExceptionTextAndTheLogHidesTheToken)
{
    LogCapture logs;
    Request request = makeRequest();
    try {
        runTask(request.getFileResponseForUrl(server.url(QStringLiteral("/missing?token=s3cret"))));
        FAIL() << "no error";
    } catch (const RequestMessageError &e) {
        // The caller gets only the general translated text. The status is found in the log, whose
        // line must leave out the token from the URL.
        EXPECT_EQ(e.text(), currentAppLocalizations().networkException());
    }
    EXPECT_TRUE(logs.contains(QStringLiteral("getFileResponseForUrl error bad response: status 404")));
    EXPECT_FALSE(logs.contains(QStringLiteral("s3cret")));
}

TEST_F(DownloadTest, ConnectionErrorPassesOnUnchanged)
{
    Request request = makeRequest();
    // The address is taken while the server still runs; after the stop nothing listens on that
    // port and the connection fails.
    const QString closed = other.url(QStringLiteral("/x"));
    other.stop();
    try {
        runTask(request.getFileResponseForUrl(closed));
        FAIL() << "no error";
    } catch (const HttpClientError &e) {
        // Unlike a bad status, this error keeps its type and kind and is not turned into a
        // RequestMessageError.
        EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
    }
}

TEST_F(DownloadTest, RedirectToAnotherSiteIsFollowedUnlessTheRequestCarriesCredentials)
{
    Request request = makeRequest();
    // A subscription token in the query stays with the first site.
    HttpResponse plain = runTask(request.getFileResponseForUrl(server.url(QStringLiteral("/hop?token=s3cret"))));
    EXPECT_EQ(plain.text(), QStringLiteral("elsewhere"));
    // The first request went to /hop?token=s3cret, but the redirect names /profile alone, and the
    // client must not add the query again.
    EXPECT_EQ(seenElsewhere(), std::vector<std::string>{"/profile"});

    struct Case {
        const char *name;
        QString url;
        QList<QPair<QByteArray, QByteArray>> headers;
        const char *body; // empty when the redirect is refused
    };
    // User info in the URL counts as credentials just as an Authorization header does.
    const QString withUser = QStringLiteral("http://user:pw@127.0.0.1:%1").arg(server.port());
    const Case cases[] = {
        {"authorization header", server.url(QStringLiteral("/hop")), {{"Authorization", "Bearer s3cret"}}, ""},
        {"user info", withUser + QStringLiteral("/hop"), {}, ""},
        {"user info, same site", withUser + QStringLiteral("/self-hop"), {}, "ua: first-agent"},
        {"authorization, same site", server.url(QStringLiteral("/self-hop")), {{"authorization", "Bearer s3cret"}},
         "ua: first-agent"},
    };
    for (const Case &c : cases) {
        HttpClient::Options options;
        options.headers = c.headers;
        try {
            // Uses the download client directly, so a refusal arrives as an HttpClientError with
            // its own message.
            HttpResponse response = runTask(request.downloadClient().get(QUrl(c.url), options));
            // If a redirect that should be refused were followed, the body would be "elsewhere"
            // and differ from the empty text expected here.
            EXPECT_EQ(response.text(), QString::fromLatin1(c.body)) << c.name;
        } catch (const HttpClientError &e) {
            EXPECT_STREQ(c.body, "") << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("another site"))) << c.name << ": " << e.what();
        }
    }
    // The one entry is the plain download at the start of the test; none of the four cases may add
    // another.
    EXPECT_EQ(seenElsewhere().size(), 1u) << "credentials never reach the other site";
}

TEST(RedirectRuleTest, RefusalsByAddress)
{
    struct Case {
        const char *from;
        const char *to;
        bool credentials;
        const char *refusal; // a part of the text, or empty when followed
    };
    // A site is scheme, host and port: port 443 equals no port for https and host names ignore
    // case, but http to https on one host is another site. A step down to http is refused even
    // without credentials, and that reason comes first when the host changes too. A change of site
    // alone is refused only with credentials.
    const Case cases[] = {
        {"https://a.test/sub?token=1", "https://b.test/x", false, ""},
        {"http://a.test/sub", "https://b.test/x", false, ""},
        {"https://a.test/sub", "https://a.test:443/x", true, ""},
        {"http://a.test/sub", "http://A.TEST:80/x", true, ""},
        {"https://a.test/sub", "http://a.test/x", false, "down to http"},
        {"https://a.test/sub", "http://b.test/x", true, "down to http"},
        {"https://a.test/sub", "https://b.test/x", true, "another site"},
        {"https://a.test/sub", "https://a.test:8443/x", true, "another site"},
        {"http://a.test/sub", "https://a.test/x", true, "another site"},
        {"https://a.test/sub", "file:///etc/passwd", false, "only http and https"},
        {"https://a.test/sub", "data:text/plain,x", false, "only http and https"},
    };
    for (const Case &c : cases) {
        const auto refusal = redirectRefusal(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to)),
                                             c.credentials);
        // An empty text stands for a redirect that is followed, for which redirectRefusal gives no
        // value.
        if (*c.refusal == '\0')
            EXPECT_FALSE(refusal) << c.from << " -> " << c.to;
        else
            EXPECT_TRUE(refusal && refusal->contains(QString::fromLatin1(c.refusal))) << c.from << " -> " << c.to;
    }
}

TEST_F(DownloadTest, RunningProxyCarriesRequestsToLocalhost)
{
    // An ordinary server is enough as the proxy: for plain http a client sends the proxy the whole
    // URL as request target, which the pattern .* accepts.
    LocalHttpServer proxy;
    std::mutex mutex;
    std::string target;
    proxy.server().Get(".*", [&](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(mutex);
        target = req.target;
        res.set_content("via proxy", "text/plain");
    });
    proxy.start();
    Request::Options options;
    options.proxyState = [&] { return ProxyRuleState{true, false, proxy.port()}; };
    Request request(std::move(options));
    const QString url = QStringLiteral("http://localhost:%1/profile").arg(server.port());
    HttpResponse response = runTask(request.getTextResponseForUrl(url));
    EXPECT_EQ(response.text(), QStringLiteral("via proxy"));
    std::lock_guard lock(mutex);
    // A direct request would carry only /profile, so the full URL proves that the proxy was asked.
    EXPECT_EQ(QString::fromStdString(target), url);
}

// Seven local sources, each with its own server so none waits for a connection slot.
class IpCheckTest : public ::testing::Test {
protected:
    // The handler treats `answer` and `status` alike, sending the status and any body; the two
    // names only tell the reader what a row is about. `hang` is the one that behaves differently.
    enum class Kind { answer, status, hang };
    // Hanging is the default, so an array written as {} gives seven silent sources and a test
    // fills in just those that should reply.
    struct Behaviour {
        Kind kind = Kind::hang;
        std::string body;
        int status = 200;
        std::chrono::milliseconds delay = 0ms;
    };

    void start(std::array<Behaviour, 7> behaviours)
    {
        const QList<IpSource> defaults = defaultIpSources();
        for (int i = 0; i < 7; ++i) {
            auto server = std::make_unique<LocalHttpServer>();
            // The pointer stays good after the unique_ptr is moved into `servers`, as only the
            // ownership moves and not the server.
            LocalHttpServer *raw = server.get();
            // Copied for the handler, which runs long after the array passed to start() is gone.
            const Behaviour b = behaviours[std::size_t(i)];
            server->server().Get(".*", [this, raw, b](const httplib::Request &, httplib::Response &res) {
                ++requests;
                std::this_thread::sleep_for(b.delay);
                if (b.kind == Kind::hang)
                    return raw->hang(res);
                res.status = b.status;
                if (!b.body.empty())
                    res.set_content(b.body, "application/json");
            });
            server->start();
            // The default source is kept for its field names and only its URL is changed, so the
            // real parsing rules are tested. The path is kept as well, with "/" in place of an
            // empty one.
            IpSource source = defaults[i];
            source.url = QUrl(server->url(source.url.path().isEmpty() ? QStringLiteral("/") : source.url.path()));
            sources << source;
            servers.push_back(std::move(server));
        }
    }

    // Copies `sources` as they are now, so call start() first.
    Request makeRequest(std::chrono::milliseconds timeout = 10s, Scheduler *clock = nullptr)
    {
        Request::Options options;
        options.proxyState = [] { return ProxyRuleState{}; };
        options.ipSources = sources;
        options.ipSourceTimeout = timeout;
        options.scheduler = clock;
        return Request(std::move(options));
    }

    // Adds up, over the servers, the hanging requests that the client gave up.
    [[nodiscard]] int aborted() const
    {
        int n = 0;
        for (const auto &s : servers)
            n += s->aborted;
        return n;
    }

    std::vector<std::unique_ptr<LocalHttpServer>> servers;
    QList<IpSource> sources;
    std::atomic<int> requests = 0;
};

TEST_F(IpCheckTest, FastestSourceWinsAndTheRestAreAborted)
{
    std::array<Behaviour, 7> b{};
    // The delay gives the other requests time to reach their servers, so there is something to
    // abort when this one wins.
    b[4] = {Kind::answer, R"({"query":"203.0.113.7","countryCode":"NL"})", 200, 50ms};
    start(b);
    Request request = makeRequest();
    const Result<IpInfo> result = runTask(request.checkIp(CancelToken()));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.data, (IpInfo{QStringLiteral("203.0.113.7"), QStringLiteral("NL")}));
    // Seven sources less the winner leave six. The servers notice the closed connections a little
    // later, hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return aborted() == 6; }, 5s)) << aborted();
}

TEST_F(IpCheckTest, EachSourceReadsItsOwnFields)
{
    // The address is the same everywhere but each country code is unique, so the result shows
    // which source was read. A source reading a neighbour's field name would find no country.
    const std::array<std::pair<const char *, const char *>, 7> bodies{{
        {R"({"ip":"1.1.1.1","country_code":"A1"})", "A1"},
        {R"({"ip":"1.1.1.1","cc":"A2"})", "A2"},
        {R"({"ip":"1.1.1.1","country_code":"A3"})", "A3"},
        {R"({"ip":"1.1.1.1","cc":"A4"})", "A4"},
        {R"({"query":"1.1.1.1","countryCode":"A5"})", "A5"},
        {R"({"ip":"1.1.1.1","country_code":"A6"})", "A6"},
        {R"({"ip":"1.1.1.1","country":"A7"})", "A7"},
    }};
    for (std::size_t winner = 0; winner < 7; ++winner) {
        // start() appends, so without clearing, the second round would have fourteen sources, the
        // first seven still pointing at the old servers.
        servers.clear();
        sources.clear();
        std::array<Behaviour, 7> b{};
        b[winner] = {Kind::answer, bodies[winner].first, 200, 0ms};
        start(b);
        Request request = makeRequest();
        const Result<IpInfo> result = runTask(request.checkIp(CancelToken()));
        ASSERT_TRUE(result.data) << winner;
        EXPECT_EQ(result.data->countryCode, QString::fromLatin1(bodies[winner].second));
    }
}

TEST_F(IpCheckTest, MissingCountryCountsAsFailureAndAllFailingGivesNone)
{
    // The result alone cannot tell why a source was dropped, so the log is captured to show that
    // broken JSON and an empty body each took their own path.
    LogCapture logs;
    std::array<Behaviour, 7> b{};
    b[0] = {Kind::answer, R"({"ip":"1.1.1.1"})", 200, 0ms};
    // The field is there but holds a number, which must count as no country and not be turned into
    // the text "7".
    b[1] = {Kind::answer, R"({"ip":"1.1.1.1","cc":7})", 200, 0ms};
    b[2] = {Kind::status, "", 404, 0ms};
    b[3] = {Kind::status, "", 200, 0ms}; // no body
    b[4] = {Kind::status, "", 204, 0ms};
    b[5] = {Kind::answer, "not json", 200, 0ms};
    b[6] = {Kind::status, "", 500, 0ms};
    start(b);
    Request request = makeRequest();
    const Result<IpInfo> result = runTask(request.checkIp(CancelToken()));
    // Having no usable answer is not an error: the result is a success without data, which callers
    // must check before reading it.
    EXPECT_TRUE(result.isSuccess());
    EXPECT_FALSE(result.data);
    EXPECT_TRUE(logs.contains(QStringLiteral("checkIp error invalid json")));
    EXPECT_TRUE(logs.contains(QStringLiteral("checkIp data empty")));
}

TEST_F(IpCheckTest, SourcesThatHangEndAtTheirTimeOut)
{
    start({});
    test::FakeScheduler clock;
    std::optional<Result<IpInfo>> result;
    Request request = makeRequest(10s, &clock);
    auto check = checkInto(request, result);
    // All seven are asked before the clock moves at all, which shows that they run side by side
    // and that one time-out covers the whole check.
    ASSERT_TRUE(test::waitUntil([&] { return requests == 7; }));
    clock.advance(10s - 1ms);
    EXPECT_FALSE(result);
    clock.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isSuccess());
    EXPECT_FALSE(result->data);
}

TEST_F(IpCheckTest, CallerCancellingGivesCancelled)
{
    start({});
    Request request = makeRequest();
    CancelToken token;
    // The callback cancels its own copy of the token, so copies must share one state for the
    // running check to notice. The timer fires in the event loop that runTask runs.
    QTimer::singleShot(50, [token]() mutable { token.cancel(); });
    const Result<IpInfo> result = runTask(request.checkIp(token));
    // This is what sets cancelling apart from seven failed sources, which give a success without
    // data.
    EXPECT_FALSE(result.isSuccess());
    EXPECT_EQ(result.message, QStringLiteral("cancelled"));
}

} // namespace
} // namespace marigold
