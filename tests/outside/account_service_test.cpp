/*
 * Runs the account service as a separate process and checks its answers over real TLS, from
 * sign-in and subscription to name lookup, fault switches and shutdown. Each fixture test starts
 * its own service, whose reported values supply the port, CA file, e-mail and password. Requests
 * mostly go through the fixture's helpers, which open a new connection each time, while rawGet
 * serves the tests that read the reply as raw bytes. Fault switches are changed while the service
 * runs and act on later requests. The AccountServiceStart tests create the process themselves,
 * because starting it is what they check.
 */
#include "support/account_service_process.h"
#include "support/run_task.h"

#include <httplib.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace marigold::test;
using WireJson = nlohmann::ordered_json;

namespace {

constexpr const char *kApi = "/mariapi/v1";

// A GET as raw bytes on the wire, through Qt's TLS, trusting only the given CA.
QByteArray rawGet(const QString &host, quint16 port, const QString &ca, const QByteArray &target)
{
    QSslSocket socket;
    QSslConfiguration config = socket.sslConfiguration();
    config.setCaCertificates(QSslCertificate::fromPath(ca));
    socket.setSslConfiguration(config);
    socket.connectToHostEncrypted(host, port);
    // A failed handshake gives an empty result, which then fails the caller's check of the status
    // line.
    if (!socket.waitForEncrypted(5000))
        return {};
    // Asking the server to close the connection is what ends the read loop below. On a connection
    // kept open, the loop would run on until 5 seconds passed without data.
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host.toUtf8() + "\r\nConnection: close\r\n\r\n");
    QByteArray out;
    while (socket.waitForReadyRead(5000))
        out += socket.readAll();
    // Picks up bytes that are still buffered when the wait reports the closed connection.
    return out + socket.readAll();
}

// Requests through real TLS, trusting only the service's own CA.
class AccountServiceTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running against a service that never started.
    void SetUp() override { ASSERT_TRUE(service.start()) << service.errorOutput().toStdString(); }

    // Port 0 stands for the service's own port, read at each call, so requests still reach the
    // service after a restart on another port. The caller owns the client and may change its
    // timeouts without affecting other requests.
    std::unique_ptr<httplib::SSLClient> client(const std::string &host = "localhost", quint16 port = 0) const
    {
        auto c = std::make_unique<httplib::SSLClient>(host, port ? port : service.port());
        c->set_ca_cert_path(service.ca().toStdString());
        c->enable_server_certificate_verification(true);
        c->set_connection_timeout(5);
        c->set_read_timeout(10);
        return c;
    }

    // An empty token sends no authorization header at all, which is how the tests make a request
    // without a sign-in.
    httplib::Result get(const std::string &path, const std::string &token = {}) const
    {
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("authorization", token);
        return client()->Get(path.c_str(), headers);
    }

    // The values are encoded so that they arrive exactly as given: a trailing space in the
    // password travels as %20 and is part of what the service compares.
    httplib::Result login(const std::string &email, const std::string &password) const
    {
        const std::string form = "email=" + QUrl::toPercentEncoding(QString::fromStdString(email)).toStdString()
                                 + "&password=" + QUrl::toPercentEncoding(QString::fromStdString(password)).toStdString();
        return client()->Post((std::string(kApi) + "/passport/auth/login").c_str(), form, "application/x-www-form-urlencoded");
    }

    httplib::Result changePassword(const std::string &token, const WireJson &body) const
    {
        return client()->Post((std::string(kApi) + "/user/changePassword").c_str(), {{"authorization", token}}, body.dump(),
                              "application/json");
    }

    // An empty argument means the password the service reported at start. Any refusal or lost
    // connection gives an empty string, so callers can tell success by the token alone.
    std::string signIn(const std::string &password = {}) const
    {
        const auto reply = login(email(), password.empty() ? service.value("password").toStdString() : password);
        if (!reply || reply->status != 200)
            return {};
        return body(reply)["data"]["auth_data"].get<std::string>();
    }

    [[nodiscard]] std::string email() const { return service.value("email").toStdString(); }

    // Parsing is told not to throw: text that is not JSON gives a discarded value, and a missing
    // reply gives a null one. The checks on the content then fail instead of an exception ending
    // the test.
    static WireJson body(const httplib::Result &reply)
    {
        return reply ? WireJson::parse(reply->body, nullptr, false) : WireJson();
    }

    AccountServiceProcess service;
};

