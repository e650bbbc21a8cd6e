/*
 * Exercises the core's request methods over the real socket: initialising, reading and validating
 * configs, groups, providers, the listener, logs and file deletion. The TesseraMethods fixture
 * starts a core and writes provider files but does not initialise it, so tests can check behaviour
 * before that; most then call setup with baseConfig or their own YAML and compare the JSON that
 * comes back. Methods that report an error as text use an empty text for success, while others
 * answer with a boolean or a code. The last two tests build their own harness, one to play a
 * setuid start and one to destroy it midway.
 */
#include "tessera_harness.h"

#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace marigold::test;

namespace {

// Used as both user and group id for files and processes that should belong to somebody other than
// root.
constexpr uid_t kNobody = 65534;

// A config with one of most things the tests look at: two proxies, a select and a url-test group,
// two proxy providers and a rule provider. The path of spare is deliberately not written by the
// fixture. The port is a parameter so that tests that open a listener can pass a free one.
std::string baseConfig(quint16 mixedPort)
{
    return "mixed-port: " + std::to_string(mixedPort) + R"(
allow-lan: false
mode: rule
log-level: info
proxies:
  - name: up-http
    type: http
    server: 127.0.0.1
    port: 1
  - name: vm
    type: vmess
    server: 127.0.0.1
    port: 1
    uuid: "0"
proxy-providers:
  sub:
    type: http
    url: http://127.0.0.1:9/sub
    path: ./providers/sub.yaml
  spare:
    type: file
    path: ./providers/missing.yaml
proxy-groups:
  - name: Proxy
    type: select
    proxies: [DIRECT, up-http, vm]
    icon: "i.png"
  - name: Auto
    type: url-test
    proxies: [up-http, vm]
    use: [sub]
    url: http://127.0.0.1:9/t
rule-providers:
  ads:
    type: file
    behavior: domain
    path: ./rules/ads.yaml
rules:
  - DOMAIN-SUFFIX,blocked.test,REJECT
  - MATCH,Proxy
)";
}

class TesseraMethods : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core.start());
        // Written before setup, because the config refers to these files. The sub provider has an
        // HTTP address, yet its nodes are taken from this file.
        core.writeFile(QStringLiteral("providers/sub.yaml"),
                       "proxies:\n  - {name: sub-a, type: socks5, server: 127.0.0.1, port: 2}\n"
                       "  - {name: sub-b, type: trojan, server: 127.0.0.1, port: 3}\n");
        core.writeFile(QStringLiteral("rules/ads.yaml"), "payload:\n  - ads.test\n  - '+.track.test'\n  - x.test\n");
    }

    TesseraHarness core;
};

// Walks from uninitialised through refused homes to an accepted one, asking getIsInit on the way,
// so a refused attempt that still left a mark would be noticed.
TEST_F(TesseraMethods, InitIsRememberedAndNeedsAnAbsoluteHomeOfTheUser)
{
    EXPECT_EQ(core.data("getIsInit"), Json(false));
    EXPECT_EQ(core.data("initVozid", Json{{"home-dir", "relative/home"}, {"version", 12}}.dump()), Json(false));
    // Giving a folder to another user needs root, so the foreign home is tried only then.
    if (geteuid() == 0) {
        const QString foreign = core.homeDir() + "/foreign";
        ASSERT_TRUE(QDir().mkpath(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), kNobody, kNobody), 0);
        const Json init{{"home-dir", foreign.toStdString()}, {"version", 12}};
        EXPECT_EQ(core.data("initVozid", init.dump()), Json(false));
    }
    EXPECT_EQ(core.data("getIsInit"), Json(false));
    EXPECT_EQ(core.data("initVozid", Json{{"home-dir", core.homeDir().toStdString()}, {"version", 12}}.dump()), Json(true));
    EXPECT_EQ(core.data("getIsInit"), Json(true));
}

TEST_F(TesseraMethods, ReplyEchoesMethodAndIdWithCode)
{
    const QString id = core.send("getIsInit");
    const auto reply = core.waitReply(id);
    ASSERT_TRUE(reply);
    // Json here is an ordered type, so iterating the reply gives the keys in the order they were
    // sent.
    const std::vector<std::string> keys = {"method", "data", "id", "code"};
    std::vector<std::string> seen;
    for (const auto &[key, value] : reply->items())
        seen.push_back(key);
    EXPECT_EQ(seen, keys);
    EXPECT_EQ((*reply)["method"], "getIsInit");
    EXPECT_EQ((*reply)["id"], id.toStdString());
    EXPECT_EQ((*reply)["code"], 0);
}

