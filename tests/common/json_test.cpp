/*
 * Checks how JSON text is decoded: short texts within the call, long ones in the background, with
 * the same errors from both. It also pins the nesting limit. Tasks are run to their end by
 * runTask, which hands back the value or lets the exception through.
 */
#include "common/json_ext.h"

#include "support/run_task.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace marigold;

namespace {
// A JSON object text of exactly `length` UTF-16 units.
QString objectOfLength(qsizetype length)
{
    // The head takes 12 units and the tail 2, so `length` must be at least 14; the rest is filled
    // with x.
    const QString head = QStringLiteral("{\"b\":1,\"a\":\"");
    const QString tail = QStringLiteral("\"}");
    return head + QString(length - head.size() - tail.size(), u'x') + tail;
}
} // namespace

TEST(CommonToJson, ShortTextsDecodeAtOnceLongOnesOnAWorker)
{
    const QString shorter = objectOfLength(51199);
    const QString longer = objectOfLength(51200);
    ASSERT_EQ(shorter.size(), 51199);
    ASSERT_EQ(longer.size(), 51200);

    auto direct = commonToJSON<OrderedJson>(shorter);
    EXPECT_TRUE(direct.isReady()); // decoded before anything waited
    auto background = commonToJSON<OrderedJson>(longer);
    // 51200 units is the first length that goes to the background, one more than the text above.
    EXPECT_FALSE(background.isReady());

    const OrderedJson a = test::runTask(std::move(direct));
    const OrderedJson b = test::runTask(std::move(background));
    EXPECT_EQ(a.begin().key(), "b"); // order kept
    EXPECT_EQ(a["a"].get<std::string>().size() + 1, b["a"].get<std::string>().size());
}

TEST(CommonToJson, ErrorsReachTheCallerFromBothPaths)
{
    EXPECT_THROW(test::runTask(commonToJSON<OrderedJson>(QStringLiteral("{\"a\":"))), JsonReadError);
    QString broken = objectOfLength(60000);
    // Without its closing brace the text is still 59999 units, long enough for the background
    // path.
    broken.chop(1);
    EXPECT_THROW(test::runTask(commonToJSON<OrderedJson>(broken)), JsonReadError);
}

TEST(CommonToJson, CastsToTheRequestedType)
{
    EXPECT_EQ(test::runTask(commonToJSON<std::vector<int>>(QStringLiteral("[1,2,3]"))), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(test::runTask(commonToJSON<std::string>(QString::fromUtf8("\"中\""))), "中");
    // The text itself is valid JSON, so the failure is the library's cast error and not a
    // JsonReadError.
    EXPECT_THROW(test::runTask(commonToJSON<int>(QStringLiteral("\"x\""))), nlohmann::json::type_error);
}

TEST(OutsideJson, RefusesNestingPastTheLimitBeforeBuildingIt)
{
    const auto nested = [](int depth, char open, char close) {
        return std::string(std::size_t(depth), open) + std::string(std::size_t(depth), close);
    };
    // Each level prints as one opening and one closing bracket, so the dump is twice the depth.
    EXPECT_EQ(parseOutsideJson(nested(kMaxJsonDepth, '[', ']')).dump().size(), std::size_t(2 * kMaxJsonDepth));
    std::string objects;
    for (int i = 0; i < kMaxJsonDepth; ++i)
        objects += "{\"a\":";
    EXPECT_NO_THROW((void)parseOutsideJson<nlohmann::json>(objects + "1" + std::string(kMaxJsonDepth, '}')));

    // The last text never closes its brackets, yet the depth error must win over the syntax error.
    for (const std::string &deep : {nested(kMaxJsonDepth + 1, '[', ']'), "{\"a\":" + objects + "1" + std::string(kMaxJsonDepth + 1, '}'),
                                    "{\"data\":" + nested(10000, '[', ']') + "}", std::string(1'000'000, '[')}) {
        try {
            (void)parseOutsideJson(deep);
            ADD_FAILURE() << "no error";
        } catch (const JsonReadError &e) {
            EXPECT_STREQ(e.what(), "JSON text nested deeper than 100 levels");
        }
    }
    // Brackets inside texts are no nesting.
    EXPECT_NO_THROW((void)parseOutsideJson("[\"" + std::string(500, '[') + "\"]"));
    EXPECT_THROW((void)parseOutsideJson("{\"a\":"), JsonReadError);
    EXPECT_THROW((void)parseOutsideJson(""), JsonReadError);
    // 10000 units take the short path, which must keep the same limit.
    EXPECT_THROW(test::runTask(commonToJSON<OrderedJson>(QString::fromStdString(nested(5000, '[', ']')))), JsonReadError);
}
