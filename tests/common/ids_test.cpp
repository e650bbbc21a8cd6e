/*
 * Checks two id makers against fixed values. One packs milliseconds since an epoch and a sequence
 * into a 64-bit number; a lambda supplies its clock, so a test can move time forward, back or hold
 * it still. The other makes text keys that sort between two given keys, where an absent bound is
 * an open end.
 */
#include "common/indexing.h"
#include "common/snowflake.h"

#include <gtest/gtest.h>

using namespace marigold;

TEST(Snowflake, LayoutSequenceAndClockErrors)
{
    qint64 micros = (Snowflake::kEpochMs + 1000) * 1000; // 2024-01-01T00:00:01Z
    Snowflake s([&] { return micros; });
    // 1000 ms shifted left by 22 is 4194304000; the other 4096 is bit 12, just above the 12-bit
    // sequence, which starts at 0. The second id of the same millisecond adds 1.
    EXPECT_EQ(s.id(), 4194308096LL);
    EXPECT_EQ(s.id(), 4194308097LL);

    micros = (Snowflake::kEpochMs + 2000) * 1000;
    const qint64 next = s.id();
    EXPECT_EQ(next & 0xfff, 0);
    EXPECT_EQ(next >> 22, 2000);

    micros -= 5000;
    try {
        (void)s.id();
        ADD_FAILURE() << "no error";
    } catch (const ArgumentError &e) {
        EXPECT_STREQ(e.what(), "Clock moved backwards. Refusing to generate id for 5 milliseconds");
    }
}

TEST(Snowflake, WrapWaitsForTheNextMillisecond)
{
    qint64 micros = (Snowflake::kEpochMs + 10) * 1000;
    int readsInWait = 0;
    bool waiting = false;
    Snowflake s([&] {
        // Reads count once the 4096 sequence values are used up. The third one moves the clock
        // from millisecond 10 to 11, so the generator has to keep reading it.
        if (waiting && ++readsInWait == 3)
            micros += 1000;
        return micros;
    });
    for (int i = 0; i < 4096; ++i)
        (void)s.id();
    waiting = true;
    const qint64 id = s.id();
    EXPECT_EQ(id & 0xfff, 0);
    EXPECT_EQ(id >> 22, 11);
}

TEST(Indexing, KeyBetweenTable)
{
    struct Case {
        std::optional<QString> a, b;
        QString expected;
    };
    const std::optional<QString> open;
    // Digits run 0-9, A-Z, a-z. V is digit 31, half of 62, so a0V falls between a0 and a1. Past az
    // the head changes and takes two digits: b00.
    const Case cases[] = {
        {open, open, "a0"},       {open, "a0", "Zz"},      {"a0", open, "a1"},   {"a0", "a1", "a0V"},
        {"a0", "a0V", "a0G"},     {"a0V", "a1", "a0l"},    {"a1", "a3", "a2"},   {"a0", "a01", "a00V"},
        {"az", open, "b00"},      {"Zz", open, "a0"},      {open, "Zz", "Zy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.a.value_or("null") + " / " + c.b.value_or("null")).toStdString());
        EXPECT_EQ(indexing().generateKeyBetween(c.a, c.b), c.expected);
    }
}

TEST(Indexing, KeyErrorsAndCounts)
{
    struct Bad {
        std::optional<QString> a, b;
        const char *message;
    };
    // a10 is a1 with a trailing zero, and b0 has one digit where head b takes two.
    const Bad bad[] = {
        {"a1", "a0", "Second order key must be greater than the first: a1, a0"},
        {"a0", "a0", "Second order key must be greater than the first: a0, a0"},
        {"a10", std::nullopt, "Invalid order key: a10"},
        {"?0", std::nullopt, "Invalid order key head: ?"},
        {"b0", std::nullopt, "Invalid order key: b0"},
    };
    for (const auto &b : bad) {
        try {
            (void)indexing().generateKeyBetween(b.a, b.b);
            ADD_FAILURE() << "no error for " << b.message;
        } catch (const IndexingError &e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
    EXPECT_EQ(indexing().generateNKeysBetween(3), (QStringList{"a0", "a1", "a2"}));
    const QStringList many = indexing().generateNKeysBetween(64);
    EXPECT_EQ(many.mid(9, 3), (QStringList{"a9", "aA", "aB"}));
    // a0 to az fill indexes 0 to 61.
    EXPECT_EQ(many.at(62), "b00");
    EXPECT_TRUE(indexing().generateNKeysBetween(0).isEmpty());
    for (int i = 1; i < many.size(); ++i)
        EXPECT_LT(many[i - 1], many[i]);
    // Past the carries from a to b and from b to c, each key still follows the one before.
    const QStringList more = indexing().generateNKeysBetween(4000);
    // Index 3999 less 62 a keys and 3844 b keys leaves 93 = 1 * 62 + 31, hence 01V.
    EXPECT_EQ(more.back(), "c01V");
    for (int i = 1; i < more.size(); ++i)
        ASSERT_EQ(more[i], indexing().generateKeyBetween(more[i - 1], std::nullopt)) << i;
}
