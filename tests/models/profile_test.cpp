/*
 * Checks subscription profiles and the records around them: usage headers, durations, JSON forms,
 * unique labels, lookups, rule link keys and script files. Ids and durations are 64-bit and must
 * survive JSON without losing a digit. Labels are made unique against a list that also contains
 * the profile itself. The last test works on real files in a temporary home and runs each
 * asynchronous file call to its end before going on.
 */
#include "models/profile.h"
#include "models/script_file.h"
#include "support/run_task.h"
#include "support/sample_records.h"
#include "support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace marigold;

using test::profile;

TEST(SubscriptionInfo, HeaderTable)
{
    struct Case {
        std::optional<QString> header;
        SubscriptionInfo expected;
    };
    // The expected numbers are upload, download, total and expire. The header is split at
    // semicolons, and pieces that are empty or not understood are skipped without spoiling the
    // others. For a repeated key the last value wins, keys are case-sensitive ("Upload" is
    // ignored), and "total=7=8" keeps the 7. Text that is no number or does not fit 64 bits gives
    // 0. The last row, 100 * 1024^3, shows that totals go beyond 32 bits.
    const Case cases[] = {
        {std::nullopt, {0, 0, 0, 0}},
        {QStringLiteral("upload=1; download=2; total=3; expire=4"), {1, 2, 3, 4}},
        {QStringLiteral("upload=1; download=2; total=3; expire=4;"), {1, 2, 3, 4}},
        {QStringLiteral("upload=1;; junk ;download=2"), {1, 2, 0, 0}},
        {QStringLiteral("upload=1; download=x"), {1, 0, 0, 0}},
        {QStringLiteral("upload=1; upload=5"), {5, 0, 0, 0}},
        {QStringLiteral("Upload=1; total=7=8; other=9"), {0, 0, 7, 0}},
        {QStringLiteral("total=99999999999999999999999"), {0, 0, 0, 0}},
        {QStringLiteral("total=107374182400; expire=1767225600"), {0, 0, 107374182400, 1767225600}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SubscriptionInfo::formHString(c.header), c.expected) << c.header.value_or("null").toStdString();
}

TEST(Profile, DurationsPrintAcrossTheirWholeRange)
{
    EXPECT_EQ(printDuration(std::chrono::hours(24)), "24:00:00.000000");
    // The sign has to be printed separately, since the hours, minutes and seconds are all zero
    // here.
    EXPECT_EQ(printDuration(std::chrono::microseconds(-1)), "-0:00:00.000001");
    EXPECT_EQ(printDuration(std::chrono::microseconds::max()), "2562047788:00:54.775807");
    // The smallest value has no positive counterpart in 64 bits, so code that simply negates it
    // before splitting it into parts would overflow.
    EXPECT_EQ(printDuration(std::chrono::microseconds::min()), "-2562047788:00:54.775808");
}

TEST(Profile, JsonRoundTripKeepsIdsAndDurationExact)
{
    // An id of this size is far above 2^53, the limit up to which a double holds each integer, so
    // any detour through a double would change it.
    Profile p = profile(7270447290064834561, QStringLiteral("Work"));
    p.currentGroupName = QStringLiteral("Proxy");
    p.url = QStringLiteral("https://example.invalid/sub");
    p.lastUpdateDate = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 123));
    // One day plus one microsecond: rounding to milliseconds or seconds anywhere on the way would
    // show.
    p.autoUpdateDuration = std::chrono::microseconds(86'400'000'001);
    p.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    p.selectedMap.insert(QStringLiteral("Proxy"), QStringLiteral("HK 01"));
    p.unfoldSet.insert(QStringLiteral("Proxy"));
    p.overwriteType = OverwriteType::script;
    p.scriptId = 7270447290064834999;
    p.order = 2;

    const Json j = toJson(p);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // Pins the order in which the keys are written, not just their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "currentGroupName", "url", "lastUpdateDate",
                                              "autoUpdateDuration", "subscriptionInfo", "autoUpdate", "selectedMap",
                                              "unfoldSet", "overwriteType", "scriptId", "order"}));
    EXPECT_EQ(j["autoUpdateDuration"], 86'400'000'001);
    EXPECT_EQ(j["overwriteType"], "script");
    // Through text, as the old data conversion reads it.
    const Profile back = fromJson<Profile>(Json::parse(j.dump()));
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.id, 7270447290064834561);
    EXPECT_EQ(*back.scriptId, 7270447290064834999);
}

