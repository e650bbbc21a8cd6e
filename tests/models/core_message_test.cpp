/*
 * Checks the JSON messages exchanged with the core: requests, replies, events and the records they
 * carry. A request is an Action whose parameters travel as JSON text inside its data field. An
 * answer is decoded into an ActionResult, whose data stays raw JSON until a caller turns it into a
 * Result, a CoreEvent or a record. The tests fix the exact written form and also the wording of
 * decoding errors.
 */
#include "models/core_message.h"

#include <gtest/gtest.h>

using namespace marigold;

namespace {
ActionResult reply(const char *json)
{
    return fromJson<ActionResult>(Json::parse(json));
}

// The fallback text contains none of the expected messages, so a call that wrongly succeeds fails
// the substring checks too. It catches only std::exception.
std::string errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "<no error>";
}
} // namespace

TEST(CoreMessage, ActionMethodTable)
{
    const auto values = enumValues<ActionMethod>();
    // The last index checked below is 38, one less than this count, so a method inserted anywhere
    // before the end shifts at least that one.
    ASSERT_EQ(values.size(), 39);
    EXPECT_EQ(enumIndex(ActionMethod::getProxies), 8);
    EXPECT_EQ(enumIndex(ActionMethod::asyncTestDelay), 13);
    EXPECT_EQ(enumIndex(ActionMethod::setupConfig), 30);
    EXPECT_EQ(enumIndex(ActionMethod::getCurrentProfileName), 38);
    EXPECT_EQ(enumPrint(ActionMethod::getProxies), "ActionMethod.getProxies");
    EXPECT_EQ(enumValues<CoreEventType>().size(), 5);
}

