/*
 * Checks the small helpers for lists, numbers, strings, dates and colours, mostly through tables
 * of inputs and expected results. The helpers are independent of each other, and the tests share
 * no state. Much of the weight lies on the edges: empty input, a limit of zero, ties in rounding
 * and numbers just past the range of an int.
 */
#include "common/collection_ext.h"
#include "common/extensions.h"
#include "common/fixed_list.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

using namespace marigold;

TEST(FixedList, KeepsTheNewestUpToItsCapacity)
{
    FixedList<int> three(3);
    // The fourth add pushes out the oldest entry, 1, and index 0 then means the oldest one left.
    for (int i = 1; i <= 4; ++i)
        three.add(i);
    EXPECT_EQ(three.list(), (QList<int>{2, 3, 4}));
    EXPECT_EQ(three[0], 2);

    // A capacity of 0 means no limit, not a list that holds nothing.
    FixedList<int> unbounded(0);
    for (int i = 0; i < 2000; ++i)
        unbounded.add(i);
    EXPECT_EQ(unbounded.size(), 2000);

    EXPECT_EQ(FixedList<int>(2, {1, 2, 3, 4, 5}).list(), (QList<int>{4, 5}));

    // The copy takes over the capacity, so adding 5 drops its 2, but it shares no later changes
    // with the original.
    FixedList<int> copy = three.copyWith();
    copy.add(5);
    EXPECT_EQ(three.list(), (QList<int>{2, 3, 4}));
    EXPECT_EQ(copy.list(), (QList<int>{3, 4, 5}));
    EXPECT_EQ(copy.capacity(), 3);
    copy.clear();
    EXPECT_TRUE(copy.isEmpty());
}

TEST(CollectionExt, Helpers)
{
    QList<int> list{1, 2, 3, 4, 5};
    truncateList(list, 2);
    EXPECT_EQ(list, (QList<int>{4, 5}));
    // A limit of 0 leaves the list alone, as with the capacity of a FixedList; it does not empty
    // it.
    truncateList(list, 0);
    EXPECT_EQ(list.size(), 2);

    const QList<int> base{1, 2, 3, 2};
    // Only the first match is replaced, so the second 2 stays. Without a match the value goes to
    // the front, and the base list is not touched in either case.
    EXPECT_EQ(copyAndPut(base, [](int v) { return v == 2; }, 9), (QList<int>{1, 9, 3, 2}));
    EXPECT_EQ(copyAndPut(base, [](int v) { return v == 7; }, 9), (QList<int>{9, 1, 2, 3, 2}));
    EXPECT_EQ(base, (QList<int>{1, 2, 3, 2}));

    // An empty list gives the default value of the type instead of reading past its end.
    EXPECT_EQ(safeLast(QList<int>{}), 0);
    EXPECT_EQ(safeLast(QList<int>{1, 8}), 8);

    // The default batch size is 100, so 250 entries give 100, 100 and 50.
    QList<int> many(250);
    const auto batches = batch(many);
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].size(), 100);
    EXPECT_EQ(batches[2].size(), 50);
    EXPECT_TRUE(batch(QList<int>{}).isEmpty());

    QHash<QString, int> cache;
    int builds = 0;
    // Each call would return a new number, 10 and then 20, so getting 10 twice shows that the
    // second lookup did not build again.
    auto build = [&] { return ++builds * 10; };
    EXPECT_EQ(updateCacheValue(cache, "a", build), 10);
    EXPECT_EQ(updateCacheValue(cache, "a", build), 10);
    EXPECT_EQ(builds, 1);

    QSet<int> set{1};
    addOrRemove(set, 1);
    addOrRemove(set, 2);
    EXPECT_EQ(set, QSet<int>{2});

    EXPECT_EQ(separated(QStringList{"a", "b", "c"}, QStringLiteral(",")), (QStringList{"a", ",", "b", ",", "c"}));
    EXPECT_TRUE(separated(QStringList{}, QStringLiteral(",")).isEmpty());
}

