/*
 * Turns records into SQL column values and back, and compares both ends of that trip. The first
 * tests need no database: they check at compile time that field and column tables agree, then call
 * the text converters directly. The fixture tests build a companion from a record, upsert it into
 * a SQLite file in a temporary directory, and look at the result either as plain column text or as
 * typed rows. Tests of unreadable values first run an empty task so that the tables exist, then
 * write to the same file through SqlFile, past the converters.
 */
#include "database/conversions.h"
#include "database/database.h"
#include "database/rows.h"
#include "support/sql_file.h"
#include "support/run_task.h"
#include "support/stored_rows.h"

#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::runTask;
using marigold::test::SqlFile;

namespace marigold {

// A record whose table differs by variant: 0 as listed, 1 a field without a
// column, 2 that field named as not stored, 3 named and stored at once, 4 a
// column whose member the field table does not list.
template<int variant>
struct Pet {
    static constexpr std::string_view typeName = "Pet";
    qint64 id = 0;
    QString name;
    QString nick;
    static constexpr auto fields()
    {
        // Variant 4 leaves nick out of the field table while columns() still lists it, which gives
        // the column without a field.
        if constexpr (variant == 4)
            return std::tuple{field("id", &Pet::id), field("name", &Pet::name)};
        else
            return std::tuple{field("id", &Pet::id), field("name", &Pet::name), field("nick", &Pet::nick)};
    }
};

template<int variant>
struct StoredTable<Pet<variant>> : TableDefaults {
    using P = Pet<variant>;
    static constexpr auto columns()
    {
        // Variants 1 and 2 have the same two columns. What separates them is notStored(), which
        // names nick for 2 and stays empty for 1.
        if constexpr (variant == 1 || variant == 2)
            return std::tuple{column("id", &P::id), column("name", &P::name)};
        else
            return std::tuple{column("id", &P::id), column("name", &P::name), column("nick", &P::nick)};
    }
    static constexpr auto notStored()
    {
        // Variant 3 takes this branch although nick is also among its columns, so the two tables
        // contradict each other. The other variants return an empty tuple, meaning no field is
        // exempt.
        if constexpr (variant == 2 || variant == 3)
            return std::tuple{&P::nick};
        else
            return std::tuple{};
    }
};

} // namespace marigold

// The checks on the variants are static_asserts, so a mismatch stops the build instead of failing
// a run.
TEST(StoredColumns, EveryFieldIsAColumnOrNamedAsNotStoredAndEveryColumnAField)
{
    static_assert(columnsMatchFields<Pet<0>>());
    static_assert(!columnsMatchFields<Pet<1>>(), "a field without a column");
    static_assert(columnsMatchFields<Pet<2>>());
    static_assert(!columnsMatchFields<Pet<3>>(), "a stored field named as not stored");
    static_assert(!columnsMatchFields<Pet<4>>(), "a column outside the field table");
    // The same rule applied to real records: a field added to one of these without a column, or
    // without naming it as not stored, no longer compiles here.
    static_assert(columnsMatchFields<Rule>() && columnsMatchFields<Profile>() && columnsMatchFields<ProxyGroup>());
    // columnOf gives -1 for a member that no column holds, so callers must not use its result as
    // an index unchecked.
    EXPECT_EQ(columnOf(&Rule::order), -1) << "a rule's place lives in its link";
}

TEST(Converters, WriteCompactJsonWithRawNonAscii)
{
    EXPECT_EQ(StringListConverter::toSql({"a", "b"}), R"(["a","b"])");
    EXPECT_EQ(StringListConverter::toSql({}), "[]");
    EXPECT_EQ(StringListConverter::toSql({"日本", "Zürich", "q\"uote"}), R"(["日本","Zürich","q\"uote"])");
    EXPECT_EQ(StringMapConverter::toSql({}), "{}");
    // Keys keep insertion order. Sorted by code point, "b" would come before the Cyrillic key.
    EXPECT_EQ(StringMapConverter::toSql({{"Прокси", "узел 1"}, {"b", "x"}}), R"({"Прокси":"узел 1","b":"x"})");
    OrderedSet<QString> set;
    set.insert("a");
    set.insert("b");
    // The repeated "a" neither adds an entry nor moves the first one, so the array stays a, b.
    set.insert("a");
    EXPECT_EQ(StringSetConverter::toSql(set), R"(["a","b"])");
    EXPECT_EQ(SubscriptionInfoConverter::toSql({1, 2, 3, 4}), R"({"upload":1,"download":2,"total":3,"expire":4})");
    // Enums are stored under their C++ name, with an underscore. The hyphenated spelling is
    // refused on reading, as the next test shows.
    EXPECT_EQ(EnumNameConverter<RuleAction>::toSql(RuleAction::IP_CIDR), "IP_CIDR");
}