TEST(CoreMessage, ParameterRecordsTravelAsJsonTextInsideTheRequest)
{
    // The proxy name contains quotes to test both layers of escaping. Each quote becomes \" in the
    // inner JSON text and then \\\" once that text is itself written as a string.
    const Action change{ActionMethod::changeProxy,
                        encodeParams(ChangeProxyParams{QStringLiteral("Proxy"), QStringLiteral("HK \"01\"")}),
                        QStringLiteral("changeProxy#1")};
    EXPECT_EQ(toJson(change).dump(),
              R"({"method":"changeProxy","data":"{\"group-name\":\"Proxy\",\"proxy-name\":\"HK \\\"01\\\"\"}","id":"changeProxy#1"})");

    const Action setup{ActionMethod::setupConfig, encodeParams(SetupParams{{}, QStringLiteral("https://t.invalid")}),
                       QStringLiteral("setupConfig#2")};
    // Unpacking takes two parses: the first yields the request with data as a string, the second
    // turns that string into the parameters. An empty selection map is written as {} and not as
    // null.
    const Json sent = Json::parse(toJson(setup).dump());
    ASSERT_TRUE(sent["data"].is_string());
    EXPECT_EQ(Json::parse(sent["data"].get<std::string>()),
              Json::parse(R"({"selected-map":{},"test-url":"https://t.invalid"})"));

    // Without parameters, data is a real JSON null, not a string holding encoded text.
    EXPECT_EQ(toJson(Action{ActionMethod::getProxies, nullptr, QStringLiteral("getProxies#3")}).dump(),
              R"({"method":"getProxies","data":null,"id":"getProxies#3"})");
    EXPECT_EQ(toJson(InitParams{QStringLiteral("/home/u/app"), 14}).dump(), R"({"home-dir":"/home/u/app","version":14})");
}

TEST(CoreMessage, UpdateParamsForm)
{
    UpdateParams params;
    params.tun = Tun().getRealTun(RouteMode::config);
    params.mixedPort = 7890;
    params.externalController = ExternalControllerStatus::close;
    params.findProcessMode = FindProcessMode::off;
    const Json j = toJson(params);
    EXPECT_EQ(j["external-controller"], "");
    EXPECT_EQ(j["find-process-mode"], "off");
    EXPECT_EQ(j["mixed-port"], 7890);
    EXPECT_EQ(j["tun"]["auto-route"], true);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // Pins the hyphenated names as well as the order, so a renamed or moved key in toJson shows up
    // here.
    EXPECT_EQ(keys, (std::vector<std::string>{"tun", "mixed-port", "allow-lan", "find-process-mode", "mode", "log-level",
                                              "ipv6", "tcp-concurrent", "external-controller", "unified-delay"}));
    // A single differing field is enough for inequality. This works because the mode set here is
    // not the default one.
    UpdateParams onlyMode = params;
    onlyMode.mode = Mode::global;
    EXPECT_NE(onlyMode, params);
}

TEST(CoreMessage, ReplyDecodingTable)
{
    struct Case {
        const char *json;
        const char *error; // substring of the failure, or nullptr
        // Compared only in rows that are expected to decode; the failing rows just leave it as {}.
        ResultType code;
    };
    // A missing code and a null code both count as success, while any other value must be the
    // number 0 or -1: 1 and the string "0" are refused. The method has no such fallback, so
    // leaving it out, or sending null, fails.
    const Case cases[] = {
        {R"({"method":"getIsInit","data":true,"id":"getIsInit#1"})", nullptr, ResultType::success},
        {R"({"method":"getIsInit","data":true,"id":"getIsInit#1","code":null})", nullptr, ResultType::success},
        {R"({"method":"getConfig","data":"bad","id":"getConfig#1","code":-1})", nullptr, ResultType::error},
        {R"({"method":"getConfig","data":"bad","id":"getConfig#1","code":1})", "`1` is not one of the supported values: 0, -1", {}},
        {R"({"method":"getConfig","data":"bad","id":"getConfig#1","code":"0"})", "supported values: 0, -1", {}},
        {R"({"method":"launchRockets","data":null,"id":"x"})",
         "Invalid argument(s): `launchRockets` is not one of the supported values: message, initVozid", {}},
        {R"({"data":null,"id":"x"})", "A value must be provided. Supported values: message, initVozid", {}},
        {R"({"method":null,"data":null,"id":"x"})", "A value must be provided", {}},
        {R"({"method":"getIsInit","data":null,"id":7})", "id: type 'int' is not a subtype of type 'String'", {}},
    };
    for (const auto &c : cases) {
        if (c.error) {
            // The decoding runs a second time to build the failure message, which is harmless
            // because reply() parses the text afresh on each call.
            EXPECT_NE(errorOf([&] { (void)reply(c.json); }).find(c.error), std::string::npos)
                << c.json << " -> " << errorOf([&] { (void)reply(c.json); });
        } else {
            EXPECT_EQ(reply(c.json).code, c.code) << c.json;
        }
    }
    const auto r = reply(R"({"method":"getIsInit","data":{"a":[1,2]},"id":null})");
    // A null id is accepted as "no id" and does not make the reply an event, whereas the numeric
    // id in the table is a type error.
    EXPECT_FALSE(r.id);
    EXPECT_FALSE(r.isEvent());
    EXPECT_EQ(r.data, Json::parse(R"({"a":[1,2]})"));
    EXPECT_EQ(print(r), R"(ActionResult(method: ActionMethod.getIsInit, data: {"a":[1,2]}, id: null, code: ResultType.success))");
    // The code goes back out as the number -1, not as the name of the enum value.
    EXPECT_EQ(toJson(reply(R"({"method":"crash","data":false,"id":"c","code":-1})"))["code"], -1);
}

TEST(CoreMessage, OnlyGetConfigReadsTheCode)
{
    const auto failed = reply(R"({"method":"getConfig","data":"yaml: line 3: bad indent","id":"g","code":-1})").toResult();
    // On failure the data of the reply becomes the error message, so the core's own text reaches
    // the user of the Result.
    EXPECT_EQ(failed, Result<Json>::error(QStringLiteral("yaml: line 3: bad indent")));
    // Data that is not a string still gives a message: a JSON null turns into its text, "null".
    EXPECT_EQ(reply(R"({"method":"getConfig","data":null,"id":"g","code":-1})").toResult().message, "null");
    const auto ok = reply(R"({"method":"getConfig","data":{"rule":[]},"id":"g"})").toResult();
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(*ok.data, Json::parse(R"({"rule":[]})"));
    // The type shown in brackets depends on the payload: raw Json prints as dynamic and QString as
    // String.
    EXPECT_EQ(ok.toString(), R"(Result<dynamic>(data: {"rule":[]}, type: ResultType.success, message: ))");
    EXPECT_EQ(Result<QString>::error(QStringLiteral("denied")).toString(),
              "Result<String>(data: null, type: ResultType.error, message: denied)");

    // A validation reply is handed on as its bare data, whatever its code.
    const auto validated = reply(R"({"method":"validateConfig","data":"","id":"v","code":-1})");
    EXPECT_EQ(validated.data, "");
}

TEST(CoreMessage, EventsRideInRepliesWithAnEmptyId)
{
    const auto r = reply(R"({"method":"message","data":{"type":"loaded","data":"rules-cn"},"id":""})");
    ASSERT_TRUE(r.isEvent());
    // Events need two decoding steps, first the reply and then its data, so an unknown event type
    // fails only here and not while the reply is read.
    const auto event = fromJson<CoreEvent>(r.data);
    EXPECT_EQ(event.type, CoreEventType::loaded);
    EXPECT_EQ(event.data, "rules-cn");
    EXPECT_NE(errorOf([] { (void)fromJson<CoreEvent>(Json::parse(R"({"type":"explode","data":1})")); })
                  .find("`explode` is not one of the supported values: log, delay, request, loaded, crash"),
              std::string::npos);
    EXPECT_ANY_THROW((void)fromJson<CoreEvent>(Json::parse(R"({"data":1})")));
}

TEST(CoreMessage, ReplyRecordsTable)
{
    const auto delay = fromJson<Delay>(Json::parse(R"({"name":"HK","url":"https://t.invalid","value":12.7})"));
    // Fractions are cut, not rounded: 12.7 gives 12.
    EXPECT_EQ(delay.value, 12);
    // A missing value means no measurement and stays unset, whereas a missing name fails the
    // record.
    EXPECT_FALSE(fromJson<Delay>(Json::parse(R"({"name":"HK","url":"u"})")).value);
    EXPECT_ANY_THROW((void)fromJson<Delay>(Json::parse(R"({"url":"u","value":1})")));
    EXPECT_EQ(toJson(Delay{QStringLiteral("HK"), QStringLiteral("u"), -1}).dump(), R"({"name":"HK","url":"u","value":-1})");

    EXPECT_EQ(subscriptionInfoFormCore(nullptr), std::nullopt);
    const Json null = nullptr;
    EXPECT_EQ(subscriptionInfoFormCore(&null), std::nullopt);
    const Json partial = Json::parse(R"({"Upload":1.9,"Total":10,"Download":null})");
    // Missing and null counters both become 0, and 1.9 is cut to 1, so this input gives upload 1,
    // download 0, total 10 and expiry 0. A number sent as a string still throws.
    EXPECT_EQ(subscriptionInfoFormCore(&partial), (SubscriptionInfo{1, 0, 10, 0}));
    const Json wrong = Json::parse(R"({"Upload":"1"})");
    EXPECT_ANY_THROW((void)subscriptionInfoFormCore(&wrong));

    const char *provider = R"({"name":"cn","type":"Rule","path":null,"count":12.9,
        "subscription-info":{"Upload":5,"Download":6,"Total":7,"Expire":8},
        "vehicle-type":"HTTP","update-at":"2025-03-01T14:05:09.123456+08:00"})";
    const auto p = fromJson<ExternalProvider>(Json::parse(provider));
    EXPECT_EQ(p.count, 12);
    EXPECT_EQ(p.subscriptionInfo, (SubscriptionInfo{5, 6, 7, 8}));
    // 14:05:09 at +08:00 is 06:05:09 UTC. QTime holds milliseconds, so .123456 is reduced to .123.
    EXPECT_EQ(p.updateAt.toUTC(), QDateTime(QDate(2025, 3, 1), QTime(6, 5, 9, 123), Qt::UTC));
    EXPECT_EQ(fromJson<ExternalProvider>(toJson(p)), p);
    Json bad = Json::parse(provider);
    bad["update-at"] = "last tuesday";
    EXPECT_EQ(errorOf([&] { (void)fromJson<ExternalProvider>(bad); }), "update-at: Invalid date format: last tuesday");
    // Parsed afresh so that the bad date set above is gone and the missing key is the only fault
    // left.
    bad = Json::parse(provider);
    bad.erase("vehicle-type");
    EXPECT_THROW((void)fromJson<ExternalProvider>(bad), JsonReadError);

    const auto empty = ProxiesData();
    // The default holds an empty object rather than a JSON null, the same shape that decoding
    // insists on.
    EXPECT_TRUE(empty.proxies.is_object() && empty.proxies.empty() && empty.all.isEmpty());
    EXPECT_ANY_THROW((void)fromJson<ProxiesData>(Json::parse(R"({"proxies":[],"all":[]})")));
    EXPECT_ANY_THROW((void)fromJson<ProxiesData>(Json::parse(R"({"proxies":{},"all":["a",1]})")));
    EXPECT_ANY_THROW((void)fromJson<ProxiesData>(Json::parse(R"({"all":[]})")));
}

TEST(CoreMessage, TakingOverReadsLikeCopying)
{
    const char *text = R"({"method":"getProxies","data":{"proxies":{"a":{"type":"Direct"}},"all":["a"]},"id":"p#1"})";
    const auto copied = fromJson<ActionResult>(Json::parse(text));
    auto taken = readActionResult(Json::parse(text));
    // Has to come before the next check, which moves the data out of taken and leaves it unfit for
    // comparison.
    EXPECT_EQ(taken, copied);
    EXPECT_EQ(readProxiesData(std::move(taken.data)), fromJson<ProxiesData>(copied.data));
    // The moving readers must refuse the same damaged input as fromJson, so a rule added to one
    // path belongs in the other too.
    EXPECT_ANY_THROW((void)readActionResult(Json::parse(R"({"data":{},"id":"x"})")));
    EXPECT_ANY_THROW((void)readProxiesData(Json::parse(R"({"proxies":[],"all":[]})")));
    EXPECT_ANY_THROW((void)readProxiesData(Json::parse(R"({"proxies":{},"all":[1]})")));
    EXPECT_ANY_THROW((void)readProxiesData(Json::parse(R"({"all":[]})")));
}

TEST(CoreMessage, NumbersOutOfRangeFailWithTheirKey)
{
    // 1e10 is beyond the 32-bit limit of 2147483647, and so is the count of 5000000000 below. Both
    // must throw instead of wrapping round.
    EXPECT_EQ(errorOf([] { (void)fromJson<Delay>(Json::parse(R"({"name":"HK","url":"u","value":1e10})")); }),
              "value: value 10000000000.0 is out of range for type 'int'");
    const char *provider = R"({"name":"cn","type":"Rule","count":5000000000,"vehicle-type":"HTTP",
        "update-at":"2025-03-01T14:05:09Z"})";
    EXPECT_EQ(errorOf([&] { (void)fromJson<ExternalProvider>(Json::parse(provider)); }),
              "count: value 5000000000 is out of range for type 'int'");
    Json withQuota = Json::parse(provider);
    // Repairs the count first, so that the quota is the only number out of range.
    withQuota["count"] = 1;
    withQuota["subscription-info"] = Json::parse(R"({"Upload":1e19})");
    // The counters are 64 bits wide, with a limit of about 9.22e18, which 1e19 exceeds. The
    // message names the outer key and then the inner one.
    EXPECT_EQ(errorOf([&] { (void)fromJson<ExternalProvider>(withQuota); }),
              "subscription-info: Upload: value 1e+19 is out of range for type 'int64'");
}