TEST_F(AccountServiceTest, AccountRoutesAnswerWithTheShapesTheClientReads)
{
    EXPECT_EQ(get("/")->status, 200) << "the root answers, as the endpoint probe expects";

    const std::string token = signIn();
    // The token is needed by the requests below, so a failed sign-in, which gives an empty string,
    // stops the test here.
    ASSERT_EQ(token.size(), 64u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(QString::fromStdString(token)).hasMatch());

    const WireJson info = body(get(std::string(kApi) + "/user/info", token));
    EXPECT_EQ(info["data"]["email"], email());
    EXPECT_TRUE(info["data"]["balance"].is_number_integer());
    EXPECT_TRUE(info["data"]["commission_balance"].is_number_integer());

    const WireJson subscribe = body(get(std::string(kApi) + "/user/getSubscribe", token))["data"];
    std::vector<std::string> keys;
    for (const auto &[key, value] : subscribe.items())
        keys.push_back(key);
    for (const char *key : {"email", "subscribe_url", "u", "d", "transfer_enable", "expired_at", "plan_id", "plan"})
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
    EXPECT_TRUE(QString::fromStdString(subscribe["subscribe_url"]).startsWith(service.value("subscription")));
    EXPECT_EQ(subscribe["plan"]["id"], subscribe["plan_id"]);
    EXPECT_TRUE(subscribe["plan"]["name"].is_string());
    EXPECT_GT(subscribe["expired_at"].get<qint64>(), QDateTime::currentSecsSinceEpoch());

    EXPECT_EQ(body(get(std::string(kApi) + "/user/checkLogin", token))["data"]["is_login"], true);

    // The query must not keep the path from matching the manifest route.
    const auto manifest = get("/manifest.json?t=1700000000000");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->status, 200);
    EXPECT_EQ(body(manifest)["schema_version"], 1);
    EXPECT_TRUE(body(manifest)["version"].is_string());

    EXPECT_EQ(get("/mariapi/v1/user/nothing")->status, 404);
    // The path exists but takes only POST, so the answer is 405 with the permitted method, unlike
    // the 404 for an unknown path above.
    const auto wrongMethod = get(std::string(kApi) + "/passport/auth/login");
    EXPECT_EQ(wrongMethod->status, 405);
    EXPECT_EQ(wrongMethod->get_header_value("Allow"), "POST");
}