// Sends a profile through getConfig and checks types, order and aliases. No setup is made first,
// so reading a file works on a core that is not initialised.
TEST_F(TesseraMethods, GetConfigKeepsKeyOrderAndNamesRulesRule)
{
    core.writeFile(QStringLiteral("profiles/1.yaml"), R"(zeta: 1
rules:
  - MATCH,DIRECT
alpha:
  quoted: "123"
  plain: 123
  real: 1.5
  yes: true
  nothing: ~
  hex: 0x1f
  anchor: &a {k: v}
  ref: *a
  merged:
    <<: *a
    own: 2
)");
    const auto reply = core.call("getConfig", (core.homeDir() + "/profiles/1.yaml").toStdString());
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], 0);
    const Json &config = (*reply)["data"];
    std::vector<std::string> keys;
    for (const auto &[key, value] : config.items())
        keys.push_back(key);
    // The key rules comes back as rule, in the same second place.
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "rule", "alpha"}));
    EXPECT_EQ(config["rule"], Json::array({"MATCH,DIRECT"}));
    const Json &alpha = config["alpha"];
    // Quotes decide the type: "123" stays a text while a plain 123 becomes a number.
    EXPECT_EQ(alpha["quoted"], "123");
    EXPECT_EQ(alpha["plain"], 123);
    EXPECT_EQ(alpha["real"], 1.5);
    EXPECT_EQ(alpha["yes"], true);
    EXPECT_TRUE(alpha["nothing"].is_null());
    // Hexadecimal 0x1f is 16 + 15 = 31.
    EXPECT_EQ(alpha["hex"], 31);
    EXPECT_EQ(alpha["ref"], (Json{{"k", "v"}}));
    // Comparing ordered objects takes key order into account, so this also requires the own key
    // before the merged one, although the merge stands first in the file.
    EXPECT_EQ(alpha["merged"], (Json{{"own", 2}, {"k", "v"}}));
}

// Compares two levels of checking. getConfig fails on files that cannot be read or are not a map,
// while validateConfig also finds names that lead nowhere and groups that contain each other.
TEST_F(TesseraMethods, BrokenFilesGiveTheErrorText)
{
    core.writeFile(QStringLiteral("profiles/bad.yaml"), "proxies: [unclosed\n");
    core.writeFile(QStringLiteral("profiles/list.yaml"), "- just\n- a list\n");
    core.writeFile(QStringLiteral("profiles/missing-proxy.yaml"),
                   "proxy-groups:\n  - {name: G, type: select, proxies: [nowhere]}\n");
    // A lists B and B lists A, so following the members would not end.
    core.writeFile(QStringLiteral("profiles/loop.yaml"),
                   "proxy-groups:\n  - {name: A, type: select, proxies: [B]}\n  - {name: B, type: select, proxies: [A]}\n");
    core.writeFile(QStringLiteral("profiles/rule.yaml"), "rules:\n  - DOMAIN,x.test,Nowhere\n");
    core.writeFile(QStringLiteral("profiles/good.yaml"), QByteArray::fromStdString(baseConfig(7890)));
    const auto path = [&](const char *name) { return (core.homeDir() + "/profiles/" + name).toStdString(); };

    for (const char *name : {"bad.yaml", "list.yaml", "absent.yaml"}) {
        const auto reply = core.call("getConfig", path(name));
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ((*reply)["code"], -1) << name;
        EXPECT_TRUE((*reply)["data"].is_string() && !(*reply)["data"].get<std::string>().empty()) << name;
    }
    // Pairs a file with a piece of text its message must hold, so that the error points to the
    // cause; missing-proxy.yaml has to name nowhere, for instance.
    const std::vector<std::pair<const char *, const char *>> invalid = {
        {"bad.yaml", ""}, {"list.yaml", "map"}, {"absent.yaml", "cannot read"},
        {"missing-proxy.yaml", "nowhere"}, {"loop.yaml", "loops"}, {"rule.yaml", "Nowhere"}};
    for (const auto &[name, fragment] : invalid) {
        const Json text = core.data("validateConfig", path(name));
        ASSERT_TRUE(text.is_string()) << name;
        EXPECT_FALSE(text.get<std::string>().empty()) << name;
        EXPECT_NE(text.get<std::string>().find(fragment), std::string::npos) << name << ": " << text;
    }
    EXPECT_EQ(core.data("validateConfig", path("good.yaml")), "");
}