TEST(Converters, ReadBackAndRefuseWrongShapes)
{
    EXPECT_EQ(StringListConverter::fromSql(R"(["x","日本"])"), (QStringList{"x", "日本"}));
    // A duplicate in the stored array is no error: it folds into the first occurrence, so x, y, x
    // reads as x, y.
    EXPECT_EQ(StringSetConverter::fromSql(R"(["x","y","x"])").values(), (QStringList{"x", "y"}));
    const OrderedMap<QString> map = StringMapConverter::fromSql(R"({"z":"1","a":"2"})");
    EXPECT_EQ(map.keys(), (QStringList{"z", "a"}));
    // Numbers that are absent from the object read as 0, and a fraction is cut off rather than
    // rounded: 7.9 becomes 7.
    EXPECT_EQ(SubscriptionInfoConverter::fromSql(R"({"upload":5,"total":7.9})"), (SubscriptionInfo{5, 0, 7, 0}));
    EXPECT_EQ(EnumNameConverter<RuleScene>::fromSql("added"), RuleScene::added);

    // Each call sits in a lambda so that it throws inside EXPECT_THROW below. The cases cover text
    // that is no JSON, the wrong outer type, a wrong element type, and enum names that are empty,
    // hyphenated or in the wrong case.
    const std::function<void()> refused[] = {
        [] { (void)StringListConverter::fromSql("not json"); },
        [] { (void)StringListConverter::fromSql(R"({"a":"b"})"); },
        [] { (void)StringListConverter::fromSql(R"(["a",1])"); },
        [] { (void)StringSetConverter::fromSql(R"("a")"); },
        [] { (void)StringMapConverter::fromSql(R"(["a"])"); },
        [] { (void)StringMapConverter::fromSql(R"({"a":1})"); },
        [] { (void)SubscriptionInfoConverter::fromSql(R"([1])"); },
        [] { (void)EnumNameConverter<RuleAction>::fromSql(""); },
        [] { (void)EnumNameConverter<RuleAction>::fromSql("IP-CIDR"); },
        [] { (void)EnumNameConverter<RuleScene>::fromSql("Added"); },
    };
    for (std::size_t i = 0; i < std::size(refused); ++i)
        EXPECT_THROW(refused[i](), RowReadError) << "case " << i;
}

namespace {

// Gives each test its own database file. The member order matters: path is built from dir and db
// from path, and on destruction db goes before the directory is removed.
class RowsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("database.sqlite"));
    Database db{[p = path] { return p; }};

    // TearDown runs before the members are destroyed, so the close has finished while the file and
    // its directory still exist.
    void TearDown() override { runTask(db.close()); }

    // Writes the columns present in the companion. The column mask selects a statement for just
    // that set, and the binds follow the same list. Validation runs in inserting mode even when
    // the row already exists, so a required column may not be left out of an update made this way.
    template<typename Row>
    void upsert(const Row &row)
    {
        const ColumnValues columns = row.toColumns();
        runTask(db.run([columns](SqlSession &s) {
            const TableInfo &table = Row::tableInfo();
            table.validateIntegrity(columns, true);
            s.execute(table.upsertSql(columnMask(columns)), columnBinds(columns));
        }));
    }

    // Maps each row of the table in rowid order. Where the key is an INTEGER PRIMARY KEY this is
    // id order; profile_rule_mapping has a text key, so its rows come in the order they were
    // inserted.
    template<typename Raw>
    QList<Raw> all(const QString &table)
    {
        return runTask(db.run([table](SqlSession &s) {
            QList<Raw> out;
            for (const SqlRow &row : s.select("SELECT * FROM " + quoted(table) + " ORDER BY rowid"))
                out.append(Raw::map(row));
            return out;
        }));
    }

    // Returns one string per row with the columns joined by | and NULL spelled out, so a test sees
    // the stored form without the converters.
    QStringList stored(const QString &sql) { return test::storedRows(db, sql); }
};

} // namespace

