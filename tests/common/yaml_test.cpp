/*
 * Checks the YAML emitter in two ways: by the exact text it writes, and by reading that text back
 * with yaml-cpp and comparing the result with the value that went in. The tables cover quoting,
 * literal blocks, floats and keys, and further tests cover keys too long for the short form, bytes
 * that are not UTF-8, and the nesting limit. Where invalid bytes are replaced, the value read back
 * differs from the input and is listed separately.
 */
#include "common/yaml.h"

#include "common/json_ext.h"
#include "common/ordered_json.h"
#include "common/utf8.h"
#include "support/yaml_reading.h"

#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

using namespace marigold;

namespace {
using test::yamlToJson;

// The reader is a separate library, so an emitter mistake that also slipped into an expected
// string still shows up as a changed value.
OrderedJson roundTrip(const OrderedJson &value)
{
    return yamlToJson(YAML::Load(yaml().encode(value)));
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
        // YAML 1.1 floats need a point: "1e+20" alone would read as a text there.
        {"floats always carry a point", {{"big", 1e20}, {"small", 1e-5}, {"tiny", -2.5e-300}, {"whole", 3.0}},
         "big: 1.0e+20\nsmall: 1.0e-05\ntiny: -2.5e-300\nwhole: 3.0\n"},
        {"floats in a list", {{"l", {1e100, 0.5}}}, "l:\n  - 1.0e+100\n  - 0.5\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(yaml().encode(c.input), c.expected) << c.name;
        EXPECT_EQ(roundTrip(c.input), c.input) << c.name;
    }
}

TEST(Yaml, AwkwardTextsReadBackUnchanged)
{
    // Each text tempts a reader to take it for something else: indicators at the start, words and
    // numbers of another type, a control character, U+0085, U+2028, the byte order mark, or breaks
    // and spaces at the ends.
    const char *texts[] = {
        "",        "  ",         "- item",     "key: value", "#comment", "@at",        "a\x01z",
        "\xc2\x85", "a\xe2\x80\xa8z", "\xef\xbb\xbf", "multi\nline\n\n\n", "\n\nlead", "tab\tend\n", "x\n  \ny",
        "null",    "123",        "0x1F",       "1e3",        "~",        "yes",         "'single'",
    };
    for (const char *t : texts) {
        // The same text is tried as a key, a map value, a list item and a nested value, since
        // quoting and indentation depend on the place.
        const OrderedJson doc = {{t, t}, {"list", {t}}, {"nested", {{"k", t}}}};
        EXPECT_EQ(roundTrip(doc), doc) << t;
    }
}

TEST(Yaml, AlsoTakesUnorderedJson)
{
    // nlohmann::json sorts its keys, so one key per level keeps the expected text free of any
    // order.
    const nlohmann::json doc = {{"a", {{"b", "c"}}}};
    EXPECT_EQ(yaml().encode(doc), "a:\n  b: \"c\"\n");
}

TEST(Yaml, KeysTooLongForAnImplicitKeyUseTheExplicitForm)
{
    // The first key is too long as it stands; the second has 1,031 bytes and starts with a star,
    // so it needs quotes as well.
    const std::string longKey(1100, 'k');
    const std::string quotedKey = "*" + std::string(1030, 'q');
    const OrderedJson doc = {{"short", 1},
                              {longKey, 2},
                              {quotedKey, {{"inner", "x\ny"}, {longKey, {1, 2}}}},
                              {"list", {{{longKey, 3}, {"b", 4}}}}};
    const std::string text = yaml().encode(doc);
    EXPECT_NE(text.find("? " + longKey + "\n: 2\n"), std::string::npos);
    // In a list item the "?" follows the dash, and the ":" and the next key line up with it, four
    // spaces in.
    EXPECT_NE(text.find("\n  - ? " + longKey + "\n    : 3\n    b: 4\n"), std::string::npos);
    EXPECT_EQ(roundTrip(doc), doc);
    // Up to the limit the plain form stays.
    const OrderedJson edge = {{std::string(1024, 'e'), 1}};
    EXPECT_EQ(yaml().encode(edge), std::string(1024, 'e') + ": 1\n");
    EXPECT_EQ(roundTrip(edge), edge);
}

// A byte that is not valid UTF-8 becomes U+FFFD (three bytes) before the
// written key is measured, so no key the core reads runs past its limit.
TEST(Yaml, InvalidUtf8IsReplacedBeforeKeysAreMeasured)
{
    const auto replacements = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += "\uFFFD";
        return out;
    };
    struct Case {
        const char *name;
        OrderedJson input;
        std::string expected;
        // Needed apart from input, because the invalid bytes are gone once the text is written.
        OrderedJson readsBackAs;
    };
    // Each bad byte gets a mark of its own, so a cut two-byte sequence gives two. In the last row
    // 340 × 3 + 2 = 1,022 bytes make 1,024 with the quotes, which still fits the short form.
    const Case cases[] = {
        {"text", {{"s", "a\xC0\x80" "b"}}, "s: \"a\uFFFD\uFFFDb\"\n", {{"s", "a\uFFFD\uFFFDb"}}},
        {"text of lines", {{"s", "x\n\xE4\xB8"}}, "s: \"x\\n\uFFFD\uFFFD\"\n", {{"s", "x\n\uFFFD\uFFFD"}}},
        {"key in a list", {{"l", {{{"\xED\xA0\x80", 1}}}}}, "l:\n  - \"\uFFFD\uFFFD\uFFFD\": 1\n",
         {{"l", {{{"\uFFFD\uFFFD\uFFFD", 1}}}}}},
        // 341 bytes written as 1,025 with the quotes: past the limit.
        {"long key", {{std::string(341, '\xFF'), 1}}, "? \"" + replacements(341) + "\"\n: 1\n",
         {{replacements(341), 1}}},
        {"long key at the limit", {{std::string(340, '\xFF') + "kk", 1}}, "\"" + replacements(340) + "kk\": 1\n",
         {{replacements(340) + "kk", 1}}},
    };
    for (const auto &c : cases) {
        const std::string text = yaml().encode(c.input);
        EXPECT_EQ(text, c.expected) << c.name;
        // The length has a value only for valid UTF-8, so this checks the whole output.
        EXPECT_TRUE(utf16LengthOfUtf8(text)) << c.name;
        EXPECT_EQ(roundTrip(c.input), c.readsBackAs) << c.name;
    }
}

