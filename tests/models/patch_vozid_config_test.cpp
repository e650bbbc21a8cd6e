/*
 * Checks the reading and writing of the core configuration with its nested tun, dns and geox-url
 * parts. Reading is strict for most top-level values, which throw when wrong, but forgiving inside
 * the nested parts, where one bad entry resets that part to its defaults. Writing puts out each
 * key in a fixed order, and the result must read back equal.
 */
#include "models/patch_vozid_config.h"

#include <gtest/gtest.h>

using namespace marigold;

namespace {
// Malformed JSON throws here as well, so an input meant to fail in conversion has to be valid JSON
// for its test to prove anything.
PatchVozidConfig read(const char *json)
{
    return fromJson<PatchVozidConfig>(Json::parse(json));
}
} // namespace

TEST(PatchVozidConfig, EmptyObjectIsTheDefault)
{
    // Missing keys take their defaults, so a partial file is enough.
    const auto p = read("{}");
    EXPECT_EQ(p, PatchVozidConfig());
    EXPECT_EQ(p.mixedPort, 7890);
    EXPECT_EQ(p.tun.device, "MARIGOLD");
    EXPECT_EQ(p.dns.listen, "0.0.0.0:1053");
    EXPECT_EQ(p.dns.enhancedMode, DnsMode::fakeIp);
}