TEST_F(TesseraMethods, AliasBombIsRefusedNotExpanded)
{
    // A billion entries once every alias is copied out.
    QByteArray bomb = "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
    // A level lists the one before it ten times, nine with a comma and one without. l0 has 10
    // entries, l1 stands for 100 and l8 for 10 to the 9th, from a file of well under 1 KB.
    for (int i = 1; i < 9; ++i) {
        const QByteArray prev = "*l" + QByteArray::number(i - 1);
        bomb += "l" + QByteArray::number(i) + ": &l" + QByteArray::number(i) + " [" + (prev + ", ").repeated(9) + prev + "]\n";
    }
    core.writeFile(QStringLiteral("profiles/bomb.yaml"), bomb);
    // The longer deadline leaves time for the refusal on slow builds.
    const auto reply = core.call("getConfig", (core.homeDir() + "/profiles/bomb.yaml").toStdString(), std::chrono::seconds(60));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], -1);
    EXPECT_NE((*reply)["data"].get<std::string>().find("too many"), std::string::npos);
}

TEST_F(TesseraMethods, MergeChainIsRefusedNotExpanded)
{
    // About 10 KB: one map of a thousand keys merged down a chain of thirty.
    QByteArray chain = "m0: &m0 {";
    for (int k = 0; k < 1000; ++k)
        chain += "k" + QByteArray::number(k) + ": 1, ";
    chain += "}\n";
    // Each map merges the previous one and adds a key: m1 has 1001 keys and m30 has 1030. Copied
    // out, m0 to m30 hold 31,465 entries in total, though no single map is large.
    for (int i = 1; i <= 30; ++i)
        chain += "m" + QByteArray::number(i) + ": &m" + QByteArray::number(i) + " {<<: *m" + QByteArray::number(i - 1)
                 + ", x" + QByteArray::number(i) + ": 1}\n";
    core.writeFile(QStringLiteral("profiles/chain.yaml"), chain);
    const auto profile = [&](const char *name) { return (core.homeDir() + "/profiles/" + name).toStdString(); };
    const auto reply = core.call("getConfig", profile("chain.yaml"), std::chrono::seconds(60));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], -1);
    // The message is the same as for nested aliases, so merged keys count towards a limit too.
    EXPECT_NE((*reply)["data"].get<std::string>().find("too many"), std::string::npos) << (*reply)["data"];

    // A wide merge well inside the budget is read, own keys first and winning.
    QByteArray wide = "base: &b {";
    // Merges 2000 keys just once, which shows that the limit is about the total and not about
    // merging as such.
    for (int k = 0; k < 2000; ++k)
        wide += "k" + QByteArray::number(k) + ": " + QByteArray::number(k) + ", ";
    wide += "}\nmerged: {k5: own, <<: *b, k7: own}\n";
    core.writeFile(QStringLiteral("profiles/wide.yaml"), wide);
    const auto wideReply = core.call("getConfig", profile("wide.yaml"), std::chrono::seconds(60));
    ASSERT_TRUE(wideReply);
    ASSERT_EQ((*wideReply)["code"], 0) << (*wideReply)["data"];
    const Json &merged = (*wideReply)["data"]["merged"];
    // k5 and k7 also exist in the base, so the union stays at 2000 keys and does not grow to 2002.
    EXPECT_EQ(merged.size(), 2000u);
    EXPECT_EQ(merged["k5"], "own");
    // k7 is written after the merge and k5 before it; both win, so the position of the merge does
    // not matter.
    EXPECT_EQ(merged["k7"], "own");
    EXPECT_EQ(merged["k1999"], 1999);
    EXPECT_EQ(merged.begin().key(), "k5");
}