TEST(Yaml, TopLevelValuesOtherThanMaps)
{
    // A block at the top has no key above it, yet its lines are still indented by two.
    EXPECT_EQ(yaml().encode(OrderedJson("a\nb")), "|-\n  a\n  b\n");
    for (const OrderedJson &value : {OrderedJson("a\nb"), OrderedJson("line\n\n"), OrderedJson("x"),
                                      OrderedJson({1, "a\nb"}), OrderedJson(1e20)}) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(yamlToJson(YAML::Load(yaml().encode(value))), value);
    }
}

TEST(Yaml, StopsAtTheNestingLimit)
{
    // The array is one level, the loop adds depth - 1 maps and "top" one more, so nested(d) is d +
    // 1 levels deep. The first call below therefore reaches kMaxJsonDepth exactly, and the second
    // goes one past it.
    const auto nested = [](int depth) {
        OrderedJson value = OrderedJson::array();
        for (int i = 1; i < depth; ++i)
            value = OrderedJson{{"k", std::move(value)}};
        return OrderedJson{{"top", std::move(value)}};
    };
    EXPECT_NO_THROW((void)yaml().encode(nested(kMaxJsonDepth - 1)));
    EXPECT_THROW((void)yaml().encode(nested(kMaxJsonDepth)), YamlDepthError);
    // Far past the limit the same error must come, not a stack overflow.
    EXPECT_THROW((void)yaml().encode(nested(20000)), YamlDepthError);
}
