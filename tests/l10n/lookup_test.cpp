/*
 * Checks how a locale is chosen, loaded and read. A stored setting and the system's preferred
 * locales go through startupLocale; the result is passed to initializeMessages and load, after
 * which getters return that locale's texts. Further tests cover reads with nothing loaded,
 * instances kept across a change, run-time keys, a second thread, widget scopes and the parsing of
 * names. Tests on the Lookup fixture start from a cleared current locale, while the closing test
 * only splits names and needs no reset.
 */
#include "l10n/app_localizations.h"
#include "l10n/locale.h"
#include "l10n/message_lookup.h"

#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace marigold {
namespace {

// The reset matters most to the tests that expect nothing to be loaded: a locale left by an
// earlier test would keep current() from throwing.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::resetForTesting(); }
    void TearDown() override { AppLocalizations::resetForTesting(); }
};

// Reads hyphenated tags such as "ja-JP", the form of the system lists below. Stored settings use
// underscores and go through localeForString.
Locale tag(const QString &t)
{
    return Locale::fromLanguageTag(t);
}

// A null setting means the system list decides, in its order of preference. The expected locale is
// the name of a table, and the expected `settings` text shows that this table was really loaded.
struct ResolutionCase {
    const char *name;
    std::optional<QString> setting;
    QStringList system; // the preferred locales, as language tags
    QString locale;     // what the start-up and the shell both resolve to
    QString settings;   // `settings` once it is loaded
};

TEST_F(Lookup, StartUpAndShellResolveToTheSameLocaleWithATable)
{
    // Matching goes by language, so zh-TW gives zh_CN. A stored "de" has no table and ends at en
    // even with a Japanese system, while "a_b_c_d" cannot be parsed and counts as no setting, so
    // ja-JP decides. In the last row neither language has a table, yet the result is zh_CN; the
    // region CN is all that fr-CN shares with it.
    const QList<ResolutionCase> cases{
        {"system ja_JP", std::nullopt, {u"ja-JP"_s}, u"ja"_s, u"設定"_s},
        {"system zh_TW", std::nullopt, {u"zh-TW"_s}, u"zh_CN"_s, u"设置"_s},
        {"system de_DE", std::nullopt, {u"de-DE"_s}, u"en"_s, u"Settings"_s},
        {"system en_GB", std::nullopt, {u"en-GB"_s}, u"en"_s, u"Settings"_s},
        {"system C", std::nullopt, {u"C"_s}, u"en"_s, u"Settings"_s},
        {"stored zh_CN", u"zh_CN"_s, {u"ru-RU"_s}, u"zh_CN"_s, u"设置"_s},
        {"stored ja, Russian system", u"ja"_s, {u"ru-RU"_s}, u"ja"_s, u"設定"_s},
        {"stored ru", u"ru"_s, {u"en-US"_s}, u"ru"_s, u"Настройки"_s},
        {"stored de", u"de"_s, {u"ja-JP"_s}, u"en"_s, u"Settings"_s},
        {"four parts follow the system", u"a_b_c_d"_s, {u"ja-JP"_s}, u"ja"_s, u"設定"_s},
        {"script locale", std::nullopt, {u"zh-Hans-CN"_s}, u"zh_CN"_s, u"设置"_s},
        // The first preference whose language has a table wins.
        {"en-US before zh-Hans-CN", std::nullopt, {u"en-US"_s, u"zh-Hans-CN"_s}, u"en"_s, u"Settings"_s},
        {"en-CN before zh-Hans-CN", std::nullopt, {u"en-CN"_s, u"zh-Hans-CN"_s}, u"en"_s, u"Settings"_s},
        {"ru-RU before zh-Hans-CN", std::nullopt, {u"ru-RU"_s, u"zh-Hans-CN"_s}, u"ru"_s, u"Настройки"_s},
        {"de-DE before ja-JP", std::nullopt, {u"de-DE"_s, u"ja-JP"_s}, u"ja"_s, u"設定"_s},
        {"no language has a table", std::nullopt, {u"de-DE"_s, u"fr-CN"_s}, u"zh_CN"_s, u"设置"_s},
    };
    for (const ResolutionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test and not per case, so without this the table loaded by
        // the previous case would still be current.
        AppLocalizations::resetForTesting();
        QList<Locale> preferred;
        for (const QString &t : c.system)
            preferred << tag(t);
        // startupLocale takes the raw setting text, whereas resolveLocale below takes the parsed
        // one. Comparing the two Locale values also covers script and region parts that a matching
        // name could hide.
        const Locale start = startupLocale(c.setting, preferred);
        EXPECT_EQ(start.toString(), c.locale);
        EXPECT_EQ(start, resolveLocale(localeForString(c.setting), preferred));
        EXPECT_TRUE(initializeMessages(localeNameFor(start))) << "a table, so run-time keys are translated too";
        const AppLocalizations l10n = AppLocalizations::load(start);
        EXPECT_EQ(l10n.settings(), c.settings);
    }
}