TEST(NumExt, TrafficAndFixedTables)
{
    // Each unit is 1024 of the one before, and TB is the last, so 1024 TB is not carried further.
    // In the last row 1.05 KB is shown with one decimal, as 1.1.
    const std::tuple<double, const char *, const char *> traffics[] = {
        {0, "0", "B"},
        {1023, "1023", "B"},
        {1024, "1", "KB"},
        {1536, "1.5", "KB"},
        {1610612736.0, "1.5", "GB"},
        {1099511627776.0 * 1024, "1024", "TB"},
        {1024 * 1.05, "1.1", "KB"},
    };
    for (const auto &[bytes, value, unit] : traffics)
        EXPECT_EQ(traffic(bytes), (TrafficShow{value, unit})) << bytes;
    EXPECT_EQ(traffic(1536).show(), "1.5KB");
    // The short form rounds to a whole number, 1.5 to 2, and its unit begins with a space.
    EXPECT_EQ(shortTraffic(1536), (TrafficShow{"2", " KB"}));
    EXPECT_EQ(shortTraffic(100), (TrafficShow{"100", " B"}));

    // One decimal is kept and a final ".0" dropped. Ties go upwards, so 2.25 gives 2.3 but -2.25
    // gives -2.2, and -0.04 must not become "-0".
    const std::pair<double, const char *> fixeds[] = {
        {2.0, "2"}, {2.25, "2.3"}, {10.04, "10"}, {0.05, "0.1"}, {0.25, "0.3"}, {9.96, "10"}, {99.95, "100"},
        {0.0, "0"}, {1.5, "1.5"}, {-2.25, "-2.2"}, {-2.26, "-2.3"}, {-0.04, "0"},
    };
    for (const auto &[value, text] : fixeds)
        EXPECT_EQ(fixed(value), text) << value;

    // ap applies half of the change in scale: 10 * (1 + 0.4 / 2) is 12 and 10 * (1 - 0.2 / 2) is
    // 9. mAp does the same but never enlarges.
    EXPECT_DOUBLE_EQ(ap(10, 1.4), 12);
    EXPECT_DOUBLE_EQ(ap(10, 0.8), 9);
    EXPECT_DOUBLE_EQ(mAp(10, 1.4), 10);
    EXPECT_DOUBLE_EQ(mAp(10, 0.8), 9);
}

TEST(StringExt, Helpers)
{
    EXPECT_EQ(takeFirstValid(QStringLiteral("  x  ")), "x");
    // Blank and absent candidates are both passed over, and the winner is trimmed. If none is
    // left, the result is an empty string.
    EXPECT_EQ(takeFirstValid(QStringLiteral("   "), {std::nullopt, QStringLiteral(" y")}), "y");
    EXPECT_EQ(takeFirstValid(std::nullopt, {std::nullopt, QStringLiteral(" ")}), "");

    EXPECT_TRUE(isUrl("ftp://files.example.com/a"));
    EXPECT_TRUE(isUrl("https://example.com"));
    EXPECT_TRUE(isUrl("HTTP://example.com:8080/x?y=1"));
    EXPECT_FALSE(isUrl("example.com/path"));
    EXPECT_FALSE(isUrl("file:///etc/hosts"));
    EXPECT_FALSE(isUrl("mailto:a@example.com"));
    EXPECT_FALSE(isUrl("http://"));

    EXPECT_EQ(toMd5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(toMd5(QString::fromUtf8("中")), "aed1dfbc31703955e64806b799b67645");
}

TEST(TextExt, WholeNumbersFitAnIntOrAreNone)
{
    struct Case {
        const char *text;
        std::optional<int> number;
    };
    // Outer spaces and one sign are accepted, inner spaces are not. The lowest int comes from
    // numeric_limits because -2147483648 in C++ is a minus applied to a number that does not fit
    // an int.
    const Case cases[] = {
        {"30", 30},
        {" 7890 ", 7890},
        {"+5", 5},
        {"-5", -5},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        // Past an int: refused, never wrapped or clamped.
        {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"0x1F", std::nullopt},
        {"1.5", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseWholeNumber(QString::fromUtf8(c.text)), c.number) << c.text;
    // Digits of other scripts are not ASCII digits.
    EXPECT_EQ(parseWholeNumber(QString(QChar(0x0661))), std::nullopt);
}

TEST(DateAndColourExt, Helpers)
{
    // The 120 ms are there to show that showFull stops at whole seconds.
    const QDateTime at(QDate(2024, 3, 7), QTime(9, 5, 3, 120));
    EXPECT_EQ(showDate(at), "2024-03-07");
    EXPECT_EQ(showFull(at), "2024-03-07 09:05:03");
    EXPECT_TRUE(isBeforeNow(at));
    EXPECT_FALSE(isBeforeNow(QDateTime::currentDateTime().addSecs(60)));

    EXPECT_EQ(hex(QColor(255, 0, 0)), "#FF0000");
    // The alpha of 10 is left out of the text.
    EXPECT_EQ(hex(QColor(0x12, 0xab, 0xcd, 10)), "#12ABCD");
    // An alpha of 15 is about 6 % of 255, while the 204 of opacity80 is exactly 80 %.
    EXPECT_EQ(opacity10(QColor(Qt::red)).alpha(), 15);
    EXPECT_EQ(opacity80(QColor(Qt::red)).alpha(), 204);
    EXPECT_EQ(opacity50(QColor(Qt::red)).red(), 255);

    const QColor grey = QColor::fromHslF(0, 0, 0.5f);
    EXPECT_NEAR(darken(grey).toHsl().lightnessF(), 0.45, 0.01);
    // Black has no lightness to lose and must stay at 0.
    EXPECT_NEAR(darken(QColor(Qt::black)).toHsl().lightnessF(), 0.0, 0.001);
    // With true the colour moves towards white, 0 to 128 at one half; with false towards black,
    // 200 to 100.
    EXPECT_EQ(blendDarken(QColor(0, 0, 0), true, 0.5).red(), 128);
    EXPECT_EQ(blendDarken(QColor(200, 200, 200), false, 0.5).red(), 100);
}
