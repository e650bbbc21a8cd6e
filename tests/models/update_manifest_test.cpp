/*
 * Checks how update versions are parsed, printed and ordered, how an installed version is joined
 * with its build number, and which manifests are refused. The helper v parses a text and lets a
 * FormatError escape, while formatErrorOf catches it and returns its message, so refusals can be
 * compared as plain text.
 */
#include "models/update_manifest.h"

#include <gtest/gtest.h>

using namespace marigold;

namespace {
UpdateVersion v(const char *text)
{
    return UpdateVersion::parse(QString::fromUtf8(text));
}

// Returns a marker text when nothing is thrown, so an input that is accepted by mistake fails the
// comparison. Exceptions of other types pass through to the test framework.
QString formatErrorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const FormatError &e) {
        return e.message();
    }
    return QStringLiteral("<no format error>");
}
} // namespace

TEST(UpdateVersion, ParseAndText)
{
    // The fourth number is the part after the plus sign. It is 0 when the text has none, and a 0
    // is left out again when printing.
    EXPECT_EQ(v("1.2.3"), (UpdateVersion{1, 2, 3, 0}));
    EXPECT_EQ(v("1.2.3").toString(), "1.2.3");
    EXPECT_EQ(v("1.2.3+0").toString(), "1.2.3");
    EXPECT_EQ(v("1.2.3+0"), v("1.2.3"));
    EXPECT_EQ(v("1.4.2+17").toString(), "1.4.2+17");
    EXPECT_EQ(v("01.2.3"), v("1.2.3"));

    for (const char *bad : {"1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "1.2.3\n", "1.2.3-beta", "1.2.3+", "",
                            "1.2.3+x", "１.2.3"})
        EXPECT_EQ(formatErrorOf([&] { (void)v(bad); }), "Invalid update version") << bad;
    try {
        (void)v("9.2.3x");
    } catch (const FormatError &e) {
        EXPECT_EQ(e.source(), "9.2.3x");
    }
    // This text has the right shape, so it fails later, while its first number is converted, and
    // the message is a different one.
    EXPECT_EQ(formatErrorOf([] { (void)v("99999999999999999999.0.0"); }), "Invalid radix-10 number");
}

TEST(UpdateVersion, OrderingTable)
{
    struct Case {
        const char *a, *b;
        int expected;
    };
    // Parts compare as numbers, not as text: 10 beats 9 in 1.10.0 against 1.9.9. The build decides
    // only between equal versions, so 0.9.9+999 stays below 1.0.0.
    const Case cases[] = {
        {"1.2.3+45", "1.2.3", 1},  {"1.2.3+45", "1.2.3+44", 1}, {"1.10.0", "1.9.9", 1},
        {"1.2.3", "1.2.3+0", 0},   {"0.9.9+999", "1.0.0", -1},  {"2.0.0", "10.0.0", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(v(c.a).compareTo(v(c.b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the sides must flip the sign.
        EXPECT_EQ(v(c.b).compareTo(v(c.a)), -c.expected);
        EXPECT_EQ(v(c.a) > v(c.b), c.expected > 0);
    }
}

TEST(UpdateVersion, Installed)
{
    EXPECT_EQ(UpdateVersion::installed("1.2.3", "45").toString(), "1.2.3+45");
    EXPECT_EQ(UpdateVersion::installed("1.2.3", "").toString(), "1.2.3");
    // A build already in the version text wins: +7 stays and 45 is ignored.
    EXPECT_EQ(UpdateVersion::installed("1.2.3+7", "45").toString(), "1.2.3+7");
    EXPECT_EQ(formatErrorOf([] { (void)UpdateVersion::installed("1.2.3", "4a"); }), "Invalid installed build number");
    EXPECT_EQ(formatErrorOf([] { (void)UpdateVersion::installed("1.2", "4"); }), "Invalid update version");
}

TEST(UpdateManifest, ReadingTable)
{
    struct Case {
        const char *json;
        const char *error;
    };
    // A null error marks a manifest that must be read. The schema number has to be a JSON integer,
    // so both "1" and 1.0 are refused.
    const Case cases[] = {
        {R"({"schema_version":1,"version":"1.4.2+17","notes":"x"})", nullptr},
        {R"({"schema_version":2,"version":"1.4.2"})", "Unsupported update manifest schema"},
        {R"({"schema_version":"1","version":"1.4.2"})", "Unsupported update manifest schema"},
        {R"({"schema_version":1.0,"version":"1.4.2"})", "Unsupported update manifest schema"},
        {R"({"version":"1.4.2"})", "Unsupported update manifest schema"},
        {R"({"schema_version":1,"version":123})", "Update manifest version must be a string"},
        {R"({"schema_version":1})", "Update manifest version must be a string"},
        {R"({"schema_version":1,"version":"1.4"})", "Invalid update version"},
        {R"([1])", "Update manifest must be a JSON object"},
        {R"("1.4.2")", "Update manifest must be a JSON object"},
    };
    for (const auto &c : cases) {
        if (!c.error) {
            EXPECT_EQ(UpdateManifest::fromJson(Json::parse(c.json)).version, (UpdateVersion{1, 4, 2, 17}));
            continue;
        }
        EXPECT_EQ(formatErrorOf([&] { (void)UpdateManifest::fromJson(Json::parse(c.json)); }), c.error) << c.json;
    }
}