// Typed getters carry built-in English and work before any load, also with arguments. Run-time
// keys have no such default, so lookupKey hands back the key, and the two accessors for the
// current instance throw.
TEST_F(Lookup, NothingLoadedGivesEnglishDefaultsAndNoCurrent)
{
    EXPECT_EQ(currentLocaleName(), u"en_US"_s);
    EXPECT_EQ(AppLocalizations{}.settings(), u"Settings"_s);
    EXPECT_EQ(AppLocalizations{}.emptyTip(u"Port"_s), u"Port cannot be empty"_s);
    EXPECT_EQ(lookupKey(u"action_tun"_s), u"action_tun"_s);
    EXPECT_THROW((void)AppLocalizations::current(), LocalizationStateError);
    EXPECT_THROW((void)currentAppLocalizations(), LocalizationStateError);

    // The account client's guard: a failed read falls back to its fixed English text.
    const auto guarded = [] {
        // Both return statements must have the type QString, because the lambda's return type is
        // deduced from them. With nothing loaded the read throws, so the catch branch supplies the
        // text.
        try {
            return currentAppLocalizations().loginExpired();
        } catch (const LocalizationStateError &) {
            return u"Login expired"_s;
        }
    };
    EXPECT_EQ(guarded(), u"Login expired"_s);
}

TEST_F(Lookup, AStoredInstanceFollowsEveryChangeOfLocale)
{
    AppLocalizations::load(*localeForString(u"en"_s));
    // Taken once and never refreshed. It must give the text of whichever locale was loaded last,
    // and the final step back to en shows that a locale loaded earlier can become current again.
    const AppLocalizations early = currentAppLocalizations();
    EXPECT_EQ(early.settings(), u"Settings"_s);
    AppLocalizations::load(*localeForString(u"zh_CN"_s));
    EXPECT_EQ(early.settings(), u"设置"_s);
    AppLocalizations::load(*localeForString(u"ru"_s));
    EXPECT_EQ(early.settings(), u"Настройки"_s);
    AppLocalizations::load(*localeForString(u"en"_s));
    EXPECT_EQ(early.settings(), u"Settings"_s);
}

TEST_F(Lookup, RunTimeKeys)
{
    AppLocalizations::load(*localeForString(u"en"_s));
    // The short name gets the prefix "action_" for the lookup: "tun" reads action_tun and "start"
    // reads action_start.
    EXPECT_EQ(actionMessage(u"tun"_s), u"TUN"_s);
    EXPECT_EQ(actionMessage(u"start"_s), u"Start/Stop"_s);
    // An unknown key comes back unchanged, without an exception.
    EXPECT_EQ(lookupKey(u"noSuchKey"_s), u"noSuchKey"_s);
    EXPECT_EQ(lookupKey(u"restoreStrategy_override"_s), u"Override"_s);
    AppLocalizations::load(*localeForString(u"zh_CN"_s));
    EXPECT_EQ(actionMessage(u"tun"_s), u"虚拟网卡"_s);
    EXPECT_EQ(lookupKey(u"tonalSpotScheme"_s), u"调性点缀"_s);
    // The language row's subtitle when the setting is null: an already translated text, no key.
    EXPECT_EQ(lookupKey(AppLocalizations{}.defaultText()), AppLocalizations{}.defaultText());
}

// The loaded locale belongs to the thread that loaded it. Another thread gets an instance without
// an exception, but its getters give English and a run-time key comes back as itself.
TEST_F(Lookup, AWorkerThreadReadsEnglish)
{
    AppLocalizations::load(*localeForString(u"zh_CN"_s));
    // Stops here if zh_CN is not current on this thread, since English in the worker would then
    // prove nothing.
    ASSERT_EQ(currentAppLocalizations().settings(), u"设置"_s);
    QString settings, backup, rule;
    bool threw = false;
    // The lambda writes to the locals above by reference. It catches everything because an
    // exception that leaves a thread's run function ends the program.
    QThread *worker = QThread::create([&] {
        try {
            const AppLocalizations l10n = currentAppLocalizations();
            settings = l10n.settings();
            backup = l10n.invalidBackupFile();
            rule = lookupKey(u"rule"_s);
        } catch (...) {
            threw = true;
        }
    });
    worker->start();
    // The results may be read only once wait() has returned true, as that orders the worker's
    // writes before the reads below. Deleting a QThread that is still running would end the
    // program.
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_FALSE(threw);
    EXPECT_EQ(settings, u"Settings"_s);
    EXPECT_EQ(backup, u"Invalid backup file"_s);
    EXPECT_EQ(rule, u"rule"_s);
    // The worker's reads must not have changed this thread's locale.
    EXPECT_EQ(currentAppLocalizations().settings(), u"设置"_s);
}

