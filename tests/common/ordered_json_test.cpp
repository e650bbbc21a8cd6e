/*
 * Tests an insertion-ordered JSON object against independent answers: random edits are mirrored on
 * nlohmann's ordered_json, and parsed texts are checked against the order and values they were
 * built with. Each test builds its own documents and shares nothing with the others. Key counts
 * run from one to a thousand, so that small and large objects are both covered.
 */
#include "common/ordered_json.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

using namespace marigold;

namespace {

// nlohmann's own insertion-ordered object is slow but plainly right: every
// sequence of edits must leave both with the same keys, values and order,
// through the sizes where lookups move from a scan to the table.
TEST(OrderedJson, EditsMatchTheLibrarysOrderedObject)
{
    // The constant seed makes every run draw the same edits, so a failure can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        OrderedJson ours = OrderedJson::object();
        nlohmann::ordered_json oracle = nlohmann::ordered_json::object();
        const int keys = 1 + int(random() % 60);
        // Four steps per possible key make repeats likely, so keys get overwritten, erased and
        // inserted again, which tests where a returning key is placed.
        for (int step = 0; step < 4 * keys; ++step) {
            const std::string key = "k" + std::to_string(random() % unsigned(keys));
            switch (random() % 5) {
            case 0:
            case 1:
            case 2:
                ours[key] = step;
                oracle[key] = step;
                break;
            case 3:
                ASSERT_EQ(ours.erase(key), oracle.erase(key)) << key;
                break;
            default:
                ASSERT_EQ(ours.contains(key), oracle.contains(key)) << key;
                if (oracle.contains(key))
                    ASSERT_EQ(ours.at(key).get<int>(), oracle.at(key).get<int>()) << key;
            }
        }
        ASSERT_EQ(ours.dump(), oracle.dump());
        const OrderedJson reparsed = OrderedJson::parse(oracle.dump());
        ASSERT_EQ(reparsed, ours);
        ASSERT_EQ(reparsed.dump(), oracle.dump());
    }
}

TEST(OrderedJson, KeepsTheTextsOrderAndFindsEveryKeyOfALargeObject)
{
    std::string text = "{";
    // 7 and 1000 share no factor, so i * 7 % 1000 gives each number from 0 to 999 once, out of
    // numeric order: i = 999 comes first and gives 993, and i = 0 ends the text with key 0.
    for (int i = 999; i >= 0; --i)
        text += "\"key " + std::to_string(i * 7 % 1000) + "\":" + std::to_string(i) + (i ? "," : "}");
    OrderedJson doc = OrderedJson::parse(text);
    EXPECT_EQ(doc.dump(), text.substr(0, text.size() - 1) + "}");
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(doc.at("key " + std::to_string(i * 7 % 1000)).get<int>(), i);
    EXPECT_FALSE(doc.contains("key 1000"));
    EXPECT_EQ(doc.find(std::string_view("key 0")).value(), 0);

    // Erasing in the middle keeps the rest in order and findable.
    ASSERT_EQ(doc.erase("key 7"), 1u);
    EXPECT_FALSE(doc.contains("key 7"));
    EXPECT_EQ(doc.at("key 14").get<int>(), 2);
    EXPECT_EQ(doc.begin().key(), "key 993");
    doc["new"] = true;
    EXPECT_EQ((--doc.end()).key(), "new");
    // 1000 keys, less the erased one, plus the new one.
    EXPECT_EQ(doc.size(), 1000u);
}

TEST(OrderedJson, DuplicateKeysInTextKeepTheFirstPlaceAndTheLastValue)
{
    std::string text = "{\"a\":1,";
    for (int i = 0; i < 20; ++i)
        text += "\"k" + std::to_string(i) + "\":0,";
    text += "\"a\":2}";
    const OrderedJson doc = OrderedJson::parse(text);
    EXPECT_EQ(doc.begin().key(), "a");
    EXPECT_EQ(doc.at("a"), 2);
    EXPECT_EQ(doc.size(), 21u);
}

TEST(OrderedJson, CopiesAreDeepAndEqualityMindsOrder)
{
    OrderedJson a = OrderedJson::object();
    for (int i = 0; i < 40; ++i)
        a["k" + std::to_string(i)] = {{"n", i}};
    OrderedJson b = a;
    // A shared nested object would let this write show up in a.
    b["k3"]["n"] = -1;
    b["extra"] = 1;
    EXPECT_EQ(a["k3"]["n"], 3);
    EXPECT_FALSE(a.contains("extra"));
    EXPECT_TRUE(b.contains("k39"));

    const OrderedJson x = {{"a", 1}, {"b", 2}};
    const OrderedJson y = {{"b", 2}, {"a", 1}};
    EXPECT_NE(x, y);
    EXPECT_EQ(x, OrderedJson::parse(x.dump()));
}

} // namespace
