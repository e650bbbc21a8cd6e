/*
 * Checks texts that depend on a count, the placeholder formatter and the parser of message tables.
 * A getter such as daysAgo takes its count as a QVariant, finds the plural category for it and
 * puts the count into the form of that category. The Plural tests load a locale first and clear it
 * around each test. The Formatter tests call functions that get all their input as arguments.
 */
#include "common/errors.h"
#include "l10n/app_localizations.h"
#include "l10n/message_format.h"
#include "l10n/message_lookup.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace marigold {
namespace {

class Plural : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::resetForTesting(); }
    void TearDown() override { AppLocalizations::resetForTesting(); }
};

// The last digit decides unless the last two are 11 to 14. So 21 takes the singular and 22 the
// form for 2 to 4, but 11 and 112 take the form for many. A fraction such as 1.5 has a form of its
// own, here spelled like the one for 2 to 4.
TEST_F(Plural, RussianCategories)
{
    AppLocalizations::load(*localeForString(u"ru"_s));
    const AppLocalizations l10n;
    // QVariant keeps int and double apart. 21 and 21.0 share a category, but the double keeps its
    // ".0" in the text.
    const QList<std::pair<QVariant, QString>> cases{
        {1, u"1 день назад"_s},      {21, u"21 день назад"_s},   {3, u"3 дня назад"_s},
        {22, u"22 дня назад"_s},     {5, u"5 дней назад"_s},     {11, u"11 дней назад"_s},
        {112, u"112 дней назад"_s},  {0, u"0 дней назад"_s},     {2, u"2 дня назад"_s},
        {1.5, u"1.5 дня назад"_s},   {21.0, u"21.0 день назад"_s},
    };
    for (const auto &[count, expected] : cases)
        EXPECT_EQ(l10n.daysAgo(count), expected) << count.toString().toStdString();
    EXPECT_EQ(l10n.yearsAgo(5), u"5 лет назад"_s);
    EXPECT_EQ(l10n.minutesAgo(3), u"3 минуты назад"_s);
}

TEST_F(Plural, EnglishCategories)
{
    AppLocalizations::load(*localeForString(u"en"_s));
    const AppLocalizations l10n;
    EXPECT_EQ(l10n.daysAgo(1), u"1 day ago"_s);
    EXPECT_EQ(l10n.daysAgo(1.0), u"1 day ago"_s);
    EXPECT_EQ(l10n.daysAgo(0), u"0 days ago"_s);
    EXPECT_EQ(l10n.daysAgo(21), u"21 days ago"_s);
    EXPECT_EQ(l10n.hoursAgo(2), u"2 hours ago"_s);
    // The category depends on the name passed in and not on the loaded locale: en is current while
    // the next two lines ask for ru. 14 is "many" although its last digit alone would suggest
    // otherwise.
    EXPECT_EQ(pluralCategory(u"en_US"_s, 1), u"one"_s);
    EXPECT_EQ(pluralCategory(u"ru"_s, 21), u"one"_s);
    EXPECT_EQ(pluralCategory(u"ru"_s, 14), u"many"_s);
}

TEST_F(Plural, EnglishFallbackTextsFollowEnglishRules)
{
    // Neither locale has a table; French reads 0 as "one", Latvian 21.
    for (const QString &name : {u"fr_FR"_s, u"lv_LV"_s}) {
        SCOPED_TRACE(name.toStdString());
        AppLocalizations::load(*localeForString(name));
        const AppLocalizations l10n;
        // French rules would give "0 day ago", and Latvian ones "21 day ago" further down. The
        // category must follow the language of the text, not the locale that was asked for.
        EXPECT_EQ(l10n.daysAgo(0), u"0 days ago"_s);
        EXPECT_EQ(l10n.daysAgo(1), u"1 day ago"_s);
        EXPECT_EQ(l10n.daysAgo(21), u"21 days ago"_s);
        EXPECT_EQ(l10n.hoursAgo(2), u"2 hours ago"_s);
    }
}

