// The account client against the real account service over HTTPS.

#include "account/account_fixture.h"

#include "models/update_manifest.h"
#include "net/http_client.h"
#include "net/request.h"
#include "support/fake_scheduler.h"
#include "support/local_http_server.h"
#include "support/qt_printers.h"

#include <mutex>

namespace marigold::test {
namespace {

using Json = nlohmann::ordered_json;

// The refusal a call ends in: its message and status.
template<typename T>
std::pair<QString, std::optional<int>> refusal(QCoro::Task<T> task)
{
    // Catches the client's own refusals alone. A transport or format error passes through to the
    // test, so it cannot be mistaken for a refusal.
    try {
        runTask(std::move(task));
    } catch (const MariAccountApiException &e) {
        EXPECT_STREQ(e.what(), e.message().toUtf8().constData()) << "the text form is the message alone";
        return {e.message(), e.statusCode()};
    }
    // Reached when the call succeeded; the empty pair lets the test go on to its next check.
    ADD_FAILURE() << "the call did not fail with MariAccountApiException";
    return {};
}

TEST(MariAccountApiUrl, PrefixAndOneTrailingSlashAreOptional)
{
    const QString expected = QStringLiteral("https://a.test:8443/mariapi/v1/user/info");
    // The four bases differ in the prefix and the last slash, and all must give one URL, with the
    // prefix neither missing nor doubled.
    for (const char *base : {"https://a.test:8443", "https://a.test:8443/", "https://a.test:8443/mariapi/v1",
                             "https://a.test:8443/mariapi/v1/"})
        EXPECT_EQ(MariAccountApi::requestUrl(QString::fromLatin1(base), QStringLiteral("/user/info")), expected) << base;
}

using MariAccountApiTest = AccountServiceTest;

TEST_F(MariAccountApiTest, EveryUrlFormReachesTheService)
{
    // The temporary client lives until signIn has returned. The token is a plain string, which the
    // clients made below can use as well.
    const QString token = signIn(*api());
    for (const QString &suffix : {QString(), QStringLiteral("/"), QStringLiteral("/mariapi/v1"), QStringLiteral("/mariapi/v1/")}) {
        const auto client = api(MariEndpoint{service.url() + suffix, std::nullopt});
        // A successful read of the user shows that the joined path exists on the service, which
        // comparing strings alone could not.
        EXPECT_EQ(runTask(client->getUserInfo(token)).email, service.value("email")) << suffix.toStdString();
    }
}

TEST_F(MariAccountApiTest, SignedInUserReadsTheAccount)
{
    const auto client = api();
    const QString token = signIn(*client);
    EXPECT_FALSE(token.isEmpty());
    EXPECT_TRUE(runTask(client->checkLogin(token)));
    const MariSubscribe subscribe = runTask(client->getSubscribe(token));
    EXPECT_EQ(subscribe.email, service.value("email"));
    // Compares the start alone, since what follows the base address is left open here.
    EXPECT_TRUE(subscribe.subscribeUrl.startsWith(service.value("subscription")));
    EXPECT_FALSE(subscribe.plan.name.isEmpty());
    EXPECT_GT(subscribe.transferEnable, 0);
}

TEST_F(MariAccountApiTest, Refusals)
{
    const auto client = api();
    const QString token = signIn(*client);

    // 403 ends the session: the service's message when it gives one, else the expired text.
    EXPECT_EQ(refusal(client->getUserInfo(QStringLiteral("not-a-token"))),
              std::make_pair(QStringLiteral("Not signed in, or the sign-in has ended"), std::optional<int>(403)));
    // With no body there is no message to take, so the client's own text for a 403 stands in.
    service.setFaults({{"getUserInfo", {{"status", 403}, {"empty-body", true}}}});
    EXPECT_EQ(refusal(client->getUserInfo(token)), std::make_pair(QStringLiteral("Login expired"), std::optional<int>(403)));

    // The first entry of the errors list beats the message.
    service.setFaults({{"getUserInfo", {{"errors", {{"email", {"first", "second"}}, {"password", {"third"}}}}, {"message", "general"}}}});
    // The list under email comes first and its first item wins, so second, third and general are
    // all passed over. The status stays 422.
    EXPECT_EQ(refusal(client->getUserInfo(token)), std::make_pair(QStringLiteral("first"), std::optional<int>(422)));
    // The entry may also be a bare string instead of a list.
    service.setFaults({{"getUserInfo", {{"errors", {{"email", "plain text"}}}, {"message", "general"}}}});
    EXPECT_EQ(refusal(client->getUserInfo(token)).first, QStringLiteral("plain text"));
    // An empty errors object counts as none, and the message is used.
    service.setFaults({{"getUserInfo", {{"errors", Json::object()}, {"message", "general"}}}});
    EXPECT_EQ(refusal(client->getUserInfo(token)).first, QStringLiteral("general"));

    // Any status but 200 fails, 201 too; without a text the general one.
    service.setFaults({{"getUserInfo", {{"status", 201}}}});
    EXPECT_EQ(refusal(client->getUserInfo(token)), std::make_pair(QStringLiteral("Request failed"), std::optional<int>(201)));

    // The service's own validation: a missing password.
    service.clearFaults();
    EXPECT_EQ(refusal(client->login(service.value("email"), QString())),
              std::make_pair(QStringLiteral("The password field is required."), std::optional<int>(422)));
    // A wrong password gives 400, while the missing one above gives 422; the text is left
    // unchecked here.
    EXPECT_EQ(refusal(client->login(service.value("email"), QStringLiteral("wrong"))).second, std::optional<int>(400));
}

TEST_F(MariAccountApiTest, CheckLoginTakesOnlyTheJsonValueTrue)
{
    const auto client = api();
    const QString token = signIn(*client);
    // The value may stand alone as data or under is_login. In both places the text true and the
    // number 1 are refused, so nothing that merely looks true passes for a valid sign-in.
    const std::pair<Json, bool> cases[] = {
        {true, true},
        {Json{{"is_login", true}}, true},
        {"true", false},
        {1, false},
        {Json{{"is_login", "true"}}, false},
        {Json{{"is_login", 1}}, false},
        {nullptr, false},
    };
    for (const auto &[data, expected] : cases) {
        // Wraps each case as the data member of an otherwise ordinary reply.
        service.setFaults({{"checkLogin", {{"body", {{"data", data}}}}}});
        EXPECT_EQ(runTask(client->checkLogin(token)), expected) << data.dump();
    }
}

TEST_F(MariAccountApiTest, ABodyThatIsNotJsonFailsWithTheFormatError)
{
    const auto client = api();
    const QString token = signIn(*client);
    service.setFaults({{"getSubscribe", {{"invalid-json", true}}}});
    // A different type from the refusals above: the reply arrived but could not be read as JSON.
    EXPECT_THROW(runTask(client->getSubscribe(token)), FormatError);
    // Not an object, or nothing at all: the empty record, no failure.
    service.setFaults({{"getSubscribe", {{"body", Json::array({1, 2})}}}});
    // The body is valid JSON, an array, but has no data member to read, so every field keeps its
    // default.
    EXPECT_EQ(runTask(client->getSubscribe(token)), MariSubscribe{});
    service.setFaults({{"getSubscribe", {{"empty-body", true}}}});
    EXPECT_EQ(runTask(client->getSubscribe(token)), MariSubscribe{});
}

TEST_F(MariAccountApiTest, LooseNumbersAreReadLikeTheServiceMeantThem)
{
    const auto client = api();
    const QString token = signIn(*client);
    // Each field gets a value of an unexpected kind: text where a number belongs, a fraction, a
    // boolean, or a number where text belongs.
    service.setFaults({{"getSubscribe",
                        {{"body",
                          {{"data",
                            {{"email", 7},
                             {"u", "42"},
                             {"d", 41.9},
                             {"transfer_enable", -41.9},
                             {"expired_at", "4.2"},
                             {"plan_id", true},
                             {"plan", {{"id", " 0x1F "}, {"name", 5}, {"transfer_enable", "-12"}}}}}}}}}});
    const MariSubscribe subscribe = runTask(client->getSubscribe(token));
    // A number becomes its text.
    EXPECT_EQ(subscribe.email, QStringLiteral("7"));
    EXPECT_EQ(subscribe.u, 42);
    EXPECT_EQ(subscribe.d, 41);
    // The fraction is cut off toward zero: -41.9 gives -41, where rounding down would give -42.
    EXPECT_EQ(subscribe.transferEnable, -41);
    // A fraction is cut when it comes as a number but refused when it comes as text, so this field
    // falls back to 0 and not to 4.
    EXPECT_EQ(subscribe.expiredAt, 0) << "4.2 is no integer";
    // This field is optional, so an unreadable value leaves it empty and a caller can tell that
    // from a real 0.
    EXPECT_EQ(subscribe.planId, std::nullopt) << "true is no integer";
    // The spaces are trimmed and the hexadecimal text is accepted: 0x1F is 16 + 15 = 31. Text with
    // a sign is read too.
    EXPECT_EQ(subscribe.plan, (MariPlan{31, QStringLiteral("5"), -12}));

    service.setFaults({{"getUserInfo", {{"body", {{"data", {{"balance", "100"}, {"commission_balance", nullptr}}}}}}}});
    // The missing email becomes an empty string, the text 100 a number, and the null commission
    // stays empty instead of turning into 0.
    EXPECT_EQ(runTask(client->getUserInfo(token)), (MariUserInfo{QString(), 100, std::nullopt}));
}

TEST_F(MariAccountApiTest, SignInAnswers)
{
    const auto client = api();
    const QString email = service.value("email");
    service.setFaults({{"login", {{"body", {{"data", {{"auth_data", 12345}}}}}}}});
    // A numeric token is accepted and handed on as text.
    EXPECT_EQ(runTask(client->login(email, QStringLiteral("x"))), QStringLiteral("12345"));
    // Four replies without a usable token: empty text, null, no such member, and data that is not
    // an object.
    for (const Json &data : {Json{{"auth_data", ""}}, Json{{"auth_data", nullptr}}, Json::object(), Json("token")}) {
        service.setFaults({{"login", {{"body", {{"data", data}}}}}});
        // The refusal comes from the content of the reply, so it carries no status.
        EXPECT_EQ(refusal(client->login(email, QStringLiteral("x"))),
                  std::make_pair(QStringLiteral("Login response is missing authorization info"), std::optional<int>()))
            << data.dump();
    }
}

TEST_F(MariAccountApiTest, PasswordChangeAndFormEncoding)
{
    const auto client = api();
    const QString token = signIn(*client);
    // '+' would read as a space and '&' and '=' would split the form if not escaped.
    const QString password = QStringLiteral("a+b c&d=e%f ü");
    // The new password is the first argument and the current one the second.
    runTask(client->changePassword(password, service.value("password"), token));
    EXPECT_FALSE(runTask(client->login(service.value("email"), password)).isEmpty());
    // The old password must stop working, or the change would merely have added a second one.
    EXPECT_EQ(refusal(client->login(service.value("email"), service.value("password"))).second, std::optional<int>(400));

    // An object is not the plain true that a successful change needs, even with ok set inside it.
    service.setFaults({{"changePassword", {{"body", {{"data", {{"ok", true}}}}}}}});
    // The current password is by now the one set above.
    EXPECT_EQ(refusal(client->changePassword(QStringLiteral("whatever1"), password, token)),
              std::make_pair(QStringLiteral("Password change failed"), std::optional<int>()));
}

TEST_F(MariAccountApiTest, ARedirectIsNotFollowedAndTheTokenStaysHome)
{
    const auto client = api();
    const QString token = signIn(*client);
    for (const char *where : {"cross-origin", "same-origin"}) {
        service.setFaults({{"getUserInfo", {{"redirect", where}}}});
        // The 302 itself is reported as the refusal, whichever origin it points to.
        EXPECT_EQ(refusal(client->getUserInfo(token)).second, std::optional<int>(302)) << where;
    }
    // Makes sure that the redirect was really served; without it the next check could pass for
    // want of a request.
    EXPECT_TRUE(requestLog().contains(QStringLiteral("GET /mariapi/v1/user/info -> 302")));
    // Following the redirect would have sent a request carrying the token to that path.
    EXPECT_FALSE(requestLog().contains(QStringLiteral("/redirected"))) << requestLog().toStdString();
}

TEST_F(MariAccountApiTest, APinnedEndpointChecksTheCertificateAgainstItsHostName)
{
    const QHostAddress loopback(QHostAddress::LocalHost);
    const auto pinned = api(MariEndpoint{dohOnlyBase(), loopback});
    const QString token = signIn(*pinned);
    EXPECT_EQ(runTask(pinned->getUserInfo(token)).email, service.value("email"));

    // A name whose certificate the service does not have.
    const auto stranger = api(MariEndpoint{QStringLiteral("https://other.marigold.test:") + port(), loopback});
    try {
        // Address and port are the same as before, so the name alone makes the difference.
        runTask(stranger->checkLogin(token));
        ADD_FAILURE() << "a certificate for another name was accepted";
    } catch (const HttpClientError &e) {
        // A failed handshake comes as a transport error with its own kind, not as a refusal of the
        // service.
        EXPECT_EQ(e.kind(), HttpErrorKind::badCertificate) << e.what();
    }
}

TEST_F(MariAccountApiTest, ACallThatGetsNoReplyEndsAtItsTimeOut)
{
    FakeScheduler clock;
    const auto client = api(MariEndpoint{service.url(), std::nullopt}, &clock);
    service.setFaults({{"checkLogin", {{"hang", true}}}});
    // The call starts here and sets its time limit on the fake clock before that is moved. The
    // token's value is of no matter, as no reply comes.
    QCoro::Task<bool> call = client->checkLogin(QStringLiteral("token"));
    clock.advance(MariAccountApi::kRequestTimeout);
    try {
        runTask(std::move(call));
        ADD_FAILURE() << "a hung call returned";
    } catch (const HttpClientError &e) {
        // Which of the two it is depends on how far the connection had come when the clock jumped.
        EXPECT_TRUE(e.kind() == HttpErrorKind::connectionTimeout || e.kind() == HttpErrorKind::receiveTimeout) << e.what();
    }
}

// What reaches the wire, seen by a plain server of the test's own.
TEST(MariAccountApiHeaders, LanguageAlwaysAndTheTokenOnlyWhenThereIsOne)
{
    LocalHttpServer server;
    std::mutex lock;
    std::vector<httplib::Headers> seen;
    // The handler runs on a thread of the server, so the list is shared and needs the lock.
    server.server().Get(".*", [&](const httplib::Request &req, httplib::Response &res) {
        const std::lock_guard guard(lock);
        seen.push_back(req.headers);
        // A reply that checkLogin accepts, so both calls below finish normally.
        res.set_content(R"({"data": true})", "application/json");
    });
    server.start();
    MariAccountApi::Options options;
    // The address is copied into the function, which runs later, when the client asks for its
    // endpoint.
    options.endpoint = [base = server.url(QString())] { return fixedEndpoint(MariEndpoint{base, std::nullopt}); };
    MariAccountApi client(std::move(options));

    EXPECT_TRUE(runTask(client.checkLogin(QString())));
    // The space in this token would show up any trimming, splitting or escaping on the way.
    EXPECT_TRUE(runTask(client.checkLogin(QStringLiteral("t0k en"))));
    const std::lock_guard guard(lock);
    // Stops the test here if a request is missing, because the checks below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    for (const httplib::Headers &headers : seen) {
        EXPECT_EQ(headers.find("Content-Language")->second, "zh-CN");
        EXPECT_EQ(headers.find("User-Agent")->second, Request::kBrowserUa);
    }
    // The requests were made one after the other, so the first entry is the call with the empty
    // token. It must have no such header at all, not an empty one.
    EXPECT_EQ(seen[0].count("authorization"), 0u);
    EXPECT_EQ(seen[1].find("authorization")->second, "t0k en") << "the token as it is, no scheme word";
}

} // namespace
} // namespace marigold::test