TEST(Profile, ReadingTable)
{
    struct Case {
        const char *json;
        bool fails;
    };
    // Only id and autoUpdateDuration are required. Fractions are accepted and cut, and null counts
    // as absent for the optional fields, but a wrong type or an unreadable date fails the whole
    // profile. The range is checked before converting: 1e19 is above the 64-bit maximum of about
    // 9.22e18, and an order of 4294967297 (2^32 + 1) is above the 32-bit range.
    const Case cases[] = {
        {R"({"id":1,"autoUpdateDuration":86400000000})", false},
        {R"({"id":1.9,"autoUpdateDuration":86400000000,"order":2.5})", false},
        {R"({"autoUpdateDuration":86400000000})", true},
        {R"({"id":1})", true},
        {R"({"id":1,"autoUpdateDuration":1,"lastUpdateDate":5})", true},
        {R"({"id":1,"autoUpdateDuration":1,"lastUpdateDate":"yesterday"})", true},
        {R"({"id":1,"autoUpdateDuration":1,"selectedMap":{"a":1}})", true},
        {R"({"id":1,"autoUpdateDuration":1,"overwriteType":"remote"})", true},
        {R"({"id":1,"autoUpdateDuration":1,"unfoldSet":["a","a","b"]})", false},
        {R"({"id":1,"autoUpdateDuration":1,"subscriptionInfo":null,"currentGroupName":null})", false},
        {R"({"id":1,"autoUpdateDuration":1e19})", true},
        {R"({"id":1,"autoUpdateDuration":1,"subscriptionInfo":{"upload":1e19}})", true},
        {R"({"id":1,"autoUpdateDuration":1,"order":4294967297})", true},
    };
    for (const auto &c : cases) {
        if (c.fails)
            EXPECT_ANY_THROW((void)fromJson<Profile>(Json::parse(c.json))) << c.json;
        else
            EXPECT_NO_THROW((void)fromJson<Profile>(Json::parse(c.json))) << c.json;
    }
    const auto p = fromJson<Profile>(Json::parse(R"({"id":1.9,"autoUpdateDuration":5,"unfoldSet":["a","a","b"]})"));
    EXPECT_EQ(p.id, 1);
    // The repeated "a" is merged, and two sets are equal whatever the order of their entries.
    EXPECT_EQ(p.unfoldSet, (OrderedSet<QString>{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_TRUE(p.autoUpdate);
    EXPECT_EQ(p.overwriteType, OverwriteType::standard);
}

TEST(Profile, NormalAndCopies)
{
    const Profile a = Profile::normal();
    const Profile b = Profile::normal();
    // Two profiles created one right after the other must still get different ids, because lookups
    // and label checks go by id.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.label, "MARIGOLD");
    EXPECT_EQ(a.autoUpdateDuration, std::chrono::seconds(86400));
    EXPECT_TRUE(a.autoUpdate);
    // One expression covers all five optional fields: if any of them were set, it would be true.
    EXPECT_FALSE(a.lastUpdateDate || a.subscriptionInfo || a.currentGroupName || a.scriptId || a.order);

    Profile copy = a;
    // Shows that the date takes part in equality, and that clearing it restores a profile equal to
    // the original.
    copy.lastUpdateDate = QDateTime::currentDateTime();
    EXPECT_NE(copy, a);
    copy.lastUpdateDate.reset();
    EXPECT_EQ(copy, a);
    EXPECT_TRUE(print(a).startsWith("Profile(id: " + QString::number(a.id) + ", label: MARIGOLD, currentGroupName: null"));
    EXPECT_TRUE(print(a).contains("autoUpdateDuration: 24:00:00.000000"));
    EXPECT_TRUE(print(a).contains("overwriteType: OverwriteType.standard"));
}

TEST(Profile, OptimizeLabelTable)
{
    struct Case {
        QList<Profile> others;
        Profile candidate;
        QString expected;
    };
    // A taken label gets "(1)", and counting goes on until the label is free. A number already at
    // the end is raised instead: "Home(99)" becomes "Home(100)", and "x(0099)" loses its zeros.
    // The 20-digit case does not fit 64 bits and must still count correctly. Spaces are ignored
    // when comparing but removed only when renaming, so "  My  " stays as it is without a clash
    // and becomes "My(1)" with one. A profile without a label is compared by its id, which gives
    // "42(1)".
    const Case cases[] = {
        {{profile(1, "Home")}, profile(2, "Home"), "Home(1)"},
        {{profile(1, "Home"), profile(3, "Home(1)")}, profile(2, "Home"), "Home(2)"},
        {{profile(1, "A"), profile(3, "A(1)")}, profile(2, "A"), "A(2)"},
        {{profile(1, "Home(99)")}, profile(2, "Home(99)"), "Home(100)"},
        {{profile(1, "Home(100)")}, profile(2, "Home(100)"), "Home(101)"},
        {{profile(1, "x(0099)")}, profile(2, "x(0099)"), "x(100)"},
        {{profile(1, "(7)")}, profile(2, "(7)"), "(8)"},
        {{profile(1, "n(99999999999999999999)")}, profile(2, "n(99999999999999999999)"), "n(100000000000000000000)"},
        {{profile(1, "Other")}, profile(2, "  My  "), "  My  "},
        {{profile(1, "My")}, profile(2, "  My  "), "My(1)"},
        {{profile(1, "42")}, profile(42, ""), "42(1)"},
        {{profile(1, "x")}, profile(42, ""), ""},
        // The profile itself does not clash with its stored copy.
        {{profile(2, "Home")}, profile(2, "Home"), "Home"},
    };
    for (const auto &c : cases) {
        QList<Profile> list = c.others;
        // The candidate is put in the list as well, so the function must tell it apart from the
        // others by id.
        list.append(c.candidate);
        const Profile out = optimizeLabel(list, c.candidate);
        EXPECT_EQ(out.label, c.expected) << c.candidate.label.toStdString();
        // Nothing but the label may differ between the candidate and the result.
        Profile expected = c.candidate;
        expected.label = c.expected;
        EXPECT_EQ(out, expected);
    }
}

TEST(Profile, LookupsByNullableId)
{
    // Two profiles share id 2, and the lookup must return the earlier one. An empty id finds
    // nothing.
    const QList<Profile> profiles{profile(1, "a"), profile(2, "b"), profile(2, "c")};
    EXPECT_EQ(getProfile(profiles, 2)->label, "b");
    EXPECT_FALSE(getProfile(profiles, 3));
    EXPECT_FALSE(getProfile(profiles, std::nullopt));

    const Script s = Script::create(QStringLiteral("rewrite"));
    EXPECT_TRUE(getScript({s}, s.id));
    EXPECT_FALSE(getScript({s}, std::nullopt));
    EXPECT_EQ(fromJson<Script>(Json::parse(toJson(s).dump())), s);
    // An id and a label alone do not make a script.
    EXPECT_ANY_THROW((void)fromJson<Script>(Json::parse(R"({"id":1,"label":"x"})")));
}

TEST(ProfileRuleLink, Key)
{
    // The key joins the profile id, the rule id and the scene with underscores. An absent part is
    // left out together with its separator, and the fourth field does not enter the key, so "a0"
    // leaves it at "7".
    EXPECT_EQ((ProfileRuleLink{3, 7, RuleScene::added, std::nullopt}.key()), "3_7_added");
    EXPECT_EQ((ProfileRuleLink{std::nullopt, 7, std::nullopt, QStringLiteral("a0")}.key()), "7");
    EXPECT_EQ((ProfileRuleLink{std::nullopt, 7, RuleScene::custom, std::nullopt}.key()), "7_custom");
}

TEST(ProfileConfigException, PrintsItsReason)
{
    const ProfileConfigException e(QStringLiteral("proxy group not found"));
    // Both forms give the bare reason, with no type name in front of it.
    EXPECT_EQ(e.toString(), "proxy group not found");
    EXPECT_STREQ(e.what(), "proxy group not found");
}

TEST(ScriptFile, SaveReadAndMissingFile)
{
    // Must be created before the first script path is used and last until the end, since the file
    // calls below depend on it.
    test::TempHome home;
    Script script = Script::create(QStringLiteral("rewrite"));
    // A date well in the past makes the later comparison certain; a script created and saved
    // within the same clock tick could otherwise carry equal times.
    script.lastUpdateTime = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_TRUE(scriptPath(script).endsWith("/scripts/" + QString::number(script.id) + ".js"));
    // Reading a script that was never saved gives no content instead of an error.
    EXPECT_FALSE(test::runTask(scriptContent(script)));

    // The accented letters show whether writing and reading use the same encoding.
    const QString text = QStringLiteral("const main = (c) => c; // ünïcode");
    // Saving hands back a record with the same id and a new time, and this returned record is the
    // one to go on with; script still has its old date, as the comparison below relies on.
    const Script saved = test::runTask(saveScript(script, text));
    EXPECT_EQ(saved.id, script.id);
    EXPECT_GT(saved.lastUpdateTime, script.lastUpdateTime);
    EXPECT_EQ(test::runTask(scriptContent(saved)), text);

    // A file removed from outside is treated the same way as one that never existed.
    QFile::remove(scriptPath(saved));
    EXPECT_FALSE(test::runTask(scriptContent(saved)));
}
