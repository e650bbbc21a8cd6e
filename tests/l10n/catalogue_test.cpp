/*
 * Checks the translation tables, read as raw JSON from the Qt resources, against the accessors'
 * key list and against each other. A message is either a string or an object of plural forms, and
 * small helpers flatten both shapes so that the tests can compare texts and placeholders alike.
 * English serves as the reference for placeholders and for finding untranslated texts. Several
 * totals are exact, so adding or removing a message means updating the numbers here along with
 * every table.
 */
#include "l10n/app_localizations.h"
#include "l10n/message_lookup.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace marigold {
namespace {

// Parses each table once and keeps it for the whole test program, since some tests ask for it
// again for every key. A file that cannot be opened gives an empty object and is not cached, so
// the key comparison then fails.
QJsonObject rawTable(const QString &locale)
{
    static QHash<QString, QJsonObject> cache;
    if (!cache.contains(locale)) {
        QFile file(u":/l10n/"_s + locale + u".json"_s);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        cache.insert(locale, QJsonDocument::fromJson(file.readAll()).object());
    }
    return cache.value(locale);
}

// A string gives one text and a plural object one per form, in key order. A missing key gives an
// empty list, because toObject turns any other value into an empty object.
QStringList texts(const QJsonValue &value)
{
    if (value.isString())
        return {value.toString()};
    QStringList out;
    const QJsonObject forms = value.toObject();
    for (auto it = forms.begin(); it != forms.end(); ++it)
        out << it.value().toString();
    return out;
}

// Collects the placeholders of all forms into one set, so order and repeats do not count: "{1} of
// {0}, {1}" gives {0} and {1}. Languages with different numbers of plural forms can thus be
// compared.
QSet<QString> placeholders(const QJsonValue &value)
{
    static const QRegularExpression kHole(u"\\{\\d+\\}"_s);
    QSet<QString> out;
    for (const QString &text : texts(value)) {
        for (auto it = kHole.globalMatch(text); it.hasNext();)
            out.insert(it.next().captured());
    }
    return out;
}

// Keys whose Japanese and Russian texts are the English ones.
const QSet<QString> &englishInJaAndRu()
{
    // The number of entries is asserted in OnlyTheAgreedKeysStayEnglish, so a key added or removed
    // here changes that number too.
    static const QSet<QString> kKeys{
        u"action_tun"_s, u"advanced"_s, u"batteryOptimizationDesc"_s, u"best"_s, u"checking"_s,
        u"createProfile"_s, u"currentProxy"_s, u"deviceProxyDesc"_s, u"diagnosticLogs"_s,
        u"diagnosticLogsExportCanceled"_s, u"diagnosticLogsExported"_s, u"directConnection"_s,
        u"disableProxy"_s, u"disabled"_s, u"email"_s, u"emailInvalid"_s, u"emailRequired"_s, u"enableProxy"_s,
        u"enabled"_s, u"excludeSsids"_s, u"excludeSsidsDesc"_s, u"expires"_s, u"expiresAt"_s,
        u"globalProxy"_s, u"groupCurrentProxy"_s, u"home"_s, u"ignoreBatteryOptimization"_s,
        u"invalidSubscribeUrl"_s, u"lastSync"_s, u"locationPermission"_s, u"locationPermissionDesc"_s,
        u"locationPermissionGuide"_s, u"locationPermissionRequired"_s, u"loggedIn"_s, u"login"_s,
        u"loginExpired"_s, u"loginExpiredRelogin"_s, u"loginMarigold"_s, u"loginRequiredMarigold"_s,
        u"loginRequiredToSubscribe"_s, u"loginToSyncMarigold"_s, u"logout"_s, u"logoutSuccess"_s,
        u"marigoldAccount"_s, u"marigoldDescription"_s, u"missingAuthInfo"_s, u"nodeGroups"_s, u"nodeList"_s,
        u"nodes"_s, u"nodesEmpty"_s, u"notLoggedIn"_s, u"notTested"_s, u"officialWebsite"_s, u"onDemand"_s,
        u"onDemandDesc"_s, u"oneTapDelayTest"_s, u"passwordRequired"_s, u"paused"_s, u"plan"_s,
        u"planTraffic"_s, u"prerequisites"_s, u"proxyMode"_s, u"refresh"_s, u"refreshNetworkDetection"_s,
        u"refreshSubscription"_s, u"refreshing"_s, u"requestFailed"_s, u"restoringLogin"_s, u"selectNode"_s,
        u"service"_s, u"showNodesAfterLogin"_s, u"smartRouting"_s, u"ssidsEmpty"_s, u"startAfterLogin"_s,
        u"starting"_s, u"syncSubscription"_s, u"syncSuccess"_s, u"syncingMarigoldSubscription"_s,
        u"systemProxyAutoDesc"_s, u"testing"_s, u"traffic"_s, u"tun"_s, u"unlimitedTime"_s, u"url"_s,
        u"vpnProxyDesc"_s
    };
    return kKeys;
}

TEST(Catalogue, EveryTableHoldsTheSameSixHundredTwentyKeys)
{
    const QStringList accessorKeys = AppLocalizations::messageKeys();
    ASSERT_EQ(accessorKeys.size(), 620);
    const QSet<QString> expected(accessorKeys.begin(), accessorKeys.end());
    for (const QString &locale : tableLocaleNames()) {
        SCOPED_TRACE(locale.toStdString());
        const QStringList keys = rawTable(locale).keys();
        // Comparing sets catches a missing key as well as an extra one.
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), expected);
        // This is the table as the lookup code loads it, checked apart from the raw JSON above.
        const auto *table = messageTable(locale);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->messages().size(), 620);
    }
}