TEST_F(AccountServiceTest, WrongPasswordsAndEndedTokensAreRefused)
{
    const std::string password = service.value("password").toStdString();
    // A wrong password and an unknown address must get the same answer, so the reply does not tell
    // which accounts exist. The third pair shows that a trailing space is not trimmed away.
    for (const auto &[who, secret] : std::vector<std::pair<std::string, std::string>>{
             {email(), "not-the-password"}, {"nobody@marigold.test", password}, {email(), password + " "}}) {
        const auto reply = login(who, secret);
        EXPECT_EQ(reply->status, 400) << who;
        EXPECT_EQ(body(reply)["message"], "Incorrect email or password");
        EXPECT_FALSE(body(reply).contains("data"));
    }
    // An empty field is an invalid form rather than a wrong password, hence 422. The general
    // message repeats the first error of the field.
    const auto incomplete = login(email(), "");
    EXPECT_EQ(incomplete->status, 422);
    EXPECT_EQ(body(incomplete)["errors"]["password"][0], body(incomplete)["message"]);
    EXPECT_EQ(login("DEMO@marigold.test", password)->status, 200) << "e-mail addresses match in any letter case";

    // Two sign-ins of the same account are live at once. The password change below is made with
    // the second and has to end the first.
    const std::string other = signIn();
    const std::string mine = signIn();
    // In turn: no header, a token of the right form that was not issued, a real one with a
    // character too many, and a real one behind a scheme prefix. The token must match as a whole.
    for (const std::string &bad : {std::string(), std::string(64, '0'), mine + "0", "Bearer " + mine})
        for (const char *route : {"/user/info", "/user/getSubscribe", "/user/checkLogin"}) {
            const auto reply = get(std::string(kApi) + route, bad);
            EXPECT_EQ(reply->status, 403) << route << " with " << bad;
            EXPECT_TRUE(body(reply)["message"].is_string());
        }

    // The refused attempts come before the accepted one. They must leave the password as it is, or
    // the old password would no longer work for the change that follows.
    EXPECT_EQ(changePassword(mine, {{"old_password", "wrong"}, {"new_password", "a-new-password"}})->status, 400);
    const auto tooShort = changePassword(mine, {{"old_password", password}, {"new_password", "short"}});
    EXPECT_EQ(tooShort->status, 422);
    EXPECT_TRUE(body(tooShort)["errors"]["new_password"].is_array());
    // The token is checked too: with a correct old password and a valid new one, a bad token still
    // gives 403.
    EXPECT_EQ(changePassword(other + "0", {{"old_password", password}, {"new_password", "a-new-password"}})->status, 403);

    const auto changed = changePassword(mine, {{"old_password", password}, {"new_password", "a-new-password"}});
    ASSERT_EQ(changed->status, 200);
    EXPECT_EQ(body(changed)["data"], true);
    EXPECT_EQ(get(std::string(kApi) + "/user/checkLogin", other)->status, 403) << "the change ends the other sign-ins";
    EXPECT_EQ(get(std::string(kApi) + "/user/checkLogin", mine)->status, 200) << "but not the one that made it";
    // The old password stops working as soon as the change is made, and the new one signs in.
    EXPECT_EQ(login(email(), password)->status, 400);
    EXPECT_FALSE(signIn("a-new-password").empty());

    // Neither passwords nor tokens are kept as they are.
    QFile users(service.stateDir() + "/users.json");
    ASSERT_TRUE(users.open(QIODevice::ReadOnly));
    // Neither the group nor others may read or write the file, so the masked bits have to be 0.
    EXPECT_EQ(users.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    const QByteArray stored = users.readAll();
    // Covers the ended token and the replaced password as well as the current ones.
    for (const std::string &secret : {mine, other, std::string("a-new-password"), password})
        EXPECT_FALSE(stored.contains(QByteArray::fromStdString(secret))) << secret;
}

TEST_F(AccountServiceTest, SignInsAndPasswordsOutliveARestart)
{
    // All three values are fetched before the restart, because the second start runs without
    // --demo and reports no password.
    const std::string token = signIn();
    const std::string password = service.value("password").toStdString();
    const std::string demo = email();
    ASSERT_EQ(service.terminate(), 0);
    // Only the state directory links the two processes, so a token issued by the first and
    // accepted by the second must have been restored from there.
    ASSERT_TRUE(service.start({QStringLiteral("--state-dir"), service.stateDir()}));
    EXPECT_EQ(get(std::string(kApi) + "/user/checkLogin", token)->status, 200);
    EXPECT_EQ(login(demo, password)->status, 200);
    EXPECT_FALSE(service.ready().contains("password")) << "without --demo no sign-in is printed";
}

TEST_F(AccountServiceTest, DohAnswersTheNamesItServes)
{
    const QUrl doh(service.value("doh"));
    EXPECT_EQ(doh.host(), "127.0.0.1") << "the resolver is reached without a name lookup";
    auto dohClient = client("127.0.0.1");
    const auto query = [&](const std::string &name, const std::string &type) {
        return dohClient->Get(("/dns-query?name=" + name + "&type=" + type).c_str(), {{"accept", "application/dns-json"}});
    };

    const auto a = query("account.marigold.test", "A");
    ASSERT_TRUE(a) << "the address certificate fits the resolver's address";
    EXPECT_EQ(a->get_header_value("Content-Type"), "application/dns-json");
    const WireJson answer = body(a);
    EXPECT_EQ(answer["Status"], 0);
    ASSERT_EQ(answer["Answer"].size(), 1u);
    // Type 1 is an IPv4 address record in DNS.
    EXPECT_EQ(answer["Answer"][0]["type"], 1);
    EXPECT_EQ(answer["Answer"][0]["data"], "127.0.0.1");

    // The name is matched in any letter case and with the final dot of a full DNS name. It exists
    // but has no IPv6 address, so the status is 0 without an answer, while the unknown name below
    // gets 3, the DNS code for a name that does not exist.
    const WireJson aaaa = body(query("Account.Marigold.Test.", "AAAA"));
    EXPECT_EQ(aaaa["Status"], 0);
    EXPECT_FALSE(aaaa.contains("Answer")) << "listening on IPv4 only, there is no IPv6 address to give";
    EXPECT_EQ(body(query("elsewhere.test", "A"))["Status"], 3);
    EXPECT_EQ(query("", "A")->status, 400);
}

// Each name has a certificate of its own, checked the way the client checks it.
TEST_F(AccountServiceTest, CertificatesFitTheNameTheClientAsksFor)
{
    // Connects to the same address each time and varies only the name that is announced and
    // checked, so no name lookup is needed. Returns whether the handshake succeeded, with the DNS
    // names and addresses listed in the certificate, or an empty list on failure.
    const auto handshake = [&](const QString &peerName) {
        QSslSocket socket;
        QSslConfiguration config = socket.sslConfiguration();
        config.setCaCertificates(QSslCertificate::fromPath(service.ca()));
        socket.setSslConfiguration(config);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port(), peerName);
        const bool encrypted = socket.waitForEncrypted(5000);
        return std::pair{encrypted, encrypted ? socket.peerCertificate().subjectAlternativeNames().values() : QStringList()};
    };
    EXPECT_EQ(handshake(QStringLiteral("account.marigold.test")), std::pair(true, QStringList{"account.marigold.test"}));
    EXPECT_EQ(handshake(QStringLiteral("localhost")), std::pair(true, QStringList{"localhost"}));
    EXPECT_TRUE(handshake(QString()).first) << "an address is checked against the address certificate";
    // The connection reaches the same service, but no certificate fits this name, so the handshake
    // has to fail.
    EXPECT_FALSE(handshake(QStringLiteral("other.marigold.test")).first);

    auto untrusting = std::make_unique<httplib::SSLClient>("localhost", service.port());
    untrusting->enable_server_certificate_verification(true);
    untrusting->set_ca_cert_path("/nonexistent-ca.pem");
    EXPECT_FALSE(untrusting->Get("/")) << "nothing but the printed CA vouches for the service";
}

