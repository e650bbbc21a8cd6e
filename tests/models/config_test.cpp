/*
 * Checks how a Config is read from JSON, written back and printed, along with a few helpers that
 * belong to its parts. The document tests push JSON text through read(), then look either at the
 * resulting fields or at the exception. Damage is met in three ways: some blocks fall back to
 * their defaults as a whole, some single values are replaced, and the rest make the whole read
 * throw. fullConfig() supplies the filled-in sample shared by the round-trip and printing tests,
 * so a change to it reaches both.
 */
#include "models/config.h"

#include <gtest/gtest.h>

#include <functional>

using namespace marigold;

namespace {

// Broken JSON syntax and a refused value both leave here as exceptions, and a test that expects
// just any throw cannot tell them apart. Keep the text of failing rows well formed, or they pass
// for the wrong reason.
Config read(const std::string &json)
{
    return Config::fromJson(Json::parse(json));
}

// Returns the keys in the order Json iterates them, without sorting, so that a test can pin the
// order of writing. The argument has to be an object, since array elements have no keys.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Every part away from its defaults, the optional fields filled in.
Config fullConfig()
{
    Config c;
    c.currentProfileId = 731234567890123456;
    c.overrideDns = true;
    // The action is left unset on purpose: the round-trip test expects the default to be written
    // as "start".
    HotKeyAction startKey;
    startKey.key = 0x70004;
    startKey.modifiers = {KeyboardModifier::meta, KeyboardModifier::alt};
    // This one has neither key nor modifiers, so the round trip also covers a hot key that is not
    // bound yet.
    HotKeyAction tunKey;
    tunKey.action = HotAction::tun;
    c.hotKeyActions = {startKey, tunKey};
    c.appSettingProps.locale = QStringLiteral("zh_CN");
    c.appSettingProps.dashboardWidgets = {DashboardWidget::memoryInfo, DashboardWidget::tunButton};
    c.appSettingProps.testUrl = QStringLiteral("https://127.0.0.1/ping");
    c.appSettingProps.disclaimerAccepted = true;
    c.appSettingProps.developerMode = true;
    c.appSettingProps.restoreStrategy = RestoreStrategy::override;
    c.davProps = DAVProps{QStringLiteral("https://127.0.0.1:8443/dav"), QStringLiteral("ann"),
                          QStringLiteral("s3cret-pass"), QStringLiteral("mine.zip")};
    c.networkProps.systemProxy = false;
    c.networkProps.bypassDomain = {QStringLiteral("*.lan")};
    c.networkProps.routeMode = RouteMode::bypassPrivate;
    c.vpnProps.ipv6 = true;
    c.vpnProps.accessControlProps.enable = true;
    c.vpnProps.accessControlProps.acceptList = {QStringLiteral("com.example.app")};
    // A default theme does have a primary colour. Clearing it here makes sure that "no colour"
    // survives writing and reading instead of turning back into the default.
    c.themeProps.primaryColor.reset();
    c.themeProps.primaryColors = {0xFF112233};
    c.themeProps.themeMode = ThemeMode::system;
    c.themeProps.schemeVariant = DynamicSchemeVariant::fruitSalad;
    c.themeProps.textScale = {true, 1.15};
    c.proxiesStyleProps.type = ProxiesType::list;
    c.proxiesStyleProps.cardType = ProxyCardType::min;
    // The top offset is set and the left one is not, so both states of an optional number get
    // written.
    c.windowProps = {912.5, 640.0, 33.25, std::nullopt};
    c.patchVozidConfig.mixedPort = 7999;
    // The hosts go in out of alphabetical order. Whatever order the first write gives them, a
    // second write after reading must repeat it, or the byte comparison fails.
    c.patchVozidConfig.hosts.insert(QStringLiteral("b.lan"), QStringLiteral("10.0.0.2"));
    c.patchVozidConfig.hosts.insert(QStringLiteral("a.lan"), QStringLiteral("10.0.0.1"));
    c.excludeSSIDs = {QStringLiteral("Office"), QStringLiteral("Home 5G")};
    MariSubscribe subscribe;
    subscribe.email = QStringLiteral("ann@example.com");
    subscribe.u = 1024;
    subscribe.d = 4096;
    // This number is larger than 32 bits can hold, so the quota has to stay 64 bits wide on the
    // whole way through JSON.
    subscribe.transferEnable = 107374182400;
    subscribe.expiredAt = 1798761600;
    subscribe.planId = 3;
    subscribe.plan = {3, QStringLiteral("Pro"), 107374182400};
    // The managed id is one above currentProfileId. Doubles of this size lie 128 apart, so a
    // detour through floating point would make the two ids equal. The 123 milliseconds in the time
    // likewise have to survive the round trip.
    c.mariAccountProps = {QStringLiteral("ann@example.com"), 731234567890123457,
                          QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30, 123)), subscribe};
    return c;
}

} // namespace