// The files are read by people too: keys stay in ascending order, one entry per line.
TEST(Catalogue, TablesListTheirKeysInAscendingOrder)
{
    // Matches a quoted key after exactly two spaces at the start of a line, so the more deeply
    // indented plural forms are not taken for messages.
    static const QRegularExpression kEntry(u"^  \"([^\"]+)\":"_s, QRegularExpression::MultilineOption);
    for (const QString &locale : tableLocaleNames()) {
        // The text itself is read, because QJsonObject sorts its keys and would hide their order
        // in the file.
        QFile file(u":/l10n/"_s + locale + u".json"_s);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QStringList keys;
        for (auto it = kEntry.globalMatch(text); it.hasNext();)
            keys << it.next().captured(1);
        QStringList sorted = keys;
        // QString compares by code unit, so upper case sorts before lower case: "Z" comes before
        // "a".
        std::sort(sorted.begin(), sorted.end());
        // A key entered twice is counted twice here, whereas QJsonObject would merge the two.
        EXPECT_EQ(keys.size(), 620) << locale.toStdString();
        EXPECT_EQ(keys, sorted) << locale.toStdString();
    }
}

TEST(Catalogue, EveryKeyHasTheSamePlaceholdersInEveryLocale)
{
    const QJsonObject en = rawTable(u"en"_s);
    int withArguments = 0;
    for (auto it = en.begin(); it != en.end(); ++it) {
        const QSet<QString> expected = placeholders(it.value());
        if (!expected.isEmpty())
            ++withArguments;
        for (const QString &locale : tableLocaleNames()) {
            EXPECT_EQ(placeholders(rawTable(locale).value(it.key())), expected)
                << it.key().toStdString() << " in " << locale.toStdString();
        }
    }
    // The exact count also shows that the pattern still finds placeholders; if it matched nothing,
    // all the sets above would be empty and equal.
    EXPECT_EQ(withArguments, 22);
}

TEST(Catalogue, CountedMessagesArePluralInEnglishAndRussianOnly)
{
    const QStringList counted{u"daysAgo"_s, u"hoursAgo"_s, u"minutesAgo"_s, u"monthsAgo"_s, u"yearsAgo"_s};
    for (const QString &key : counted) {
        SCOPED_TRACE(key.toStdString());
        // A plain string turns into an empty object here, so a message that lost its plural forms
        // fails the key check.
        const QJsonObject en = rawTable(u"en"_s).value(key).toObject();
        // keys() returns the names in ascending order, so the expected lists are alphabetical.
        EXPECT_EQ(en.keys(), (QStringList{u"one"_s, u"other"_s}));
        const QJsonObject ru = rawTable(u"ru"_s).value(key).toObject();
        EXPECT_EQ(ru.keys(), (QStringList{u"few"_s, u"many"_s, u"one"_s, u"other"_s}));
        EXPECT_TRUE(rawTable(u"ja"_s).value(key).isString());
        EXPECT_TRUE(rawTable(u"zh_CN"_s).value(key).isString());
    }
    // Counting the objects in each whole table shows that no message outside the five above has
    // plural forms.
    for (const QString &locale : tableLocaleNames()) {
        const QJsonObject table = rawTable(locale);
        int plural = 0;
        for (auto it = table.begin(); it != table.end(); ++it)
            plural += it.value().isObject() ? 1 : 0;
        // The comparison covers both locales before the choice is made: 5 for en or ru, otherwise
        // 0.
        EXPECT_EQ(plural, locale == u"en"_s || locale == u"ru"_s ? 5 : 0) << locale.toStdString();
    }
}

// A text equal to the English one is either an agreed exception or a missed translation.
TEST(Catalogue, OnlyTheAgreedKeysStayEnglish)
{
    const QJsonObject en = rawTable(u"en"_s);
    const QHash<QString, QSet<QString>> agreed{
        {u"ja"_s, englishInJaAndRu() + QSet<QString>{u"ruleActionGeositeDesc"_s}},
        {u"ru"_s, englishInJaAndRu() + QSet<QString>{u"logcat"_s}},
        {u"zh_CN"_s, QSet<QString>{u"fallback"_s, u"url"_s}},
    };
    ASSERT_EQ(englishInJaAndRu().size(), 85);
    for (auto locale = agreed.begin(); locale != agreed.end(); ++locale) {
        const QJsonObject table = rawTable(locale.key());
        for (auto it = en.begin(); it != en.end(); ++it) {
            // Whole values are compared, so a plural message counts as the same only if its forms
            // and their texts all match.
            const bool same = table.value(it.key()) == it.value();
            // Works both ways: an English text that is not listed fails, and so does a listed key
            // that has since been translated.
            EXPECT_EQ(same, locale.value().contains(it.key()))
                << it.key().toStdString() << " in " << locale.key().toStdString() << ": "
                << texts(table.value(it.key())).join(u" | "_s).toStdString();
        }
    }
}

TEST(Catalogue, OnlyTwoMessagesSpanLines)
{
    for (const QString &locale : tableLocaleNames()) {
        const QJsonObject table = rawTable(locale);
        QStringList multiLine;
        for (auto it = table.begin(); it != table.end(); ++it) {
            // Joined with nothing in between, so a line break found here comes from the texts
            // themselves.
            if (texts(it.value()).join(QString()).contains(u'\n'))
                multiLine << it.key();
        }
        // The table is walked in ascending key order, which fixes the order of this list.
        EXPECT_EQ(multiLine, (QStringList{u"dataCollectionContent"_s, u"locationPermissionGuide"_s}))
            << locale.toStdString();
    }
}

} // namespace
} // namespace marigold