TEST_F(AccountServiceTest, SubscriptionCarriesTheQuotaAndAFileName)
{
    const WireJson subscribe = body(get(std::string(kApi) + "/user/getSubscribe", signIn()))["data"];
    const QUrl url(QString::fromStdString(subscribe["subscribe_url"]));
    // Read as raw bytes so that the header lines can be compared exactly as sent, including their
    // letter case and line ends.
    const QByteArray download = rawGet(url.host(), quint16(url.port()), service.ca(), url.path().toUtf8());
    ASSERT_TRUE(download.startsWith("HTTP/1.1 200 ")) << download.toStdString();
    // Adding 2 keeps the line end of the last header, so a search text that ends in a line break
    // also matches there.
    const QByteArray head = download.left(download.indexOf("\r\n\r\n") + 2);
    // The expected header is built from the numbers of the JSON reply, so the two ways of
    // reporting the quota must agree.
    const QByteArray quota = "subscription-userinfo: upload=" + QByteArray::fromStdString(subscribe["u"].dump()) + "; download="
                             + QByteArray::fromStdString(subscribe["d"].dump()) + "; total="
                             + QByteArray::fromStdString(subscribe["transfer_enable"].dump())
                             + "; expire=" + QByteArray::fromStdString(subscribe["expired_at"].dump()) + "\r\n";
    EXPECT_TRUE(head.contains(quota)) << head.toStdString();
    EXPECT_TRUE(head.contains("content-disposition: attachment; filename=\"marigold.yaml\"; filename*=UTF-8''MARIGOLD%20Demo\r\n"))
        << head.toStdString();
    EXPECT_TRUE(download.contains("\r\n\r\n# MARIGOLD demo subscription"));
    EXPECT_TRUE(download.contains("proxy-groups:"));

    // An unknown token and a missing one are both answered as not found.
    EXPECT_EQ(get("/sub/" + std::string(32, '0'))->status, 404);
    EXPECT_EQ(get("/sub/")->status, 404);
    EXPECT_EQ(service.errorOutput().indexOf(url.path().toUtf8()), -1) << "the log never shows a subscription token";
}