// Follows a selection from the setup parameters into the group table, then changes it by request
// and makes sure that refused changes leave it alone.
TEST_F(TesseraMethods, SetupBuildsGroupsAndAppliesTheSelection)
{
    // A setup without initVozid is refused with a text. core.setup would initialise first, so the
    // request is sent directly.
    EXPECT_EQ(core.data("setupConfig", Json{{"selected-map", Json::object()}, {"test-url", ""}}.dump()),
              "core is not initialised");
    // Only the first entry can take effect: Auto is not a select group, and Ghost does not exist
    // and must not make the setup fail.
    ASSERT_EQ(core.setup(baseConfig(freePort()), Json{{"Proxy", "vm"}, {"Auto", "vm"}, {"Ghost", "x"}}), "");

    const Json proxies = core.data("getProxies");
    ASSERT_TRUE(proxies["proxies"].is_object());
    ASSERT_TRUE(proxies["all"].is_array());
    // The order is part of the contract: configured groups, GLOBAL, the built-in policies, the
    // config's proxies and then the nodes from providers.
    EXPECT_EQ(proxies["all"], Json::array({"Proxy", "Auto", "GLOBAL", "DIRECT", "REJECT", "REJECT-DROP", "PASS", "up-http",
                                           "vm", "sub-a", "sub-b"}));
    const Json &table = proxies["proxies"];
    EXPECT_EQ(table["Proxy"]["type"], "Selector");
    EXPECT_EQ(table["Proxy"]["all"], Json::array({"DIRECT", "up-http", "vm"}));
    EXPECT_EQ(table["Proxy"]["now"], "vm");
    EXPECT_EQ(table["Proxy"]["icon"], "i.png");
    EXPECT_EQ(table["Auto"]["type"], "URLTest");
    // The group's own proxies come first, followed by the nodes of the provider it uses.
    EXPECT_EQ(table["Auto"]["all"], Json::array({"up-http", "vm", "sub-a", "sub-b"}));
    EXPECT_EQ(table["Auto"]["now"], "up-http") << "the selection applies to select groups only";
    EXPECT_EQ(table["Auto"]["testUrl"], "http://127.0.0.1:9/t");
    EXPECT_EQ(table["GLOBAL"]["type"], "Selector");
    EXPECT_EQ(table["up-http"], (Json{{"name", "up-http"}, {"type", "Http"}}));
    EXPECT_EQ(table["vm"]["type"], "Vmess");
    EXPECT_EQ(table["sub-a"]["type"], "Socks5");
    EXPECT_EQ(table["DIRECT"]["type"], "Direct");

    EXPECT_EQ(core.data("changeProxy", Json{{"group-name", "Proxy"}, {"proxy-name", "up-http"}}.dump()), "");
    EXPECT_EQ(core.data("getProxies")["proxies"]["Proxy"]["now"], "up-http");
    // Three ways to be refused: sub-a exists but is not a member of Proxy, Nope is no group, and
    // Auto does not take a manual choice.
    for (const auto &[group, proxy] : std::vector<std::pair<std::string, std::string>>{
             {"Proxy", "sub-a"}, {"Nope", "DIRECT"}, {"Auto", "vm"}}) {
        const Json error = core.data("changeProxy", Json{{"group-name", group}, {"proxy-name", proxy}}.dump());
        EXPECT_TRUE(error.is_string() && !error.get<std::string>().empty()) << group << "/" << proxy;
    }
    EXPECT_EQ(core.data("getProxies")["proxies"]["Proxy"]["now"], "up-http");
}

