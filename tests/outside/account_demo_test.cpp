/*
 * Takes the demo subscription from the account service over HTTPS, loads it into the core and
 * checks its groups, node delays and proxied traffic. SetUp signs in, follows the subscription
 * address to the profile and hands it to the core, so each test starts with a configured core. The
 * tests then steer the core by named calls and watch its events, and the last one sends real
 * requests through its proxy port.
 */
#include "support/account_service_process.h"
#include "tessera_harness.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace marigold::test;

namespace {

// The demo subscription, downloaded as the client would, run by the stand-in core.
class AccountDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << service.errorOutput().toStdString();
        httplib::SSLClient client("localhost", service.port());
        client.set_ca_cert_path(service.ca().toStdString());
        client.enable_server_certificate_verification(true);
        // Percent-encoding keeps characters such as & and + in the values from being read as form
        // syntax.
        const std::string form = "email=" + QUrl::toPercentEncoding(service.value("email")).toStdString()
                                 + "&password=" + QUrl::toPercentEncoding(service.value("password")).toStdString();
        const auto login = client.Post("/mariapi/v1/passport/auth/login", form, "application/x-www-form-urlencoded");
        ASSERT_TRUE(login);
        const std::string token = Json::parse(login->body)["data"]["auth_data"];
        const auto subscribe = client.Get("/mariapi/v1/user/getSubscribe", {{"authorization", token}});
        const QUrl url(QString::fromStdString(Json::parse(subscribe->body)["data"]["subscribe_url"].get<std::string>()));
        const auto download = client.Get(url.path().toStdString().c_str());
        ASSERT_TRUE(download);
        profile = download->body;
        const auto port = profile.find("mixed-port: 7890");
        ASSERT_NE(port, std::string::npos);
        // The 16 characters replaced are exactly "mixed-port: 7890". A free port takes the place
        // of the fixed one, so the core does not clash with another program listening there.
        profile.replace(port, 16, "mixed-port: " + std::to_string(mixedPort));

        ASSERT_TRUE(core.start());
        ASSERT_EQ(core.setup(profile), "");
    }

    // Gives the delay the core reports, where the tests expect -1 for a node that timed out, or -2
    // when the core sends no reply within 8 seconds. The reply's data is itself JSON text, so it
    // is parsed a second time.
    int delay(const std::string &proxy, int timeoutMs = 2000)
    {
        const Json params{{"proxy-name", proxy}, {"timeout", timeoutMs}, {"test-url", testUrl()}};
        const auto reply = core.call("asyncTestDelay", params.dump(), std::chrono::seconds(8));
        return reply ? Json::parse((*reply)["data"].get<std::string>())["value"].get<int>() : -2;
    }

    // The groups' own test URL.
    [[nodiscard]] std::string testUrl() const
    {
        // The search text is 6 characters long, so at + 6 is the first character inside the
        // quotes. The first quoted url in the profile is the one used.
        const auto at = profile.find("url: \"");
        return profile.substr(at + 6, profile.find('"', at + 6) - at - 6);
    }

    quint16 mixedPort = freePort();
    std::string profile;
    // Members are destroyed in reverse order, so the core goes before the service.
    AccountServiceProcess service;
    TesseraHarness core;
};

TEST_F(AccountDemo, GroupsAreWhatTheClientPicksFrom)
{
    const Json proxies = core.data("getProxies")["proxies"];
    EXPECT_EQ(proxies["Proxy"]["type"], "Selector");
    EXPECT_EQ(proxies["Auto Select"]["type"], "URLTest");
    EXPECT_EQ(proxies["Fallback"]["type"], "Fallback");
    EXPECT_EQ(proxies["Proxy"]["all"][0], "Auto Select") << "the automatic group is the first choice of the selector";
    EXPECT_EQ(proxies["Local HTTP"]["type"], "Http");
    EXPECT_EQ(proxies["Frankfurt 01"]["type"], "Vmess");
    EXPECT_TRUE(QUrl(QString::fromStdString(testUrl())).host() == "127.0.0.1") << "delays are measured without leaving this machine";
}

TEST_F(AccountDemo, LiveNodesAnswerAndTheOthersTimeOut)
{
    EXPECT_GT(delay("Local HTTP"), 0);
    EXPECT_GT(delay("Local SOCKS5"), 0);
    // A short timeout keeps the test quick, since these nodes are expected to use up all of it.
    EXPECT_EQ(delay("Tokyo 01", 500), -1);
    EXPECT_EQ(delay("Singapore 01", 500), -1);
    EXPECT_EQ(delay("Frankfurt 01", 500), -1);
}

TEST_F(AccountDemo, TrafficGoesThroughTheChosenNode)
{
    LocalHttpServer target;
    ASSERT_EQ(core.data("startListener"), Json(true));
    // Switching the selector between rounds shows that the choice applies to new requests while
    // the core keeps running.
    for (const char *node : {"Local HTTP", "Local SOCKS5"}) {
        ASSERT_EQ(core.data("changeProxy", Json{{"group-name", "Proxy"}, {"proxy-name", node}}.dump()), "");
        // A name, so the loopback rule (which does not resolve names) leaves it to the selector.
        const std::string host = std::string("localhost");
        const CurlResult r = curl({"-x", QStringLiteral("http://127.0.0.1:%1").arg(mixedPort), QString::fromStdString(target.url(host, "/hello"))});
        ASSERT_EQ(r.exitCode, 0) << node << ": " << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), "hello from localhost:" + std::to_string(target.port()));
        // The reply alone would not show which way it came. The event does: its chain names the
        // node first and then the group that chose it.
        const auto request = core.waitEvent("request", [&](const Json &d) {
            return d["metadata"]["host"] == host && d["chains"] == Json::array({node, "Proxy"});
        });
        EXPECT_TRUE(request) << node;
    }
    EXPECT_EQ(service.terminate(), 0) << "stops cleanly with tunnels open";
}

} // namespace