TEST_F(AccountServiceTest, IpSourcesAnswerWithTheirFieldPairs)
{
    // The order matters: row i names the address field and the country field expected from source
    // i. A source added, removed or moved in the service needs the same change here.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"ip", "country_code"}, {"ip", "cc"}, {"ip", "country_code"}, {"ip", "cc"},
        {"query", "countryCode"}, {"ip", "country_code"}, {"ip", "country"},
    };
    const WireJson sources = service.endpoints()["ipSources"];
    ASSERT_EQ(sources.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QUrl url(QString::fromStdString(sources[i]));
        // Index 4, the source with query and countryCode, is the only one served over plain HTTP.
        EXPECT_EQ(url.scheme(), i == 4 ? "http" : "https") << i;
        const httplib::Result reply = url.scheme() == QLatin1String("http")
                                          ? httplib::Client(url.host().toStdString(), url.port()).Get(url.path().toStdString().c_str())
                                          : client(url.host().toStdString(), quint16(url.port()))->Get(url.path().toStdString().c_str());
        ASSERT_TRUE(reply) << i;
        const WireJson answer = body(reply);
        EXPECT_EQ(answer[fields[i].first], "127.0.0.1") << i;
        EXPECT_TRUE(answer[fields[i].second].is_string()) << i;
    }
}