// Groups as subscriptions write them: built-in policies as members, and
// members that come from include-all, filters and excluded types.
TEST_F(TesseraMethods, GroupMembersFollowIncludeAllFiltersAndExclusions)
{
    // b is written and declared before a, so the name order expected below cannot come from the
    // order of declaration.
    core.writeFile(QStringLiteral("providers/b.yaml"),
                   "proxies:\n  - {name: b-hk, type: socks5, server: 127.0.0.1, port: 4}\n"
                   "  - {name: b-us, type: trojan, server: 127.0.0.1, port: 5}\n");
    core.writeFile(QStringLiteral("providers/a.yaml"), "proxies:\n  - {name: a-jp, type: ss, server: 127.0.0.1, port: 6}\n");
    const std::string config = "mixed-port: " + std::to_string(freePort()) + R"(
proxies:
  - {name: us-1, type: ss, server: 127.0.0.1, port: 1}
  - {name: hk-1, type: http, server: 127.0.0.1, port: 2}
  - {name: jp-1, type: vmess, server: 127.0.0.1, port: 3, uuid: "0"}
proxy-providers:
  b: {type: file, path: ./providers/b.yaml}
  a: {type: file, path: ./providers/a.yaml}
proxy-groups:
  - {name: Built-in, type: select, proxies: [REJECT-DROP, PASS, DIRECT]}
  - {name: All, type: select, include-all: true}
  - {name: Proxies, type: select, proxies: [Built-in, hk-1], include-all-proxies: true}
  - {name: Providers, type: select, use: [b], include-all-providers: true}
  - {name: HK, type: url-test, proxies: [DIRECT], include-all: true, filter: "(?i)HK"}
  - {name: Either, type: select, include-all-proxies: true, filter: "jp`us"}
  - {name: Used, type: select, proxies: [us-1], use: [b], filter: hk}
  - {name: Dropped, type: select, proxies: [DIRECT, hk-1], include-all: true, exclude-filter: "hk`^a-"}
  - {name: Types, type: select, proxies: [Built-in, REJECT], include-all: true, exclude-type: "shadowsocks|Selector|Reject"}
rules:
  - MATCH,Built-in
)";
    ASSERT_EQ(core.setup(config), "");
    const Json table = core.data("getProxies")["proxies"];
    // Listed members and included ones are treated differently. A filter drops only included
    // nodes: HK keeps DIRECT, and Used keeps us-1 although its filter is hk. Exclusions hit listed
    // members as well: Dropped loses hk-1, and Types loses Built-in for being a Selector and
    // REJECT for its type. Backticks separate patterns, so "jp`us" takes jp-1 and us-1. In
    // Proxies, hk-1 is both listed and included but appears once, in its listed place.
    const std::vector<std::pair<std::string, Json>> expected = {
        {"Built-in", {"REJECT-DROP", "PASS", "DIRECT"}},
        // What include-all brings comes in name order: proxies, then providers.
        {"All", {"hk-1", "jp-1", "us-1", "a-jp", "b-hk", "b-us"}},
        {"Proxies", {"Built-in", "hk-1", "jp-1", "us-1"}},
        {"Providers", {"a-jp", "b-hk", "b-us"}},
        {"HK", {"DIRECT", "hk-1", "b-hk"}},
        {"Either", {"jp-1", "us-1"}},
        {"Used", {"us-1", "b-hk"}},
        {"Dropped", {"DIRECT", "jp-1", "us-1", "b-us"}},
        {"Types", {"hk-1", "jp-1", "b-hk", "b-us"}},
    };
    for (const auto &[group, members] : expected)
        EXPECT_EQ(table[group]["all"], members) << group;
    EXPECT_EQ(table["REJECT-DROP"], (Json{{"name", "REJECT-DROP"}, {"type", "RejectDrop"}}));
    EXPECT_EQ(table["PASS"], (Json{{"name", "PASS"}, {"type", "Pass"}}));
    // Every group's selection and members are entries of the table.
    for (const auto &[name, entry] : table.items()) {
        // Plain proxies have neither a selection nor members, so both are looked up only where
        // present.
        if (entry.contains("now"))
            EXPECT_TRUE(table.contains(entry["now"].get<std::string>())) << name;
        for (const Json &member : entry.value("all", Json::array()))
            EXPECT_TRUE(table.contains(member.get<std::string>())) << name << " lists " << member;
    }
    EXPECT_EQ(core.data("changeProxy", Json{{"group-name", "Built-in"}, {"proxy-name", "PASS"}}.dump()), "");

    // The backtick splits this into ok and a lone bracket. The first is a valid pattern, so the
    // message has to quote the second piece and not the whole filter.
    core.writeFile(QStringLiteral("config.yaml"),
                   "proxy-groups:\n  - {name: G, type: select, include-all: true, filter: \"ok`(\"}\n");
    const Json error = core.data("setupConfig", Json{{"selected-map", Json::object()}, {"test-url", ""}}.dump());
    EXPECT_NE(error.get<std::string>().find("\"filter\" holds an invalid pattern \"(\""), std::string::npos) << error;
}