TEST_F(Plural, MalformedLocaleNamesNeverReachIcu)
{
    const QString longName = u"."_s + QString(200, u'a');
    // Names that are overlong, have too many parts or are empty get the English categories. The _s
    // literal keeps the embedded null character, so "ru\0" has length 3 and is not "ru"; cut off
    // at the null it would give "many" for 5.
    for (const QString &name : {longName, QString(300, u'a'), u"en_US_POSIX_x_y"_s, u"ru\0"_s, QString()}) {
        EXPECT_EQ(pluralCategory(name, 1), u"one"_s);
        EXPECT_EQ(pluralCategory(name, 5), u"other"_s);
    }
    // Hyphens are accepted as separators, and Chinese has a single category, so even 1 is "other".
    EXPECT_EQ(pluralCategory(u"ru-RU"_s, 5), u"many"_s);
    EXPECT_EQ(pluralCategory(u"zh_Hans_CN"_s, 1), u"other"_s);
    AppLocalizations::load(Locale{longName, {}, std::nullopt});
    EXPECT_EQ(AppLocalizations{}.daysAgo(21), u"21 days ago"_s);
}

TEST_F(Plural, SingleFormLocalesAreTemplates)
{
    AppLocalizations::load(*localeForString(u"ja"_s));
    EXPECT_EQ(AppLocalizations{}.monthsAgo(1), u"1ヶ月前"_s);
    AppLocalizations::load(*localeForString(u"zh_CN"_s));
    EXPECT_EQ(AppLocalizations{}.hoursAgo(3), u"3 小时前"_s);
}

TEST_F(Plural, CountMustBeANumber)
{
    // A string is refused even if it reads as a number. The second check runs with nothing loaded,
    // so the built-in English texts refuse a null count as well.
    AppLocalizations::load(*localeForString(u"ru"_s));
    EXPECT_THROW((void)AppLocalizations{}.daysAgo(u"3"_s), MessageArgumentError);
    AppLocalizations::resetForTesting();
    EXPECT_THROW((void)AppLocalizations{}.daysAgo(QVariant()), MessageArgumentError);
}

// Replacement is a single pass by index, with no digit grouping and no quoting by apostrophes. An
// inserted "{0}" is not expanded again, and an index without an argument, such as {2} here, stays
// in the text along with malformed braces.
TEST(Formatter, ArgumentsGoInAsPlainText)
{
    EXPECT_EQ(formatMessage(u"{0} items have been selected"_s, {1234567}), u"1234567 items have been selected"_s);
    EXPECT_EQ(formatMessage(u"it's '{0}' {1}"_s, {u"x"_s, u"{0}"_s}), u"it's 'x' {0}"_s);
    EXPECT_EQ(formatMessage(u"{1}-{0}-{1}"_s, {u"a"_s, u"b"_s}), u"b-a-b"_s);
    EXPECT_EQ(formatMessage(u"{0} and {2}"_s, {u"a"_s}), u"a and {2}"_s);
    EXPECT_EQ(formatMessage(u"{x} {} {"_s, {u"a"_s}), u"{x} {} {"_s);
    EXPECT_EQ(formatMessage(u" is {0}"_s, {QString()}), u" is "_s);
    EXPECT_EQ(argumentText(-3), u"-3"_s);
    EXPECT_EQ(argumentText(0.25), u"0.25"_s);
}

// A table must be an object whose values are strings or plural objects, and a plural needs an
// "other" form. The kind follows from the content: "A" is plain, "{0}!" is a template because of
// its placeholder, and a nested object is a plural.
TEST(Formatter, MalformedTablesAreRejected)
{
    EXPECT_THROW((void)parseMessageTable("[1]"), JsonReadError);
    EXPECT_THROW((void)parseMessageTable("{\"a\": 1}"), JsonReadError);
    EXPECT_THROW((void)parseMessageTable("{\"a\": {\"one\": \"x\"}}"), JsonReadError);
    EXPECT_THROW((void)parseMessageTable("{\"a\": "), JsonReadError);
    const auto table = parseMessageTable(R"({"a": "A", "b": "{0}!", "c": {"one": "1", "other": "{0}"}})");
    EXPECT_EQ(table.value(u"a"_s).kind(), Message::Kind::Plain);
    EXPECT_EQ(table.value(u"b"_s).kind(), Message::Kind::Template);
    EXPECT_EQ(table.value(u"c"_s).kind(), Message::Kind::Plural);
}

} // namespace
} // namespace marigold