TEST_F(AccountServiceTest, EachFaultSwitchTakesEffect)
{
    const std::string info = std::string(kApi) + "/user/info";
    const std::string token = signIn();
    struct Case {
        const char *name;
        WireJson fault;
        int status;
        std::function<void(const httplib::Response &)> check;
    };
    // Each row gives a fault for the getUserInfo route, the status it must produce and a check of
    // the body. A status alone leaves the normal body in place, so 500 still carries the e-mail.
    // The row with errors sets no status and must get 422, while a replaced body goes out with
    // 200.
    const std::vector<Case> cases = {
        {"status keeps the body", {{"status", 500}}, 500,
         [&](const auto &r) { EXPECT_EQ(WireJson::parse(r.body)["data"]["email"], email()); }},
        {"201 keeps the body", {{"status", 201}}, 201,
         [&](const auto &r) { EXPECT_EQ(WireJson::parse(r.body)["data"]["email"], email()); }},
        {"empty body", {{"empty-body", true}}, 200, [](const auto &r) { EXPECT_EQ(r.body, ""); }},
        {"invalid JSON", {{"invalid-json", true}}, 200,
         [](const auto &r) { EXPECT_TRUE(WireJson::parse(r.body, nullptr, false).is_discarded()); }},
        {"422 errors", {{"errors", {{"email", {"first", "second"}}}}, {"message", "general"}}, 422,
         [](const auto &r) {
             EXPECT_EQ(WireJson::parse(r.body), (WireJson{{"message", "general"}, {"errors", {{"email", {"first", "second"}}}}}));
         }},
        {"403 with a message", {{"status", 403}, {"message", "Session gone"}}, 403,
         [](const auto &r) { EXPECT_EQ(WireJson::parse(r.body), (WireJson{{"message", "Session gone"}})); }},
        {"403 without a body", {{"status", 403}, {"empty-body", true}}, 403, [](const auto &r) { EXPECT_EQ(r.body, ""); }},
        {"any body", {{"body", {{"data", "true"}}}}, 200,
         [](const auto &r) { EXPECT_EQ(WireJson::parse(r.body), (WireJson{{"data", "true"}})); }},
    };
    for (const Case &c : cases) {
        // The service is already running, so the switch has to take effect without a restart.
        service.setFaults({{"getUserInfo", c.fault}});
        const auto reply = get(info, token);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->status, c.status) << c.name;
        // Reached only with a reply in hand, since the assertion above stops the test when there
        // is none.
        c.check(*reply);
        // Asked while the fault is still set, to show that it stays with its own route.
        EXPECT_EQ(get(std::string(kApi) + "/user/checkLogin", token)->status, 200) << "other routes keep working";
    }

    service.setFaults({{"getUserInfo", {{"delay-ms", 300}}}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(get(info, token)->status, 200);
    // Only the lower bound is checked, as a slow machine may add any amount of time.
    EXPECT_GE(clock.elapsed(), 300);

    service.clearFaults();
    EXPECT_EQ(body(get(info, token))["data"]["email"], email()) << "cleared switches take effect at once";
}

TEST_F(AccountServiceTest, RedirectsLeadToTheSameOrAnotherOrigin)
{
    const std::string token = signIn();
    const std::string info = std::string(kApi) + "/user/info";
    // An origin includes the port, so the cross-origin case keeps the host localhost and differs
    // by port alone.
    for (const char *kind : {"same-origin", "cross-origin"}) {
        service.setFaults({{"getUserInfo", {{"redirect", kind}}}});
        const auto reply = get(info + "?x=1", token);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 302);
        const QUrl location(QString::fromStdString(reply->get_header_value("Location")));
        EXPECT_EQ(location.scheme(), "https");
        EXPECT_EQ(location.host(), "localhost");
        // The target is the original path behind a prefix, with the query carried over unchanged.
        EXPECT_EQ(location.path().toStdString(), "/redirected" + info);
        EXPECT_EQ(location.query(), "x=1");
        // Both sides are truth values: the port must match for same-origin and must differ for
        // cross-origin.
        EXPECT_EQ(location.port() == service.port(), std::string(kind) == "same-origin") << kind;

        // The target answers as the route itself, without the fault.
        httplib::Headers headers{{"authorization", token}};
        // The redirect is followed by hand to the port it names. The token is sent again, as the
        // target needs it like the route itself.
        const auto followed = client("localhost", quint16(location.port()))->Get(location.path().toStdString().c_str(), headers);
        ASSERT_TRUE(followed) << kind;
        EXPECT_EQ(body(followed)["data"]["email"], email()) << kind;
    }
    // A given status replaces the usual 302. The wrong password does not matter, because the
    // redirect is sent in place of the normal 400.
    service.setFaults({{"login", {{"redirect", "same-origin"}, {"status", 307}}}});
    EXPECT_EQ(login(email(), "x")->status, 307);
}