TEST_F(TesseraMethods, SetupReportsABrokenConfigurationAndKeepsTheOldOne)
{
    ASSERT_EQ(core.setup(baseConfig(freePort())), "");
    // Overwrites only the file; the core stays initialised from the first setup, so setupConfig
    // can be sent again directly.
    core.writeFile(QStringLiteral("config.yaml"), "proxy-groups:\n  - {name: G, type: select, proxies: [nowhere]}\n");
    const Json error = core.data("setupConfig", Json{{"selected-map", Json::object()}, {"test-url", ""}}.dump());
    EXPECT_NE(error.get<std::string>().find("nowhere"), std::string::npos);
    // The group from the first config is still there, so a failed setup does not leave the core
    // half replaced.
    EXPECT_TRUE(core.data("getProxies")["proxies"].contains("Proxy"));
}

TEST_F(TesseraMethods, ProvidersComeFromTheConfiguration)
{
    ASSERT_EQ(core.setup(baseConfig(freePort())), "");
    // The loaded event carries just the provider's name as its payload.
    EXPECT_TRUE(core.waitEvent("loaded", [](const Json &d) { return d == "sub"; }));

    const Json listText = core.data("getExternalProviders");
    ASSERT_TRUE(listText.is_string());
    // The list arrives as JSON text inside the reply and is parsed a second time.
    const Json list = Json::parse(listText.get<std::string>());
    // Two proxy providers come first in config order, then the rule provider.
    ASSERT_EQ(list.size(), 3u);
    const Json &sub = list[0];
    std::vector<std::string> keys;
    for (const auto &[key, value] : sub.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "type", "path", "count", "subscription-info", "vehicle-type", "update-at"}));
    EXPECT_EQ(sub["name"], "sub");
    EXPECT_EQ(sub["type"], "Proxy");
    EXPECT_EQ(sub["path"], "./providers/sub.yaml");
    // The count is the number of entries in the file: two nodes here and three payload lines for
    // ads. The missing file of spare gives 0 and does not fail the setup.
    EXPECT_EQ(sub["count"], 2);
    EXPECT_EQ(sub["vehicle-type"], "HTTP");
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(sub["update-at"].get<std::string>()), Qt::ISODateWithMs).isValid());
    EXPECT_EQ(list[1]["name"], "spare");
    EXPECT_EQ(list[1]["count"], 0);
    EXPECT_EQ(list[1]["vehicle-type"], "File");
    EXPECT_EQ(list[2]["name"], "ads");
    EXPECT_EQ(list[2]["type"], "Rule");
    EXPECT_EQ(list[2]["count"], 3);

    const Json one = Json::parse(core.data("getExternalProvider", "ads").get<std::string>());
    // Asking for a single provider gives the same object as its place in the list, so the two
    // requests cannot drift apart.
    EXPECT_EQ(one, list[2]);
    EXPECT_EQ(core.data("getExternalProvider", "nope"), "");
}

TEST_F(TesseraMethods, TrafficTextsAndPlainAnswers)
{
    for (const char *method : {"getTraffic", "getTotalTraffic"})
        for (const bool onlyProxy : {false, true}) {
            // The bare boolean is the request's whole data. Nothing has been proxied yet, so both
            // variants report zero in each direction.
            const Json text = core.data(method, onlyProxy);
            ASSERT_TRUE(text.is_string()) << method;
            EXPECT_EQ(Json::parse(text.get<std::string>()), (Json{{"up", 0}, {"down", 0}})) << method;
        }
    EXPECT_TRUE(core.call("resetTraffic"));
    for (const char *method : {"forceGc", "closeConnections", "resetConnections"})
        EXPECT_EQ(core.data(method), Json(true)) << method;

    const Json memory = core.data("getMemory");
    ASSERT_TRUE(memory.is_string());
    bool ok = false;
    // Memory is sent as a decimal text, not a number; ok turns false if anything but digits is in
    // it. The lower bound of 1 MiB rules out a placeholder such as 0.
    const qlonglong bytes = QString::fromStdString(memory.get<std::string>()).toLongLong(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GT(bytes, 1024 * 1024);

    const auto unsupported = core.call("getCountryCode");
    ASSERT_TRUE(unsupported);
    // An unsupported method is answered with an error code, so a client does not wait for a reply
    // in vain.
    EXPECT_EQ((*unsupported)["code"], -1);
}

TEST_F(TesseraMethods, ListenerOpensAndClosesTheMixedPort)
{
    const quint16 port = freePort();
    ASSERT_EQ(core.setup(baseConfig(port)), "");
    // Tries a real connection, since the core's own answer would not prove that the port is open.
    const auto canConnect = [](quint16 p) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, p);
        return socket.waitForConnected(2000);
    };
    // Applying a config does not open the port by itself; that takes startListener.
    EXPECT_FALSE(canConnect(port));
    EXPECT_EQ(core.data("startListener"), Json(true));
    EXPECT_TRUE(canConnect(port));
    EXPECT_EQ(core.data("startListener"), Json(true)) << "starting twice is fine";

    const quint16 moved = freePort();
    const Json update{{"tun", {{"enable", false}}}, {"mixed-port", moved}, {"allow-lan", false}, {"mode", "global"},
                      {"log-level", "debug"}, {"external-controller", ""}};
    EXPECT_EQ(core.data("updateConfig", update.dump()), "");
    // The running listener moves at once: the new port accepts and the old one refuses, with no
    // stop and start in between.
    EXPECT_TRUE(canConnect(moved));
    EXPECT_FALSE(canConnect(port));

    // Copies of the accepted update with one value changed, so the refusal must come from that
    // value.
    Json tun = update;
    tun["tun"]["enable"] = true;
    EXPECT_NE(core.data("updateConfig", tun.dump()), "");
    Json badMode = update;
    badMode["mode"] = "sideways";
    EXPECT_NE(core.data("updateConfig", badMode.dump()), "");

    EXPECT_EQ(core.data("stopListener"), Json(true));
    // Checks the moved port, because the original one was already closed by the update.
    EXPECT_FALSE(canConnect(moved));
}

