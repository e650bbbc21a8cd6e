#include "common/yaml.h"

#include "common/ordered_json.h"

#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

using namespace marigold;

namespace {
// Reads YAML back into JSON, strings staying strings (a quoted scalar gets the
// "!" tag); plain scalars are resolved the way a YAML 1.2 core reader would.
OrderedJson toJson(const YAML::Node &node)
{
    switch (node.Type()) {
    case YAML::NodeType::Map: {
        OrderedJson out = OrderedJson::object();
        for (const auto &entry : node)
            out[entry.first.as<std::string>()] = toJson(entry.second);
        return out;
    }
    case YAML::NodeType::Sequence: {
        OrderedJson out = OrderedJson::array();
        for (const auto &item : node)
            out.push_back(toJson(item));
        return out;
    }
    case YAML::NodeType::Null:
        return nullptr;
    default:
        break;
    }
    const std::string text = node.Scalar();
    if (node.Tag() == "!")
        return text;
    if (text == "true" || text == "false")
        return text == "true";
    if (text == "null" || text == "~")
        return nullptr;
    try {
        return OrderedJson::parse(text);
    } catch (...) {
        return text; // block scalars and plain text
    }
}

OrderedJson roundTrip(const OrderedJson &value)
{
    return toJson(YAML::Load(yaml().encode(value)));
}
} // namespace

TEST(Yaml, EmitterTable)
{
    struct Case {
        const char *name;
        OrderedJson input;
        const char *expected;
    };
    const Case cases[] = {
        {"empty map", OrderedJson::object(), "{}\n"},
        {"scalars", {{"port", 7890}, {"ipv6", false}, {"ratio", 1.5}, {"ua", nullptr}, {"mode", "rule"}},
         "port: 7890\nipv6: false\nratio: 1.5\nua: null\nmode: \"rule\"\n"},
        {"nested map indents by two",
         {{"dns", {{"enable", true}, {"fallback-filter", {{"geoip", true}, {"geoip-code", "CN"}}}}}},
         "dns:\n  enable: true\n  fallback-filter:\n    geoip: true\n    geoip-code: \"CN\"\n"},
        {"empty containers", {{"proxy-providers", OrderedJson::object()}, {"rules", OrderedJson::array()}},
         "proxy-providers: {}\nrules: []\n"},
        {"list of texts", {{"rules", {"DOMAIN,a.com,DIRECT", "MATCH,Proxy"}}},
         "rules:\n  - \"DOMAIN,a.com,DIRECT\"\n  - \"MATCH,Proxy\"\n"},
        {"list of maps", {{"proxies", {{{"name", "a"}, {"port", 1}}, {{"name", "b"}, {"opts", {{"x", 1}}}}}}},
         "proxies:\n  - name: \"a\"\n    port: 1\n  - name: \"b\"\n    opts:\n      x: 1\n"},
        {"list of lists", {{"m", {{1, 2}, OrderedJson::array(), {3}}}}, "m:\n  - - 1\n    - 2\n  - []\n  - - 3\n"},
        {"escapes", {{"s", "a \"q\" \\ b\tc"}}, "s: \"a \\\"q\\\" \\\\ b\\tc\"\n"},
        {"literal with final break", {{"script", "line1\n  line2\n"}}, "script: |\n  line1\n    line2\n"},
        {"literal without final break", {{"script", "a\n\nb"}}, "script: |-\n  a\n\n  b\n"},
        {"literal keeping extra breaks", {{"s", "a\n\n"}}, "s: |+\n  a\n\n"},
        {"literal in a list", {{"l", {"x\ny"}}}, "l:\n  - |-\n    x\n    y\n"},
        {"text that a literal cannot carry", {{"a", " lead\nx"}, {"b", "\n"}, {"c", "x\r\ny"}},
         "a: \" lead\\nx\"\nb: \"\\n\"\nc: \"x\\r\\ny\"\n"},
        {"keys quoted when not plain",
         {{"plain-key_1.x", 1}, {"*.example.com", 2}, {"1.1.1.1", 3}, {"true", 4}, {"a: b", 5}, {"", 6},
          {"geosite:cn", 7}, {"a #b", 8}, {"No", 9}},
         "plain-key_1.x: 1\n\"*.example.com\": 2\n\"1.1.1.1\": 3\n\"true\": 4\n\"a: b\": 5\n\"\": 6\n"
         "geosite:cn: 7\n\"a #b\": 8\n\"No\": 9\n"},
        {"non-ASCII stays as it is", {{"名字", "节点 🇯🇵"}}, "名字: \"节点 🇯🇵\"\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(yaml().encode(c.input), c.expected) << c.name;
        EXPECT_EQ(roundTrip(c.input), c.input) << c.name;
    }
}

TEST(Yaml, AwkwardTextsReadBackUnchanged)
{
    const char *texts[] = {
        "",        "  ",         "- item",     "key: value", "#comment", "@at",        "a\x01z",
        "\xc2\x85", "a\xe2\x80\xa8z", "\xef\xbb\xbf", "multi\nline\n\n\n", "\n\nlead", "tab\tend\n", "x\n  \ny",
        "null",    "123",        "0x1F",       "1e3",        "~",        "yes",         "'single'",
    };
    for (const char *t : texts) {
        const OrderedJson doc = {{t, t}, {"list", {t}}, {"nested", {{"k", t}}}};
        EXPECT_EQ(roundTrip(doc), doc) << t;
    }
}

TEST(Yaml, AlsoTakesUnorderedJson)
{
    const nlohmann::json doc = {{"a", {{"b", "c"}}}};
    EXPECT_EQ(yaml().encode(doc), "a:\n  b: \"c\"\n");
}
