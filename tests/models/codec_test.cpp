/*
 * Checks the JSON record codec on two sample records. Each record lists its members in fields(),
 * and fromJson, toJson and print work from that list, so its order sets the order of the output.
 * Nested records, lists and maps are read element by element, and an error carries the path to the
 * value that failed. The remaining tests cover the limits of whole numbers and the rules for order
 * and equality of OrderedMap.
 */
#include "models/codec.h"
#include "models/enums.h"

#include <gtest/gtest.h>

using namespace marigold;

namespace {

// Serves as the nested record. It needs its own typeName and fields() because the codec treats it
// like the outer one.
struct Inner {
    static constexpr std::string_view typeName = "Inner";
    int n = 1;
    static constexpr auto fields() { return std::tuple{field("n", &Inner::n)}; }
    bool operator==(const Inner &) const = default;
};

// Combines a wide integer, an optional, an enum, a list, a map and a nested record. The initial
// values matter: a key absent from the JSON leaves them in place.
struct Sample {
    static constexpr std::string_view typeName = "Sample";
    qint64 id = 0;
    QString label = QStringLiteral("x");
    std::optional<QString> note;
    Mode mode = Mode::rule;
    QList<int> numbers;
    OrderedMap<QString> map;
    Inner inner;
    QString password;

    static constexpr auto fields()
    {
        // required() turns a missing id into an error. secret() affects print alone, which shows
        // ***, while toJson still writes the real value; otherwise the round trip would lose the
        // password.
        return std::tuple{field("id", &Sample::id).required(), field("label", &Sample::label),
                          field("note", &Sample::note), field("mode", &Sample::mode),
                          field("numbers", &Sample::numbers), field("map", &Sample::map),
                          field("inner", &Sample::inner), field("password", &Sample::password).secret()};
    }
    bool operator==(const Sample &) const = default;
};

} // namespace

TEST(RecordKit, ReadsWritesAndPrintsInFieldOrder)
{
    // The keys arrive in another order than fields() lists them, and the output must not follow
    // them, though the inner map keeps its own b, a. The id lies above 2^53, so passing it through
    // a double would change its digits. 2.9 becomes 2 in the list.
    const Json in = Json::parse(R"({"map":{"b":"2","a":"1"},"id":123456789012345678,"mode":"global",
        "numbers":[1,2.9],"inner":{"n":5},"password":"hunter2"})");
    const Sample s = fromJson<Sample>(in);
    EXPECT_EQ(s.id, 123456789012345678LL);
    EXPECT_EQ(s.label, "x"); // absent key keeps the default
    EXPECT_FALSE(s.note.has_value());
    EXPECT_EQ(s.numbers, (QList<int>{1, 2}));
    EXPECT_EQ(toJson(s).dump(),
              R"({"id":123456789012345678,"label":"x","note":null,"mode":"global","numbers":[1,2],)"
              R"("map":{"b":"2","a":"1"},"inner":{"n":5},"password":"hunter2"})");
    EXPECT_EQ(print(s), "Sample(id: 123456789012345678, label: x, note: null, mode: Mode.global, numbers: [1, 2], "
                        "map: {b: 2, a: 1}, inner: Inner(n: 5), password: ***)");
    EXPECT_EQ(fromJson<Sample>(toJson(s)), s);
}

// Each level puts its key or index before the message of the level below. For "numbers":[1,"2"]
// the element at index 1 fails, which gives "numbers: 1: ...". The texts are compared in full, so
// new wording must be changed here too.
TEST(RecordKit, StrictReadingNamesTheKey)
{
    struct Case {
        const char *json;
        const char *message;
    };
    // 4294967297 is 2^32 + 1 and would wrap to 1 in a 32-bit int. 9223372036854775808 is 2^63, one
    // more than a qint64 can hold.
    const Case cases[] = {
        {R"({"label":"x"})", "missing required key 'id'"},
        {R"({"id":1,"label":3})", "label: type 'int' is not a subtype of type 'String'"},
        {R"({"id":1,"numbers":[1,"2"]})", "numbers: 1: type 'String' is not a subtype of type 'int'"},
        {R"({"id":1,"inner":{"n":true}})", "inner: n: type 'bool' is not a subtype of type 'int'"},
        {R"({"id":1,"map":{"a":1}})", "map: a: type 'int' is not a subtype of type 'String'"},
        {R"([1])", "type 'List' is not a subtype of type 'Map'"},
        // Numbers the field's type cannot hold fail instead of wrapping.
        {R"({"id":1,"inner":{"n":4294967297}})", "inner: n: value 4294967297 is out of range for type 'int'"},
        {R"({"id":1,"inner":{"n":1e10}})", "inner: n: value 10000000000.0 is out of range for type 'int'"},
        {R"({"id":1,"inner":{"n":-2147483649}})", "inner: n: value -2147483649 is out of range for type 'int'"},
        {R"({"id":1,"numbers":[1,5000000000]})", "numbers: 1: value 5000000000 is out of range for type 'int'"},
        {R"({"id":1e300})", "id: value 1e+300 is out of range for type 'int64'"},
        {R"({"id":9223372036854775808})", "id: value 9223372036854775808 is out of range for type 'int64'"},
        {R"({"id":9.3e18})", "id: value 9.3e+18 is out of range for type 'int64'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        try {
            (void)fromJson<Sample>(Json::parse(c.json));
            // Without this line a case that throws nothing would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const JsonReadError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The fraction is dropped before the range is checked, so 2147483647.9 still fits an int, while
// 2147483648.0 does not. The same holds at the negative end.
TEST(RecordKit, WholeNumbersReadUpToTheEdgesOfTheirType)
{
    EXPECT_EQ(fromJson<int>(Json::parse("2147483647")), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
    // have a wider type.
    EXPECT_EQ(fromJson<int>(Json::parse("-2147483648")), -2147483647 - 1);
    EXPECT_EQ(fromJson<int>(Json::parse("2147483647.9")), 2147483647);
    EXPECT_EQ(fromJson<int>(Json::parse("-2147483648.9")), -2147483647 - 1);
    EXPECT_THROW((void)fromJson<int>(Json::parse("2147483648.0")), JsonReadError);
    EXPECT_EQ(fromJson<qint64>(Json::parse("-9223372036854775808")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(fromJson<qint64>(Json::parse("9223372036854775807")), std::numeric_limits<qint64>::max());
    // As a double this is exactly -2^63, the lowest qint64. The positive counterpart is 2^63, one
    // above the maximum of 2^63 - 1, and has to fail.
    EXPECT_EQ(fromJson<qint64>(Json::parse("-9.2233720368547758e18")), std::numeric_limits<qint64>::min());
    EXPECT_THROW((void)fromJson<qint64>(Json::parse("9.2233720368547758e18")), JsonReadError);
}

// Equality looks at the pairs and ignores their order, while keys() returns the order of
// insertion. Giving "x" a new value makes the maps unequal without moving it behind "y".
TEST(RecordKit, OrderedMapKeepsOrderButComparesAsMap)
{
    OrderedMap<QString> a{{"x", "1"}, {"y", "2"}};
    OrderedMap<QString> b{{"y", "2"}, {"x", "1"}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.keys(), (QList<QString>{"x", "y"}));
    b.insert("x", "3");
    EXPECT_NE(a, b);
    EXPECT_EQ(b.keys(), (QList<QString>{"y", "x"})); // replacing keeps the place
}