TEST_F(AccountServiceTest, AHungRouteHoldsOnlyItsOwnRequestAndStopsWithTheService)
{
    service.setFaults({{"manifest", {{"hang", true}}}});
    auto patient = client();
    // One second instead of the usual ten, since this request is expected to run into its limit.
    patient->set_read_timeout(1);
    const auto hung = patient->Get("/manifest.json");
    EXPECT_FALSE(hung);
    EXPECT_EQ(hung.error(), httplib::Error::Read);
    // Answered while the manifest fault is still set, so the hung route does not block the others.
    EXPECT_EQ(get("/")->status, 200);

    // A second hung request is sent from another thread, so that one is open when the service is
    // told to stop.
    auto waiting = std::async(std::launch::async, [this] { return client()->Get("/manifest.json"); });
    // Gives the request time to reach the service before the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(service.terminate(), 0);
    // The waiting client would hold on for 10 seconds, so ending within 5 shows that the service
    // does not wait for it to give up.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(service.errorOutput().contains("stopped"));
    // The request uses the fixture, so it has to end before the test does. Its result is not
    // checked.
    waiting.wait();
}

TEST(AccountServiceStart, RefusesAddressesOffLoopback)
{
    for (const char *address : {"0.0.0.0", "::", "192.0.2.1", "localhost-ish"}) {
        AccountServiceProcess service;
        EXPECT_FALSE(service.start({QStringLiteral("--listen"), QString::fromLatin1(address)})) << address;
        EXPECT_EQ(service.process().state(), QProcess::NotRunning);
        EXPECT_NE(service.process().exitCode(), 0) << address;
        // A refused start prints nothing on standard output and names the offending option on the
        // error output.
        EXPECT_TRUE(service.standardOutput().isEmpty()) << address;
        EXPECT_TRUE(service.errorOutput().contains("--listen")) << address;
    }
}

TEST(AccountServiceStart, BrokenFaultFilesAndBusyPortsFailLoudly)
{
    AccountServiceProcess broken;
    // Set before the start, so the unknown route name is met while the service starts up. The
    // error output must name it.
    broken.setFaults({{"nosuchroute", {{"status", 500}}}});
    EXPECT_FALSE(broken.start());
    EXPECT_TRUE(broken.errorOutput().contains("nosuchroute"));

    QTcpServer busy;
    // Port 0 lets the system pick a free port, which stays taken as long as busy is in scope. The
    // service must then fail rather than move to another port.
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, 0));
    AccountServiceProcess second;
    EXPECT_FALSE(second.start({QStringLiteral("--port"), QString::number(busy.serverPort())}));
    EXPECT_NE(second.process().exitCode(), 0);
}

TEST(AccountServiceStart, ServesOnIpv6Loopback)
{
    QTcpServer probe;
    // A machine without IPv6 loopback skips the test instead of failing it.
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        GTEST_SKIP() << "no IPv6 loopback here";
    probe.close();
    AccountServiceProcess service;
    ASSERT_TRUE(service.start({QStringLiteral("--listen"), QStringLiteral("::1")})) << service.errorOutput().toStdString();
    EXPECT_EQ(QUrl(service.value("doh")).host(), "::1");
    // The mirror image of the IPv4 case: listening on ::1, the service has an IPv6 address to give
    // for its name.
    const QByteArray reply = rawGet(QStringLiteral("::1"), service.port(), service.ca(), "/dns-query?name=account.marigold.test&type=AAAA");
    ASSERT_TRUE(reply.startsWith("HTTP/1.1 200 ")) << reply.toStdString();
    // The offset of 4 steps over the blank line that ends the headers. The rest is parsed as it
    // came, so the body must arrive in one plain piece.
    const WireJson answer = WireJson::parse(reply.mid(reply.indexOf("\r\n\r\n") + 4).toStdString());
    ASSERT_EQ(answer["Answer"].size(), 1u);
    EXPECT_EQ(answer["Answer"][0]["data"], "::1");
}

} // namespace