TEST_F(TesseraMethods, LogEventsFlowBetweenStartAndStop)
{
    ASSERT_EQ(core.setup(baseConfig(freePort())), "");
    core.send("startLog");
    // Changing the selection is a handy way to make the core log a line that names the chosen
    // proxy.
    EXPECT_EQ(core.data("changeProxy", Json{{"group-name", "Proxy"}, {"proxy-name", "vm"}}.dump()), "");
    const auto log = core.waitEvent("log", [](const Json &d) {
        // The quotes are part of the search, so the name must be logged as a whole word and not as
        // part of another.
        return d.value("Payload", "").find("\"vm\"") != std::string::npos;
    });
    ASSERT_TRUE(log);
    EXPECT_EQ((*log)["LogLevel"], "info");

    core.send("stopLog");
    EXPECT_EQ(core.data("changeProxy", Json{{"group-name", "Proxy"}, {"proxy-name", "DIRECT"}}.dump()), "");
    // One more round trip gives a stray log event time to arrive before the recorded events are
    // searched.
    core.call("getIsInit");
    for (const Json &e : core.events("log"))
        EXPECT_EQ(e["data"]["Payload"].get<std::string>().find("\"DIRECT\""), std::string::npos);
}

// Deletes a file, a folder and a link inside home, then tries paths that lead out of it. The
// victim file lies in a separate temporary folder and must survive both the link and the direct
// attempts.
TEST_F(TesseraMethods, DeleteFileStaysInsideHome)
{
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("keep.txt"));
    QFile(victim).open(QIODevice::WriteOnly);
    core.writeFile(QStringLiteral("profiles/old.yaml"), "x: 1\n");
    core.writeFile(QStringLiteral("cache/a/b.txt"), "x");
    QFile::link(victim, core.homeDir() + "/link.txt");
    const std::string home = core.homeDir().toStdString();

    // Before initialisation the core knows no home to compare the path with, so it refuses.
    EXPECT_EQ(core.data("deleteFile", home + "/profiles/old.yaml"), "core is not initialised");
    ASSERT_EQ(core.data("initVozid", Json{{"home-dir", home}, {"version", 12}}.dump()), Json(true));

    EXPECT_EQ(core.data("deleteFile", home + "/profiles/old.yaml"), "");
    EXPECT_FALSE(QFile::exists(core.homeDir() + "/profiles/old.yaml"));
    // A folder is removed with its content: cache holds a/b.txt at this point.
    EXPECT_EQ(core.data("deleteFile", home + "/cache"), "");
    EXPECT_FALSE(QFileInfo::exists(core.homeDir() + "/cache"));
    EXPECT_EQ(core.data("deleteFile", home + "/link.txt"), "");
    EXPECT_TRUE(QFile::exists(victim)) << "a link is removed, not what it points to";
    // Deleting something that does not exist counts as success, so a repeated request does no
    // harm.
    EXPECT_EQ(core.data("deleteFile", home + "/never-there"), "");

    // An absolute path outside, a path that starts with home but climbs out through the parent
    // folder, home itself and a relative path. The second one reaches the victim because both
    // temporary folders share a parent, so comparing the start of the text would not be enough.
    const std::vector<std::string> refused = {
        victim.toStdString(), home + "/../" + outside.path().section('/', -1).toStdString() + "/keep.txt", home,
        "keep.txt"};
    for (const std::string &path : refused) {
        const Json reply = core.data("deleteFile", path);
        EXPECT_NE(reply, "") << path;
    }
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_TRUE(QFileInfo::exists(core.homeDir()));
}