// Without a scope on the widget or its ancestors, maybeOf is empty and of throws. The scope is
// installed on the root before a locale is loaded, and the child still finds it and reads ja. A
// QWidget can exist only while there is a QApplication.
TEST_F(Lookup, ScopeOfAWidgetTree)
{
    QWidget root;
    auto *child = new QWidget(&root);
    EXPECT_FALSE(AppLocalizations::maybeOf(child).has_value());
    EXPECT_THROW((void)AppLocalizations::of(child), LocalizationStateError);
    AppLocalizations::installScope(&root);
    AppLocalizations::load(*localeForString(u"ja"_s));
    EXPECT_EQ(AppLocalizations::of(child).settings(), u"設定"_s);
}

// Region and script do not count: zh_TW is supported although the Chinese table is zh_CN.
// Comparing a delegate with itself asks for no reload.
TEST_F(Lookup, DelegateSupportsByLanguageOnly)
{
    const AppLocalizationDelegate &delegate = AppLocalizations::delegate();
    for (const QString &yes : {u"en_GB"_s, u"zh_TW"_s, u"ru_UA"_s, u"ja"_s, u"zh_Hans_CN"_s})
        EXPECT_TRUE(delegate.isSupported(*localeForString(yes))) << yes.toStdString();
    for (const QString &no : {u"de"_s, u"fr_FR"_s, u"iw_IL"_s})
        EXPECT_FALSE(delegate.isSupported(*localeForString(no))) << no.toStdString();
    EXPECT_FALSE(delegate.shouldReload(delegate));
}

TEST_F(Lookup, LocaleNames)
{
    // The hyphen becomes an underscore and a two-letter region goes to upper case, while the
    // longer name below keeps its script as it is.
    EXPECT_EQ(canonicalizedLocale(u"zh-cn"_s), u"zh_CN"_s);
    EXPECT_EQ(canonicalizedLocale(u"en-us"_s), u"en_US"_s);
    EXPECT_EQ(canonicalizedLocale(u"ja"_s), u"ja"_s);
    EXPECT_EQ(canonicalizedLocale(u"zh_Hans_CN"_s), u"zh_Hans_CN"_s);

    EXPECT_EQ(localeForString(std::nullopt), std::nullopt);
    // Locale is filled as language, script, region. A missing script is an empty string, but a
    // missing region is nullopt.
    EXPECT_EQ(localeForString(u"ja"_s), (Locale{u"ja"_s, {}, std::nullopt}));
    EXPECT_EQ(localeForString(u"zh_CN"_s), (Locale{u"zh"_s, {}, u"CN"_s}));
    EXPECT_EQ(localeForString(u"zh_Hans_CN"_s), (Locale{u"zh"_s, u"Hans"_s, u"CN"_s}));
    EXPECT_EQ(localeForString(u"a_b_c_d"_s), std::nullopt);

    // A region that is present but empty is left out, so the name has no trailing underscore. In
    // the next case the retired region code DD is replaced by DE.
    EXPECT_EQ(localeNameFor(Locale{u"ja"_s, {}, QString()}), u"ja"_s);
    EXPECT_EQ(localeNameFor(Locale{u"de"_s, {}, u"DD"_s}), u"de_DE"_s);
    EXPECT_EQ(localeNameFor(tag(u"zh-Hant-TW"_s)), u"zh_Hant_TW"_s);
}

} // namespace

TEST(Locale, SettingTextSplit)
{
    EXPECT_EQ(localeForString(std::nullopt), std::nullopt);
    EXPECT_EQ(localeForString(QStringLiteral("en")), (Locale{"en", "", std::nullopt}));
    EXPECT_EQ(localeForString(QStringLiteral("zh_CN")), (Locale{"zh", "", QStringLiteral("CN")}));
    EXPECT_EQ(localeForString(QStringLiteral("zh_Hans_CN")), (Locale{"zh", "Hans", QStringLiteral("CN")}));
    EXPECT_EQ(localeForString(QStringLiteral("a_b_c_d")), std::nullopt);
    EXPECT_EQ(localeForString(QStringLiteral("")), (Locale{"", "", std::nullopt}));
}

} // namespace marigold