TEST(Config, NoDocumentAndEmptyDocumentGiveTheDefaults)
{
    // Three kinds of "nothing" must give the same result: no pointer at all, a pointer to a JSON
    // null (what a default-constructed Json holds), and an object without keys.
    EXPECT_EQ(Config::realFromJson(nullptr), Config());
    const Json null;
    EXPECT_EQ(Config::realFromJson(&null), Config());
    const Json empty = Json::object();
    EXPECT_EQ(Config::realFromJson(&empty), Config());

    const Config c;
    // The default colour applies when the theme block is absent. A block that is present but
    // empty, as in the table below, leaves the colour unset instead.
    EXPECT_EQ(c.themeProps.primaryColor, 0xFF03A9F4);
    EXPECT_EQ(c.appSettingProps.dashboardWidgets, defaultDashboardWidgets());
    EXPECT_EQ(c.networkProps.bypassDomain.size(), 17);
    EXPECT_FALSE(c.davProps.has_value());
    EXPECT_EQ(c.mariAccountProps, MariAccountProps());
}

TEST(Config, DocumentTable)
{
    struct Case {
        std::string json;
        std::function<void(const Config &)> check; // empty: the document fails
    };
    const AppSettingProps defaultSettings;
    // Each row is a whole document, grouped by the part it damages. Besides damage, the rows fix
    // some conversions: a fractional id is cut, so 12.9 reads as 12, while the string "12" is
    // refused, and an unknown key such as "version" is ignored. A null application settings block
    // means defaults, but a number in its place fails the document.
    const Case cases[] = {
        // The application settings reset as a whole, except a bad card list, which resets only itself.
        {R"({"appSettingProps":{"disclaimerAccepted":true,"restoreStrategy":"merge"},"overrideDns":true})",
         [&](const Config &c) {
             // The strategy "merge" is not accepted, and it takes the valid disclaimerAccepted
             // down with it. The neighbouring overrideDns is untouched, so the reset stops at the
             // edge of the block.
             EXPECT_EQ(c.appSettingProps, defaultSettings);
             EXPECT_TRUE(c.overrideDns);
         }},
        {R"({"appSettingProps":{"disclaimerAccepted":true,"dashboardWidgets":["memoryInfo","weather"]}})",
         [](const Config &c) {
             // One unknown card replaces the list with the default one; memoryInfo is not kept on
             // its own. An empty list is valid and stays empty, and a plain string instead of a
             // list resets the whole settings block.
             EXPECT_EQ(c.appSettingProps.dashboardWidgets, defaultDashboardWidgets());
             EXPECT_TRUE(c.appSettingProps.disclaimerAccepted);
         }},
        {R"({"appSettingProps":{"dashboardWidgets":["memoryInfo",null]}})",
         [](const Config &c) { EXPECT_EQ(c.appSettingProps.dashboardWidgets, defaultDashboardWidgets()); }},
        {R"({"appSettingProps":{"dashboardWidgets":[]}})",
         [](const Config &c) { EXPECT_TRUE(c.appSettingProps.dashboardWidgets.isEmpty()); }},
        {R"({"appSettingProps":{"dashboardWidgets":["tunButton","tunButton"],"locale":"ja"}})",
         [](const Config &c) {
             // Repeated cards are kept as they are, unlike repeated hot key modifiers.
             const QList<DashboardWidget> twice{DashboardWidget::tunButton, DashboardWidget::tunButton};
             EXPECT_EQ(c.appSettingProps.dashboardWidgets, twice);
             EXPECT_EQ(c.appSettingProps.locale, "ja");
         }},
        {R"({"appSettingProps":{"dashboardWidgets":"memoryInfo","autoRun":true}})",
         [&](const Config &c) { EXPECT_EQ(c.appSettingProps, defaultSettings); }},
        {R"({"appSettingProps":7})", {}},
        {R"({"appSettingProps":null})", [&](const Config &c) { EXPECT_EQ(c.appSettingProps, defaultSettings); }},
        // Hot keys.
        {R"({"hotKeyActions":[{"action":"start"}]})",
         [](const Config &c) {
             // The size is asserted before indexing, because a plain expectation would carry on
             // and read past the end of an empty list. The assertion leaves only this lambda, so
             // later rows still run.
             ASSERT_EQ(c.hotKeyActions.size(), 1);
             EXPECT_EQ(c.hotKeyActions[0].action, HotAction::start);
             EXPECT_FALSE(c.hotKeyActions[0].key.has_value());
             EXPECT_TRUE(c.hotKeyActions[0].modifiers.isEmpty());
         }},
        {R"({"hotKeyActions":[{"action":"view","key":458756,"modifiers":["meta","shift","meta"]}]})",
         [](const Config &c) {
             ASSERT_EQ(c.hotKeyActions.size(), 1);
             EXPECT_EQ(c.hotKeyActions[0].key, 458756);
             // The second "meta" is dropped and the first keeps its place: meta, shift, meta reads
             // as meta, shift. A set without a stable order would break this row and the written
             // form.
             const QList<KeyboardModifier> inOrder{KeyboardModifier::meta, KeyboardModifier::shift};
             EXPECT_EQ(c.hotKeyActions[0].modifiers.values(), inOrder);
         }},
        {R"({"hotKeyActions":[{"key":458756,"modifiers":["meta"]}]})", {}},
        {R"({"hotKeyActions":[{"action":"start"},{"action":"jump"}]})", {}},
        {R"({"hotKeyActions":[{"action":"start","modifiers":["hyper"]}]})", {}},
        {R"({"hotKeyActions":["start"]})", {}},
        {R"({"hotKeyActions":{"action":"start"}})", {}},
        // WebDAV account.
        {R"({"davProps":{"uri":"https://127.0.0.1/dav","user":"ann"}})", {}},
        {R"({"davProps":{"uri":"https://127.0.0.1/dav","user":"ann","password":null}})", {}},
        {R"({"davProps":{"uri":"https://127.0.0.1/dav","user":7,"password":"x"}})", {}},
        {R"({"davProps":"https://127.0.0.1/dav"})", {}},
        {R"({"davProps":{"uri":"https://127.0.0.1/dav","user":"ann","password":"x"}})",
         [](const Config &c) {
             // Must hold before the account is dereferenced below.
             ASSERT_TRUE(c.davProps.has_value());
             EXPECT_EQ(c.davProps->password, "x");
             // Only the file name may be left out. A missing or null password fails the document,
             // as does a user that is not a string.
             EXPECT_EQ(c.davProps->fileName, "backup.zip");
         }},
        // Scalars, lists and ids.
        {R"({"currentProfileId":731234567890123456})",
         [](const Config &c) { EXPECT_EQ(c.currentProfileId, 731234567890123456); }},
        {R"({"currentProfileId":12.9})", [](const Config &c) { EXPECT_EQ(c.currentProfileId, 12); }},
        {R"({"currentProfileId":"12"})", {}},
        {R"({"overrideDns":"true"})", {}},
        {R"({"excludeSSIDs":["Office",3]})", {}},
        {R"({"excludeSSIDs":["Office"],"version":3})",
         [](const Config &c) { EXPECT_EQ(c.excludeSSIDs, QStringList{"Office"}); }},
        // Strict parts fail the document.
        {R"({"networkProps":{"routeMode":"global"}})", {}},
        {R"({"vpnProps":{"accessControlProps":{"mode":"all"}}})", {}},
        {R"({"proxiesStyleProps":{"type":"grid"}})", {}},
        {R"({"windowProps":{"width":"800"}})", {}},
        {R"({"patchVozidConfig":{"mixed-port":"7890"}})", {}},
        {R"({"patchVozidConfig":{"find-process-mode":1},"overrideDns":true})",
         [](const Config &c) {
             // The number 1 where a mode name belongs reads as always and lets the rest of the
             // document through, although a string for the port in the same block fails it.
             EXPECT_EQ(c.patchVozidConfig.findProcessMode, FindProcessMode::always);
             EXPECT_TRUE(c.overrideDns);
         }},
        {R"({"windowProps":[]})", {}},
        // The theme: damage gives the default theme; the one old default becomes today's.
        {R"({"themeProps":{"themeMode":"night"},"overrideDns":true})",
         [](const Config &c) {
             // "night" is no theme mode, so the theme resets alone and overrideDns is still read.
             EXPECT_EQ(c.themeProps, ThemeProps());
             EXPECT_TRUE(c.overrideDns);
         }},
        {R"({"themeProps":{"primaryColor":4292395203,"themeMode":"dark","schemeVariant":"content","pureBlack":true}})",
         [](const Config &c) { EXPECT_EQ(c.themeProps, ThemeProps()); }},
        {R"({"themeProps":{"primaryColor":4292395203,"themeMode":"dark","pureBlack":true,"primaryColors":[4292395203]}})",
         [](const Config &c) {
             // 4292395203 is 0xFFD8C0C3, the same colour as in the row before. Here the block also
             // has primaryColors and lacks schemeVariant, so it is kept: the replacement depends
             // on the whole combination and not on the colour alone.
             EXPECT_EQ(c.themeProps.primaryColor, 0xFFD8C0C3);
             EXPECT_TRUE(c.themeProps.pureBlack);
         }},
        {R"({"themeProps":{}})", [](const Config &c) { EXPECT_FALSE(c.themeProps.primaryColor.has_value()); }},
        {R"({"themeProps":"dark"})", {}},
        // The account block resets as a whole.
        {R"({"mariAccountProps":{"email":"ann@example.com","managedProfileId":"5"}})",
         [](const Config &c) { EXPECT_EQ(c.mariAccountProps, MariAccountProps()); }},
        {R"({"mariAccountProps":["ann"]})", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        // An empty std::function tests as false. Calling it would throw too, so these rows have to
        // be handled before the check below.
        if (!c.check) {
            EXPECT_ANY_THROW(read(c.json));
            continue;
        }
        // An exception that got out of the loop would end the test at this row. Catching it
        // records a failure and lets the remaining rows run.
        try {
            c.check(read(c.json));
        } catch (const std::exception &e) {
            ADD_FAILURE() << "read failed: " << e.what();
        }
    }
}

TEST(Config, ErrorsNameTheProblem)
{
    // Returns a fixed text when nothing is thrown, so a document that is read without complaint
    // shows up as a mismatch.
    const auto messageOf = [](const std::string &json) -> std::string {
        try {
            (void)read(json);
        } catch (const std::exception &e) {
            return e.what();
        }
        return "no error";
    };
    // A missing enum value and an unknown one give different messages, and both list the names
    // that are accepted. These enum errors carry no key, while the type, range and missing-key
    // errors below start with the path to the value.
    EXPECT_EQ(messageOf(R"({"hotKeyActions":[{"key":1}]})"),
              "Invalid argument(s): A value must be provided. Supported values: start, view, mode, proxy, tun");
    EXPECT_EQ(messageOf(R"({"networkProps":{"routeMode":"global"}})"),
              "Invalid argument(s): `global` is not one of the supported values: bypassPrivate, config");
    EXPECT_EQ(messageOf(R"({"davProps":{"uri":"u","user":"ann"}})"), "davProps: missing required key 'password'");
    EXPECT_EQ(messageOf(R"({"appSettingProps":7})"), "appSettingProps: type 'int' is not a subtype of type 'Map'");
    EXPECT_EQ(messageOf(R"({"patchVozidConfig":{"mixed-port":1e300}})"),
              "patchVozidConfig: mixed-port: value 1e+300 is out of range for type 'int'");
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1, which looks like a valid port, so
    // the range has to be checked before the number is narrowed.
    EXPECT_EQ(messageOf(R"({"patchVozidConfig":{"mixed-port":4294967297}})"),
              "patchVozidConfig: mixed-port: value 4294967297 is out of range for type 'int'");
}

TEST(Config, FullDocumentRoundTripsByteForByte)
{
    const Config original = fullConfig();
    const std::string written = original.toJson().dump();
    const Config readBack = read(written);
    EXPECT_EQ(readBack, original);
    // Equal values alone would not reveal a changed key order or number format; comparing the text
    // again does.
    EXPECT_EQ(readBack.toJson().dump(), written);

    const Json doc = Json::parse(written);
    // The order is not alphabetical, so Json has to keep keys as they were inserted. Adding or
    // moving a field in toJson means updating this list.
    EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"currentProfileId", "overrideDns", "hotKeyActions",
                                                      "appSettingProps", "davProps", "networkProps", "vpnProps",
                                                      "themeProps", "proxiesStyleProps", "windowProps",
                                                      "patchVozidConfig", "excludeSSIDs", "mariAccountProps"}));
    EXPECT_EQ(keysOf(doc["appSettingProps"]),
              (std::vector<std::string>{"locale", "dashboardWidgets", "onlyStatisticsProxy", "autoLaunch",
                                        "silentLaunch", "autoRun", "openLogs", "closeConnections", "testUrl",
                                        "isAnimateToPage", "autoCheckUpdate", "showLabel", "disclaimerAccepted",
                                        "crashlyticsTip", "crashlytics", "minimizeOnExit", "hidden",
                                        "developerMode", "restoreStrategy", "showTrayTitle"}));
    // The ids are written as integers, digit for digit.
    EXPECT_NE(written.find(R"("currentProfileId":731234567890123456,)"), std::string::npos);
    // Searched for in the text rather than in the parsed document, so that a form such as 7.3e17
    // cannot slip through.
    EXPECT_NE(written.find(R"("managedProfileId":731234567890123457,)"), std::string::npos);
    // 0x70004 from fullConfig() is 458756 in decimal.
    EXPECT_EQ(doc["hotKeyActions"][0].dump(), R"({"action":"start","key":458756,"modifiers":["meta","alt"]})");
    // The missing left offset is written as null, not left out, and 640.0 keeps its decimal point.
    EXPECT_EQ(doc["windowProps"].dump(), R"({"width":912.5,"height":640.0,"top":33.25,"left":null})");

    // The default document, and one with no WebDAV account, round-trip too.
    const std::string defaults = Config().toJson().dump();
    // No account is written as an explicit null, which has to read back as no account, although an
    // incomplete account object is refused.
    EXPECT_NE(defaults.find(R"("davProps":null)"), std::string::npos);
    EXPECT_EQ(read(defaults), Config());
    EXPECT_EQ(read(defaults).toJson().dump(), defaults);
}

TEST(Config, PrintedFormKeepsSecretsOut)
{
    const QString printed = print(fullConfig());
    // The checks for absent text mean something only while fullConfig() really sets this password
    // and this address; change them there and here together.
    EXPECT_FALSE(printed.contains(QStringLiteral("s3cret-pass")));
    EXPECT_TRUE(printed.contains(QStringLiteral("password: ***")));
    EXPECT_FALSE(printed.contains(QStringLiteral("ann@example.com")));
    // The account prints as its bare type name, which hides the address in the account and the one
    // in its subscription.
    EXPECT_TRUE(printed.endsWith(QStringLiteral("mariAccountProps: MariAccountProps)")));
}

TEST(Config, HotKeyModifiersCompareAsSets)
{
    HotKeyAction a;
    a.modifiers = {KeyboardModifier::meta, KeyboardModifier::shift};
    HotKeyAction b;
    b.modifiers = {KeyboardModifier::shift, KeyboardModifier::meta};
    // Order does not count for equality, even though it is kept for writing. The extra modifier
    // afterwards shows that the contents do count.
    EXPECT_EQ(a, b);
    b.modifiers.insert(KeyboardModifier::alt);
    EXPECT_NE(a, b);
}

TEST(WindowProps, SizeFallsBackWhenEmpty)
{
    struct Case {
        double width, height, expectedWidth, expectedHeight;
    };
    // One side that is zero or negative discards both: 800 by 0 gives 680 by 580, not 800 by 580.
    const Case cases[] = {{0, 0, 680, 580}, {800, 0, 680, 580}, {-5, 600, 680, 580}, {900, 700, 900, 700}};
    for (const auto &c : cases) {
        WindowProps w;
        w.width = c.width;
        w.height = c.height;
        EXPECT_EQ(w.size(), QSizeF(c.expectedWidth, c.expectedHeight)) << c.width << "x" << c.height;
    }
    EXPECT_EQ(WindowProps::fromJson(nullptr), WindowProps());
}

TEST(DashboardWidgets, VisibleOnlyInDeveloperModeAndOnThisPlatform)
{
    const auto all = enumValues<DashboardWidget>();
    // With developer mode off nothing is shown, whatever list is passed in.
    EXPECT_TRUE(visibleDashboardWidgets(all, false).isEmpty());
    const auto visible = visibleDashboardWidgets(all, true);
    EXPECT_FALSE(visible.contains(DashboardWidget::vpnButton));
    // Together with the line above, this leaves vpnButton as the one widget filtered out. A new
    // widget that is hidden here as well would need a different count.
    EXPECT_EQ(visible.size(), all.size() - 1);
    EXPECT_EQ(visible.first(), DashboardWidget::networkSpeed);
}