TEST_F(RowsTest, ProfileRoundTripsThroughItsColumns)
{
    Profile p;
    // The value is 2^53 + 1; a detour through a double would turn it into 9007199254740992.
    p.id = 9007199254740993; // beyond a double's exact range
    p.label = "Домашний";
    p.url = "https://example.test/sub";
    // The column holds seconds, so 1700000000789 ms is stored as 1700000000 and the 789 ms are
    // lost.
    p.lastUpdateDate = QDateTime::fromMSecsSinceEpoch(1700000000789);
    // The column holds milliseconds: 86400000999 µs is stored as 86400000, dropping 999 µs.
    p.autoUpdateDuration = std::chrono::microseconds(86'400'000'999);
    p.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    p.selectedMap.insert("Proxy", "节点");
    p.unfoldSet.insert("Proxy");
    p.overwriteType = OverwriteType::script;
    p.scriptId = 42;
    // The place 3 is passed beside the record and fills the order column; p.order itself stays
    // unset.
    upsert(toCompanion(p, 3));

    EXPECT_EQ(stored("SELECT last_update_date, overwrite_type, auto_update_duration_millis, subscription_info, "
                     "auto_update, selected_map, unfold_set, \"order\" FROM profiles"),
              QStringList{R"(1700000000|script|86400000|{"upload":1,"download":2,"total":3,"expire":4}|1|)"
                          R"({"Proxy":"节点"}|["Proxy"]|3)"});

    const QList<RawProfile> rows = all<RawProfile>("profiles");
    ASSERT_EQ(rows.size(), 1);
    // The row must equal the original except for the precision lost in storage and the place that
    // was passed separately.
    Profile expected = p;
    expected.lastUpdateDate = QDateTime::fromSecsSinceEpoch(1700000000); // whole seconds, local time
    expected.autoUpdateDuration = std::chrono::milliseconds(86'400'000);
    expected.order = 3;
    EXPECT_EQ(Profile(rows[0]), expected);
    // QDateTime equality compares the instant and not the time spec, so local time needs its own
    // check.
    EXPECT_EQ(rows[0].lastUpdateDate->timeSpec(), Qt::LocalTime);
    // The row's own forms show the values as the columns hold them.
    const Json json = rows[0].toJson();
    EXPECT_EQ(json["lastUpdateDate"], 1700000000000);
    EXPECT_EQ(json["autoUpdateDurationMillis"], 86400000);
    EXPECT_EQ(json["overwriteType"], "script");
    EXPECT_TRUE(rows[0].toString().contains("overwriteType: OverwriteType.script, scriptId: 42, "
                                            "autoUpdateDurationMillis: 86400000, subscriptionInfo: "));
}

TEST_F(RowsTest, EmptyAndNullFieldsAreStoredAsThePartSays)
{
    Profile p;
    p.id = 1;
    // Nothing but the id is set here: the missing subscription becomes NULL, while the empty map
    // and set become {} and [].
    upsert(toCompanion(p));
    ProxyGroup nullLists;
    nullLists.id = 1;
    nullLists.name = "a";
    ProxyGroup emptyLists = nullLists;
    emptyLists.id = 2;
    emptyLists.proxies = QStringList();
    emptyLists.use = QStringList{"p"};
    emptyLists.type = GroupType::LoadBalance;
    emptyLists.disableUDP = true;
    upsert(toCompanion(nullLists, std::nullopt));
    upsert(toCompanion(emptyLists, QString("a3")));

    EXPECT_EQ(stored("SELECT subscription_info, selected_map, unfold_set, \"order\" FROM profiles"),
              QStringList{"NULL|{}|[]|NULL"});
    EXPECT_EQ(stored("SELECT type, proxies, use, disable_u_d_p, \"order\" FROM proxy_groups ORDER BY id"),
              (QStringList{"select|NULL|NULL|NULL|NULL", R"(load-balance|[]|["p"]|1|a3)"}));
    const QList<RawProxyGroup> groups = all<RawProxyGroup>("proxy_groups");
    ASSERT_EQ(groups.size(), 2);
    // NULL has to come back as an unset list and [] as an empty one, or the two groups would no
    // longer equal what was written.
    EXPECT_EQ(ProxyGroup(groups[0]), nullLists);
    ProxyGroup expected = emptyLists;
    expected.order = "a3";
    EXPECT_EQ(ProxyGroup(groups[1]), expected);
}

TEST_F(RowsTest, AbsentFieldsKeepTheirValuePresentNullsClearIt)
{
    Profile p;
    p.id = 5;
    p.label = "x";
    p.currentGroupName = "Proxy";
    upsert(toCompanion(p));

    ProfilesCompanion relabel = toCompanion(p);
    // omit() takes the column out of the statement, so the upsert changes the label and the stored
    // group name "Proxy" survives.
    relabel.set(&Profile::label, QStringLiteral("y")).omit(&Profile::currentGroupName);
    upsert(relabel);
    EXPECT_EQ(stored("SELECT label, current_group_name FROM profiles"), QStringList{"y|Proxy"});

    ProfilesCompanion clear = relabel;
    // Setting nullopt keeps the column in the statement with a NULL value, which overwrites
    // "Proxy". The label stays y because clear starts as a copy of relabel.
    clear.set(&Profile::currentGroupName, std::nullopt);
    upsert(clear);
    EXPECT_EQ(stored("SELECT label, current_group_name FROM profiles"), QStringList{"y|NULL"});
    EXPECT_TRUE(relabel.toString().startsWith(
        "ProfilesCompanion(id: Value(5), label: Value(y), currentGroupName: Value.absent(), url: Value(), "));
}

TEST_F(RowsTest, UnreadableStoredValuesFailTheRead)
{
    // The empty task makes the database create its tables; the inserts below go through another
    // connection and would find no tables without it.
    runTask(db.run([](SqlSession &) {}));
    SqlFile file(path);
    file.exec({"INSERT INTO rules (id, rule_action) VALUES (1, '')",
               "INSERT INTO rules (id, rule_action) VALUES (2, 'IP-CIDR')",
               "INSERT INTO rules (id, rule_action, content) VALUES (3, 'GEOIP', 'CN')",
               "INSERT INTO profile_rule_mapping (id, rule_id, scene) VALUES ('3', 3, NULL)",
               "INSERT INTO profile_rule_mapping (id, rule_id, scene) VALUES ('3_x', 3, 'added')",
               "INSERT INTO proxy_groups (id, name, type, proxies) VALUES (1, 'g', 'select', '{\"a\":1}')"});
    // Reads a single rule, so that each bad row fails by itself; reading the whole table would
    // stop at the first one.
    const auto readRule = [&](qint64 id) {
        return runTask(db.run([id](SqlSession &s) {
            return RawRule::map(s.select("SELECT * FROM rules WHERE id = ?", {id}).first());
        }));
    };
    EXPECT_THROW(readRule(1), RowReadError);
    EXPECT_THROW(readRule(2), RowReadError);
    EXPECT_EQ(readRule(3).toString(), "RawRule(id: 3, ruleAction: RuleAction.GEOIP, content: CN, ruleTarget: null, "
                                      "ruleProvider: null, subRule: null, noResolve: false, src: false)");
    const QList<RawProfileRuleLink> links = all<RawProfileRuleLink>("profile_rule_mapping");
    // NULL is a valid scene and reads as unset, unlike the empty rule action above, which is
    // refused.
    EXPECT_EQ(links[0].scene, std::nullopt);
    EXPECT_EQ(links[1].scene, RuleScene::added);
    EXPECT_THROW(all<RawProxyGroup>("proxy_groups"), RowReadError);

    // A NULL where the row needs a value, read through a join's prefix.
    const SqlRow joined(std::make_shared<const QStringList>(QStringList{"s.id", "s.label", "s.last_update_time"}),
                        {QVariant(qlonglong(1)), QVariant(), QVariant(qlonglong(0))});
    // With the prefix "s" the mapper looks up s.id, s.label and s.last_update_time. The id and the
    // time are good values, which leaves the NULL label as the reason for the failure.
    EXPECT_THROW((void)RawScript::map(joined, "s"), RowReadError);
}

TEST_F(RowsTest, AnIntervalBeyondTheRecordsRangeIsClamped)
{
    runTask(db.run([](SqlSession &) {}));
    SqlFile file(path);
    file.exec({"INSERT INTO profiles (id, label, url, overwrite_type, auto_update_duration_millis, auto_update, "
               "selected_map, unfold_set) VALUES (1, 'a', '', 'standard', 9223372036854775807, 1, '{}', '[]')",
               "INSERT INTO profiles (id, label, url, overwrite_type, auto_update_duration_millis, auto_update, "
               "selected_map, unfold_set) VALUES (2, 'b', '', 'standard', -9223372036854775808, 1, '{}', '[]')"});
    const QList<RawProfile> rows = all<RawProfile>("profiles");
    ASSERT_EQ(rows.size(), 2);
    // The record counts microseconds, so the largest whole number of milliseconds that still fits
    // is 9223372036854775807 / 1000 = 9223372036854775. Multiplying the stored extremes by 1000
    // without this limit would overflow.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000;
    EXPECT_EQ(rows[0].autoUpdateDuration, std::chrono::milliseconds(kLimit));
    // The lower bound mirrors the upper one: the stored minimum becomes -kLimit.
    EXPECT_EQ(rows[1].autoUpdateDuration, std::chrono::milliseconds(-kLimit));
}
