/*
 * Drives the core's asyncTestDelay request against local servers and checks the measured
 * milliseconds in both the reply and the delay event. The fixture starts the core and loads a
 * config whose up-http proxy points at a ConnectUpstream, so proxied traffic can be told from
 * direct traffic. testDelay sends one request, then looks up the matching event in the harness's
 * record. A measurement that fails shows as -1.
 */
#include "tessera_harness.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace marigold::test;

namespace {

class TesseraDelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core.start());
        ASSERT_EQ(core.setup(R"(
proxies:
  - {name: up-http, type: http, server: 127.0.0.1, port: )" + std::to_string(upstream.port()) + R"(}
  - {name: vm, type: vmess, server: 127.0.0.1, port: 1, uuid: "0"}
proxy-groups:
  - {name: Proxy, type: select, proxies: [up-http, DIRECT]}
  - {name: Relay, type: relay, proxies: [up-http, DIRECT]}
)"),
                  "");
    }

    // The reply's Delay and the matching delay event.
    std::pair<Json, Json> testDelay(const std::string &proxy, const std::string &url, int timeout = 5000)
    {
        const Json params{{"proxy-name", proxy}, {"timeout", timeout}, {"test-url", url}};
        // The 8 s deadline outlasts the default 5000 ms test timeout, so a timed-out measurement
        // still delivers its reply.
        const auto reply = core.call("asyncTestDelay", params.dump(), std::chrono::seconds(8));
        EXPECT_TRUE(reply.has_value());
        if (!reply)
            return {};
        // The reply's data is JSON text inside JSON and needs a second parse; the event's data is
        // already an object.
        const Json delay = Json::parse((*reply)["data"].get<std::string>());
        const auto event = core.waitEvent("delay", [&](const Json &d) { return d["name"] == proxy && d["url"] == url; });
        EXPECT_TRUE(event.has_value());
        return {delay, event.value_or(Json())};
    }

    // Members are destroyed in reverse order, so the core goes down before the servers it talks
    // to.
    LocalHttpServer server{std::chrono::milliseconds(300)};
    ConnectUpstream upstream;
    TesseraHarness core;
};

TEST_F(TesseraDelay, FastSlowAndDeadServers)
{
    const std::string fast = server.url("127.0.0.1", "/fast");
    const auto [fastDelay, fastEvent] = testDelay("DIRECT", fast);
    std::vector<std::string> keys;
    for (const auto &[key, value] : fastDelay.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "url", "value"}));
    EXPECT_EQ(fastDelay["name"], "DIRECT");
    EXPECT_EQ(fastDelay["url"], fast);
    EXPECT_GT(fastDelay["value"].get<int>(), 0);
    EXPECT_LT(fastDelay["value"].get<int>(), 300);
    EXPECT_EQ(fastEvent, fastDelay);

    const auto [slowDelay, slowEvent] = testDelay("DIRECT", server.url("127.0.0.1", "/slow"));
    EXPECT_GE(slowDelay["value"].get<int>(), 300);
    EXPECT_LT(slowDelay["value"].get<int>(), 5000);

    // The port was bound and released, so nothing listens there and the connection fails.
    const std::string dead = "http://127.0.0.1:" + std::to_string(freePort()) + "/";
    EXPECT_EQ(testDelay("DIRECT", dead).first["value"], -1);
    // One hit for /fast and one for /slow; a second request per measurement would show here.
    EXPECT_EQ(server.hits(), 2);
}

TEST_F(TesseraDelay, TimeOutGivesMinusOne)
{
    // The route sleeps 300 ms, three times the 100 ms allowed.
    const auto [delay, event] = testDelay("DIRECT", server.url("127.0.0.1", "/slow"), 100);
    EXPECT_EQ(delay["value"], -1);
    EXPECT_EQ(event["value"], -1);
}

TEST_F(TesseraDelay, GroupsAreTestedThroughTheirSelectedNode)
{
    const std::string fast = server.url("delay.test", "/fast");
    EXPECT_GT(testDelay("Proxy", fast).first["value"].get<int>(), 0);
    EXPECT_EQ(upstream.targets(), QStringList{QStringLiteral("delay.test:%1").arg(server.port())});

    for (const char *refused : {"vm", "Relay", "REJECT", "nobody"})
        EXPECT_EQ(testDelay(refused, fast).first["value"], -1) << refused;
    EXPECT_EQ(testDelay("DIRECT", "ftp://127.0.0.1/").first["value"], -1);
}

} // namespace