TEST(PatchVozidConfig, ReadingTable)
{
    struct Case {
        const char *json;
        bool fails;
        // Left empty in failing rows, where it is not called. A row that should succeed must
        // supply one, because calling an empty std::function throws.
        std::function<void(const PatchVozidConfig &)> check;
    };
    // Declared before the table because its lambdas capture these two by reference.
    const Tun defaultTun;
    const Dns defaultDns;
    // 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, so it must be refused, while 7891.9
    // is simply cut to 7891. In the tun row with the unknown stack "lwip", the valid
    // "enable":false is lost too, because the whole part goes back to its defaults. That tolerance
    // needs an object: text, a list or a number in place of tun or dns throws. A null counts as a
    // missing key.
    const Case cases[] = {
        {R"({"find-process-mode":"sometimes"})", false,
         [](auto &p) { EXPECT_EQ(p.findProcessMode, FindProcessMode::always); }},
        {R"({"find-process-mode":"off"})", false, [](auto &p) { EXPECT_EQ(p.findProcessMode, FindProcessMode::off); }},
        // The tolerant enum takes its default for a value of the wrong type too.
        {R"({"find-process-mode":1})", false, [](auto &p) { EXPECT_EQ(p.findProcessMode, FindProcessMode::always); }},
        {R"({"find-process-mode":["off"]})", false,
         [](auto &p) { EXPECT_EQ(p.findProcessMode, FindProcessMode::always); }},
        {R"({"mixed-port":4294967297})", true, {}},
        {R"({"mixed-port":1e10})", true, {}},
        {R"({"mixed-port":1e300})", true, {}},
        {R"({"mode":"Rule"})", true, {}},
        {R"({"log-level":"verbose"})", true, {}},
        {R"({"geodata-loader":"fast"})", true, {}},
        {R"({"external-controller":"0.0.0.0:9090"})", true, {}},
        {R"({"mixed-port":"7890"})", true, {}},
        {R"({"mixed-port":7891.9})", false, [](auto &p) { EXPECT_EQ(p.mixedPort, 7891); }},
        {R"({"allow-lan":1})", true, {}},
        {R"({"hosts":{"a.lan":"10.0.0.2","b.lan":3}})", true, {}},
        {R"({"hosts":["a"]})", true, {}},
        {R"({"tun":{"enable":false,"stack":"lwip"}})", false, [&](auto &p) { EXPECT_EQ(p.tun, defaultTun); }},
        {R"({"tun":{"dns-hijack":["any:53",53]}})", false, [&](auto &p) { EXPECT_EQ(p.tun, defaultTun); }},
        {R"({"tun":{"enable":false,"stack":"gvisor"}})", false,
         [](auto &p) {
             // With a known stack both values are kept, in contrast to the "lwip" row above.
             EXPECT_FALSE(p.tun.enable);
             EXPECT_EQ(p.tun.stack, TunStack::gvisor);
         }},
        {R"({"tun":"on"})", true, {}},
        {R"({"tun":[1]})", true, {}},
        {R"({"dns":7})", true, {}},
        {R"({"dns":{"listen":"127.0.0.1:53","fallback-filter":{"geoip":"yes"}}})", false,
         [&](auto &p) { EXPECT_EQ(p.dns, defaultDns); }},
        {R"({"dns":{"listen":"127.0.0.1:53"}})", false, [](auto &p) { EXPECT_EQ(p.dns.listen, "127.0.0.1:53"); }},
        {R"({"geox-url":{"mmdb":5}})", false, [](auto &p) { EXPECT_EQ(p.geoXUrl, GeoXUrl()); }},
        {R"({"global-ua":null,"tun":null})", false, [](auto &p) { EXPECT_EQ(p, PatchVozidConfig()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        if (c.fails) {
            EXPECT_ANY_THROW(read(c.json));
        } else {
            c.check(read(c.json));
        }
    }
}

TEST(PatchVozidConfig, WritesEveryKeyInOrderAndReadsBack)
{
    PatchVozidConfig p;
    const Json j = toJson(p);
    std::vector<std::string> keys;
    // The keys are collected in the order they are stored, so the comparison below catches a moved
    // key as well as a missing one.
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> expected{
        "mixed-port", "socks-port", "port", "redir-port", "tproxy-port", "mode", "allow-lan", "log-level", "ipv6",
        "find-process-mode", "keep-alive-interval", "unified-delay", "tcp-concurrent", "tun", "dns", "geox-url",
        "geodata-loader", "global-ua", "external-controller", "hosts"};
    EXPECT_EQ(keys, expected);
    // An unset value is written as null instead of being left out, so the list of keys does not
    // depend on the settings.
    EXPECT_TRUE(j["global-ua"].is_null());
    EXPECT_EQ(j["external-controller"], "");
    EXPECT_EQ(j["dns"]["enhanced-mode"], "fake-ip");
    EXPECT_EQ(j["dns"].begin().key(), "enable");
    EXPECT_EQ(j["dns"]["nameserver-policy"].begin().key(), "www.baidu.com");

    // These values differ from the defaults; otherwise the round trip could pass even if the
    // reader ignored the keys.
    p.externalController = ExternalControllerStatus::open;
    p.globalUa = QStringLiteral("agent/1");
    p.hosts.insert("router.lan", "192.168.1.1");
    p.tun.stack = TunStack::system;
    EXPECT_EQ(toJson(p)["external-controller"], "127.0.0.1:9090");
    EXPECT_EQ(fromJson<PatchVozidConfig>(Json::parse(toJson(p).dump())), p);
}

TEST(PatchVozidConfig, EqualityAndRealTun)
{
    PatchVozidConfig a, b;
    // Hosts are compared without regard to order, but the order of nameservers counts.
    a.hosts = {{"x", "1"}, {"y", "2"}};
    b.hosts = {{"y", "2"}, {"x", "1"}};
    EXPECT_EQ(a, b);
    Dns d1, d2;
    d2.nameserver = {d1.nameserver[1], d1.nameserver[0]};
    EXPECT_NE(d1, d2);

    Tun tun;
    tun.enable = false;
    tun.routeAddress = {"10.0.0.0/8"};
    for (RouteMode mode : enumValues<RouteMode>()) {
        const Tun real = tun.getRealTun(mode);
        EXPECT_TRUE(real.autoRoute);
        EXPECT_TRUE(real.routeAddress.isEmpty());
        EXPECT_FALSE(real.enable);
    }
    EXPECT_TRUE(print(Tun()).startsWith("Tun(enable: true, device: MARIGOLD, autoRoute: false, stack: TunStack.mixed"));
}
