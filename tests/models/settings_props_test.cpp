/*
 * Checks the JSON form of the settings records and how strictly each is read back. Network, VPN
 * and proxies style settings take defaults for missing keys but throw on a wrong type or an
 * unknown enum value. Theme settings have two readers: fromJson throws, while safeFromJson answers
 * unreadable input with a complete set of defaults. That safe reader also turns one particular
 * stored theme into the current defaults, provided it matches exactly.
 */
#include "models/settings_props.h"

#include <gtest/gtest.h>

#include <functional>

using namespace marigold;

namespace {
Json parse(const char *text)
{
    return Json::parse(text);
}

// Builds the theme that safeFromJson replaces with the current defaults. Fields not set here, such
// as the colour list and the scheme variant, come from ThemeProps itself, so a change to those
// defaults changes this theme too.
ThemeProps oldDefaultTheme()
{
    ThemeProps t;
    t.primaryColor = 0xFFD8C0C3;
    t.themeMode = ThemeMode::dark;
    t.pureBlack = true;
    t.textScale = {true, 1.2};
    return t;
}
} // namespace

TEST(SettingsProps, DefaultsWriteEveryKeyAndReadBack)
{
    const Json network = NetworkProps().toJson();
    // Comparing the dumped text fixes the key order and the number format as well as the values.
    EXPECT_EQ(network.dump(),
              R"({"systemProxy":true,"bypassDomain":["*.apple.com","*.icloud.com","*.mzstatic.com","*.cdn-apple.com",)"
              R"("ocsp.digicert.com","localhost","*.local","127.*","10.*","172.16.*","172.17.*","172.18.*","172.19.*",)"
              R"("172.2*","172.30.*","172.31.*","192.168.*"],"routeMode":"config","autoSetSystemDns":true,)"
              R"("appendSystemDns":false})");
    // Parses the text again, so the list of 17 entries is read from what would be stored and not
    // from the object in memory.
    const Json networkBack = Json::parse(network.dump());
    EXPECT_EQ(NetworkProps::fromJson(&networkBack).bypassDomain.size(), 17);

    EXPECT_EQ(VpnProps().toJson().dump(),
              R"({"enable":true,"systemProxy":true,"ipv6":false,"allowBypass":true,"dnsHijacking":false,)"
              R"("accessControlProps":{"enable":false,"mode":"rejectSelected","acceptList":[],"rejectList":[],)"
              R"("sort":"none","isFilterSystemApp":true,"isFilterNonInternetApp":true}})");
    // Colours are written as unsigned ARGB numbers: 0xFF03A9F4 becomes 4278430196, which does not
    // fit a signed 32-bit integer.
    EXPECT_EQ(ThemeProps().toJson().dump(),
              R"({"primaryColor":4278430196,"primaryColors":[4286141768,4278430196,4294967040,4290496972,)"
              R"(4289450903,4292395203,4284896144],"themeMode":"light","schemeVariant":"content","pureBlack":false,)"
              R"("textScale":{"enable":false,"scale":1.0}})");
    EXPECT_EQ(ProxiesStyleProps().toJson().dump(),
              R"({"type":"tab","sortType":"none","layout":"standard","iconStyle":"standard","cardType":"expand"})");
    EXPECT_EQ(print(TextScale()), "TextScale(enable: false, scale: 1.0)");

    // A null pointer stands for a section that is absent, and each reader answers it with its
    // defaults.
    EXPECT_EQ(NetworkProps::fromJson(nullptr), NetworkProps());
    EXPECT_EQ(VpnProps::fromJson(nullptr), VpnProps());
    EXPECT_EQ(ProxiesStyleProps::fromJson(nullptr), ProxiesStyleProps());
    EXPECT_EQ(ThemeProps::safeFromJson(nullptr), ThemeProps());
}

