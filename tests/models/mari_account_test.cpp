/*
 * Checks the account records, which are read with two degrees of tolerance. Subscription and user
 * records take whatever they are given and fall back field by field, while the stored account
 * properties have a strict reader plus a safe wrapper that turns a failure into an empty record.
 * Subscriptions also have a cache form without their URL, and that form is the one embedded when
 * the properties are written. Most tests build on one sample subscription, so a change to it
 * reaches many expected values.
 */
#include "models/mari_account.h"

#include <gtest/gtest.h>

using namespace marigold;

namespace {
// The sample mixes numbers, numeric strings, a fraction and an unknown key, so its users rely on
// loose reading. The token in the URL is searched for in the printing test and must stay the same
// in both places.
MariSubscribe sampleSubscribe()
{
    return MariSubscribe::fromJson(Json::parse(R"({
        "email": "ann@example.com", "subscribe_url": "https://127.0.0.1/s/token123",
        "u": 10, "d": "20", "transfer_enable": 1073741824, "expired_at": 1798761600.7,
        "plan_id": 2, "plan": {"id": "2", "name": "Basic", "transfer_enable": 1073741824}, "extra": true})"));
}
} // namespace

TEST(MariRecords, LooseIntegerReading)
{
    struct Case {
        const char *value;
        std::optional<qint64> expected;
    };
    // Numbers are cut towards zero: 41.9 gives 41 and -41.9 gives -41. A string must be a whole
    // integer, with outer spaces, a sign and a hex prefix allowed, so " -0x1F " gives -(16 + 15) =
    // -31. The 18-digit number must not pass through a double, whose neighbouring values at that
    // size are 128 apart. The string 9223372036854775808 is one above the qint64 maximum and gives
    // none.
    const Case cases[] = {
        {R"("42")", 42},       {"41.9", 41},          {"-41.9", -41},           {R"("4.2")", std::nullopt},
        {"true", std::nullopt}, {"null", std::nullopt}, {R"(" -0x1F ")", -31},    {R"("+7")", 7},
        {R"("0x")", std::nullopt}, {R"("12ab")", std::nullopt}, {"731234567890123456", 731234567890123456},
        {R"("9223372036854775808")", std::nullopt}, {"[1]", std::nullopt}, {"1e300", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const Json value = Json::parse(c.value);
        EXPECT_EQ(detail::mariAsInt(value), c.expected);
        // The same value inside a record: a count falls back to 0, an optional to none.
        const Json subscribe = {{"u", value}, {"plan_id", value}};
        const auto s = MariSubscribe::fromJson(subscribe);
        EXPECT_EQ(s.u, c.expected.value_or(0));
        EXPECT_EQ(s.planId, c.expected);
    }
}

TEST(MariRecords, ReadingNeverFails)
{
    const auto s = sampleSubscribe();
    EXPECT_EQ(s.email, "ann@example.com");
    EXPECT_EQ(s.subscribeUrl, "https://127.0.0.1/s/token123");
    EXPECT_EQ(s.d, 20);
    EXPECT_EQ(s.expiredAt, 1798761600);
    EXPECT_EQ(s.plan, (MariPlan{2, QStringLiteral("Basic"), 1073741824}));
    EXPECT_EQ(s.subscriptionInfo(), (SubscriptionInfo{10, 20, 1073741824, 1798761600}));

    // A value that is not an object gives the default record instead of an error.
    for (const char *notAnObject : {"null", "[]", R"("x")", "3"}) {
        EXPECT_EQ(MariSubscribe::fromJson(Json::parse(notAnObject)), MariSubscribe());
        EXPECT_EQ(MariUserInfo::fromJson(Json::parse(notAnObject)), MariUserInfo());
    }
    // Each field falls back alone: a number becomes text, and a list in place of the plan gives an
    // empty plan.
    const auto odd = MariSubscribe::fromJson(Json::parse(R"({"email":5,"plan":[1],"subscribe_url":null})"));
    EXPECT_EQ(odd.email, "5");
    EXPECT_EQ(odd.plan, MariPlan());
    EXPECT_EQ(odd.subscribeUrl, "");

    const auto user = MariUserInfo::fromJson(Json::parse(R"({"email":"ann@example.com","commission_balance":"300"})"));
    EXPECT_EQ(user.commissionBalance, 300);
    // An absent balance stays empty, so it can be told apart from a balance of zero.
    EXPECT_FALSE(user.balance.has_value());
}

TEST(MariRecords, CacheFormDropsTheSubscriptionUrl)
{
    const auto s = sampleSubscribe();
    // Comparing the dumped text fixes the key order too. Values are written in their clean form: d
    // was read from the string "20" and is written as a number, and the unknown key is gone.
    EXPECT_EQ(s.toJson().dump(),
              R"({"email":"ann@example.com","subscribe_url":"https://127.0.0.1/s/token123","u":10,"d":20,)"
              R"("transfer_enable":1073741824,"expired_at":1798761600,"plan_id":2,)"
              R"("plan":{"id":2,"name":"Basic","transfer_enable":1073741824}})");
    const Json cache = s.toCacheJson();
    // The full form has eight keys, and dropping the URL leaves seven.
    EXPECT_EQ(cache.size(), 7u);
    EXPECT_FALSE(cache.contains("subscribe_url"));
    // Reading the cache back must lose the URL and nothing else.
    MariSubscribe withoutUrl = s;
    withoutUrl.subscribeUrl.clear();
    EXPECT_EQ(MariSubscribe::fromJson(cache), withoutUrl);
    EXPECT_EQ(MariPlan().toJson().dump(), R"({"id":null,"name":"","transfer_enable":null})");
    EXPECT_FALSE(print(s).contains(QStringLiteral("token123")));
}

TEST(MariAccountProps, ReadingTable)
{
    const auto subscribeNoUrl = [] {
        auto s = sampleSubscribe();
        s.subscribeUrl.clear();
        return s;
    }();
    struct Case {
        std::string json;
        MariAccountProps expected;
    };
    // The expected fields are email, managedProfileId, lastSyncAt and cachedSubscribe, in that
    // order. A string as the profile id throws away the whole record, including a good email,
    // whereas an unreadable date or a list as the subscription costs only that field.
    const Case cases[] = {
        {"{}", {}},
        {R"({"email":42,"managedProfileId":12.9})", {QStringLiteral("42"), 12, {}, {}}},
        {R"({"email":"a@b.c","managedProfileId":"5"})", {}},
        {R"({"email":"a@b.c","lastSyncAt":"yesterday","managedProfileId":7})", {QStringLiteral("a@b.c"), 7, {}, {}}},
        {R"({"lastSyncAt":"2026-12-17T10:20:30.123Z"})",
         {{}, {}, QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30, 123), Qt::UTC), {}}},
        {R"({"cachedSubscribe":[1,2],"email":"a@b.c"})", {QStringLiteral("a@b.c"), {}, {}, {}}},
        {R"({"cachedSubscribe":)" + sampleSubscribe().toCacheJson().dump() + "}", {{}, {}, {}, subscribeNoUrl}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const Json j = Json::parse(c.json);
        EXPECT_EQ(MariAccountProps::safeFromJson(&j), c.expected);
    }
    EXPECT_EQ(MariAccountProps::safeFromJson(nullptr), MariAccountProps());
    // The same input that safeFromJson turns into an empty record must throw from the strict
    // reader.
    EXPECT_ANY_THROW((void)MariAccountProps::fromJson(Json::parse(R"({"managedProfileId":"5"})")));
}

TEST(MariAccountProps, WritesTheCacheFormAndPrintsNothingPersonal)
{
    MariAccountProps props{QStringLiteral("ann@example.com"), 1, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)),
                           sampleSubscribe()};
    const Json j = props.toJson();
    EXPECT_EQ(j["cachedSubscribe"].size(), 7u);
    EXPECT_FALSE(j["cachedSubscribe"].contains("subscribe_url"));
    const auto back = MariAccountProps::fromJson(j);
    EXPECT_EQ(back.lastSyncAt, props.lastSyncAt);
    // The comparison is made on the JSON because back has lost the subscription URL and so cannot
    // equal props.
    EXPECT_EQ(back.toJson(), j);
    EXPECT_EQ(print(props), "MariAccountProps");
    // Empty fields are written as null, so all four keys are present even in an empty record.
    EXPECT_EQ(MariAccountProps().toJson().dump(),
              R"({"email":null,"managedProfileId":null,"lastSyncAt":null,"cachedSubscribe":null})");
}