TEST_F(TesseraMethods, CrashEndsTheProcessWithoutAReply)
{
    const QString id = core.send("crash");
    // Waits for the process and not for a reply, since none is expected; the recorded messages are
    // checked only after it has ended.
    ASSERT_TRUE(waitUntil([&] { return core.process().state() == QProcess::NotRunning; }));
    EXPECT_NE(core.process().exitCode(), 0);
    EXPECT_TRUE(core.repliesFor(id).empty());
}

// The core made setuid root and started by an ordinary user: whatever that
// user asks for, files are touched with that user's rights only.
TEST(TesseraRights, ASetuidCoreActsWithTheRealUsersRights)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "playing a setuid-root core needs root";
    QTemporaryDir base;
    // A temporary folder is closed to other users by default. Opening it makes sure that later
    // refusals come from the rights of the files themselves and not from an unreachable parent.
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const auto makeFile = [](const QString &path, mode_t mode) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Valid config text, so a refusal to read or validate it has to come from its permissions.
        file.write("mixed-port: 7890\n");
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    const QString home = base.filePath(QStringLiteral("home"));
    const QString rootsOwn = base.filePath(QStringLiteral("roots-own"));
    const QString secret = base.filePath(QStringLiteral("secret.yaml"));
    const QString locked = home + QStringLiteral("/locked/keep.yaml");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/locked")));
    ASSERT_TRUE(QDir().mkpath(rootsOwn));
    // Only home itself changes owner; the locked folder inside it stays root's.
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kNobody, kNobody), 0);
    // secret.yaml can be read by root alone. keep.yaml is readable by everyone, but removing a
    // file takes write access to its folder, and that folder belongs to root.
    makeFile(secret, 0600);
    makeFile(locked, 0644);

    TesseraHarness core;
    ASSERT_TRUE(core.startAsSetuidRoot(kNobody, kNobody, {QStringLiteral("ASAN_OPTIONS=detect_leaks=0")}));
    const auto init = [&](const QString &dir) {
        return core.data("initVozid", Json{{"home-dir", dir.toStdString()}, {"version", 12}}.dump());
    };
    EXPECT_EQ(init(rootsOwn), Json(false));
    // The folder does not exist yet, so this covers creating a home as well as choosing one; the
    // last check confirms that nothing was made there.
    EXPECT_EQ(init(base.filePath(QStringLiteral("roots-own/new"))), Json(false));
    ASSERT_EQ(init(home), Json(true));

    const auto config = core.call("getConfig", secret.toStdString());
    ASSERT_TRUE(config);
    EXPECT_EQ((*config)["code"], -1) << (*config)["data"];
    EXPECT_NE(core.data("validateConfig", secret.toStdString()), "");
    // The path lies inside the accepted home, so the check on the location passes and just the
    // user's rights stand in the way.
    EXPECT_NE(core.data("deleteFile", locked.toStdString()), "");
    EXPECT_TRUE(QFile::exists(locked));
    EXPECT_FALSE(QFileInfo::exists(base.filePath(QStringLiteral("roots-own/new"))));
}

TEST(TesseraLifecycle, ExitsWhenTheClientGoesAway)
{
    // Held by pointer so that the harness can be destroyed in the middle of the test.
    auto core = std::make_unique<TesseraHarness>();
    ASSERT_TRUE(core->start());
    QProcess &process = core->process();
    // The id is copied out because process refers to a member of the harness and dangles after the
    // reset.
    const qint64 pid = process.processId();
    ASSERT_GT(pid, 0);
    core.reset(); // closes the socket and waits for the process
    // Linux keeps this entry even for an ended process until its parent has waited for it, so its
    // absence means the process is both ended and collected.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1/status").arg(pid)));
}

} // namespace