TEST(SettingsProps, StrictPartsReadingTable)
{
    struct Case {
        const char *json;
        std::function<void(const Json &)> check; // empty: the read fails
    };
    // A null list takes the default entries, while an empty list stays empty, so a user can clear
    // the bypass list. One bad element, such as the 1 beside "a", fails the whole read.
    const Case cases[] = {
        {R"({"networkProps":{"routeMode":"direct"}})", {}},
        {R"({"networkProps":{"systemProxy":"yes"}})", {}},
        {R"({"networkProps":{"bypassDomain":["a",1]}})", {}},
        {R"({"networkProps":{"bypassDomain":[]}})",
         [](const Json &j) { EXPECT_TRUE(NetworkProps::fromJson(&j).bypassDomain.isEmpty()); }},
        {R"({"networkProps":{"routeMode":"bypassPrivate","bypassDomain":null}})",
         [](const Json &j) {
             const auto n = NetworkProps::fromJson(&j);
             EXPECT_EQ(n.routeMode, RouteMode::bypassPrivate);
             EXPECT_EQ(n.bypassDomain, defaultBypassDomain());
         }},
        {R"({"vpnProps":{"accessControlProps":{"mode":"acceptSelected"}}})",
         [](const Json &j) {
             // Only the mode is given, so the other access control fields and the outer VPN fields
             // must all keep their defaults.
             VpnProps expected;
             expected.accessControlProps.mode = AccessControlMode::acceptSelected;
             EXPECT_EQ(VpnProps::fromJson(&j), expected);
         }},
        {R"({"vpnProps":{"accessControlProps":{"sort":"size"}}})", {}},
        {R"({"vpnProps":{"accessControlProps":[]}})", {}},
        {R"({"proxiesStyleProps":{"cardType":"tiny"}})", {}},
        {R"({"proxiesStyleProps":{"layout":"tight","sortType":"delay"}})",
         [](const Json &j) {
             const auto p = ProxiesStyleProps::fromJson(&j);
             EXPECT_EQ(p.layout, ProxiesLayout::tight);
             EXPECT_EQ(p.sortType, ProxiesSortType::delay);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const Json doc = parse(c.json);
        // Each document has a single key, which selects the reader; the check then receives only
        // the value under it.
        const std::string key = doc.begin().key();
        const Json &value = doc.begin().value();
        const auto readPart = [&] {
            if (key == "networkProps")
                (void)NetworkProps::fromJson(&value);
            else if (key == "vpnProps")
                (void)VpnProps::fromJson(&value);
            else
                (void)ProxiesStyleProps::fromJson(&value);
        };
        // An empty check means that reading has to throw, so the reader is called here just for
        // its exception.
        if (!c.check)
            EXPECT_ANY_THROW(readPart());
        else
            c.check(value);
    }
}

TEST(SettingsProps, EnumErrorNamesTheValueAndTheChoices)
{
    const Json j = parse(R"({"routeMode":"direct"})");
    try {
        (void)NetworkProps::fromJson(&j);
        // FAIL returns from the test without throwing, so the catch block below runs only for an
        // exception from the read.
        FAIL() << "read should fail";
    } catch (const std::exception &e) {
        // The message quotes the rejected value and lists the accepted names, so wording and order
        // are both fixed here.
        EXPECT_STREQ(e.what(), "Invalid argument(s): `direct` is not one of the supported values: bypassPrivate, config");
    }
}

TEST(ThemeProps, SafeReadingTable)
{
    const ThemeProps defaults;
    ThemeProps withoutColor = defaults;
    // A theme object without a primary colour reads as having none, not as having the default one.
    // That is why "{}" differs from a null pointer, which gives the full defaults.
    withoutColor.primaryColor.reset();
    ThemeProps scaled = defaults;
    // The stored value is the integer 2, which must be accepted for a floating-point field.
    scaled.textScale.scale = 2.0;
    ThemeProps darkFidelity = defaults;
    darkFidelity.themeMode = ThemeMode::dark;
    darkFidelity.schemeVariant = DynamicSchemeVariant::fidelity;
    // A negative number is kept as it is, and the fraction of 2130706432.7 is cut off, leaving
    // 0x7F000000.
    darkFidelity.primaryColors = {-1, 0x7F000000};

    const ThemeProps oldTheme = oldDefaultTheme();
    ThemeProps oldThemeEdited = oldTheme;
    // One colour fewer is enough to break the match with the replaced theme, so the stored values
    // survive, as they do when only the mode changes.
    oldThemeEdited.primaryColors.removeLast();
    ThemeProps oldThemeLight = oldTheme;
    oldThemeLight.themeMode = ThemeMode::light;

    struct Case {
        std::string json;
        ThemeProps expected;
    };
    // One unreadable field discards the whole object. For "#fff" the expected value is the full
    // defaults including the primary colour, although that key is missing and would otherwise read
    // as none.
    const Case cases[] = {
        {"{}", withoutColor},
        {R"({"primaryColor":null})", withoutColor},
        {R"({"primaryColor":4278430196,"textScale":{"scale":2}})", scaled},
        {R"({"primaryColor":4278430196,"themeMode":"dark","schemeVariant":"fidelity","primaryColors":[-1,2130706432.7]})",
         darkFidelity},
        {R"({"primaryColor":4278430196,"themeMode":"auto"})", defaults},
        {R"({"primaryColor":"blue"})", defaults},
        {R"({"primaryColors":["#fff"]})", defaults},
        {R"({"textScale":{"enable":1}})", defaults},
        {R"({"textScale":3})", defaults},
        {oldTheme.toJson().dump(), defaults},
        {oldThemeEdited.toJson().dump(), oldThemeEdited},
        {oldThemeLight.toJson().dump(), oldThemeLight},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const Json j = Json::parse(c.json);
        EXPECT_EQ(ThemeProps::safeFromJson(&j), c.expected);
    }
    // The strict reader throws on the same "auto" mode that the safe reader answers with defaults.
    EXPECT_ANY_THROW((void)ThemeProps::fromJson(parse(R"({"themeMode":"auto"})")));
}
