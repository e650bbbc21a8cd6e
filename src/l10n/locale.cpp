/*
 * Turns language tags and stored strings into Locale values, picks the supported locale that fits
 * a request best, and builds the underscore-separated names used for message tables. Parsed or
 * system locales go to resolveLocale, which takes its request from preferredLocale and compares it
 * with supportedLocales in passes that grow looser; localeNameFor then names the result. Apart
 * from function-local constant tables nothing is kept between calls, so no order of calls is
 * needed.
 */
#include "l10n/locale.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace marigold {

namespace {

// Maps a withdrawn region code to its successor, "BU" to "MM"; any other code comes back
// unchanged. The lookup is case-sensitive, so "bu" is not replaced.
QString currentCountryCode(const QString &code)
{
    static const QHash<QString, QString> kReplaced{
        {u"BU"_s, u"MM"_s}, {u"DD"_s, u"DE"_s}, {u"FX"_s, u"FR"_s},
        {u"TP"_s, u"TL"_s}, {u"YD"_s, u"YE"_s}, {u"ZR"_s, u"CD"_s},
    };
    return kReplaced.value(code, code);
}

bool isScriptSubtag(const QString &part)
{
    // The letter test keeps out four-character variants that begin with a digit, such as "1996" in
    // "de-1996".
    return part.size() == 4 && part.at(0).isLetter();
}

bool isRegionSubtag(const QString &part)
{
    if (part.size() == 2)
        return part.at(0).isLetter() && part.at(1).isLetter();
    return part.size() == 3 && part.at(0).isDigit() && part.at(1).isDigit() && part.at(2).isDigit();
}

} // namespace

// Accepts both separators and normalises case: "ZH-hans-cn" gives zh, Hans, CN. A tag with no
// parts gives en_US.
Locale Locale::fromLanguageTag(const QString &tag)
{
    const QStringList parts = QString(tag).replace(u'_', u'-').split(u'-', Qt::SkipEmptyParts);
    Locale locale;
    if (parts.isEmpty())
        return Locale{u"en"_s, {}, u"US"_s};
    locale.languageCode = parts.at(0).toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // A script counts only directly after the language; a region may follow it or stand in its
        // place, and the first region found is kept.
        if (i == 1 && isScriptSubtag(part))
            locale.scriptCode = part.left(1).toUpper() + part.mid(1).toLower();
        else if (!locale.countryCode && isRegionSubtag(part))
            locale.countryCode = part.toUpper();
        else
            break; // variants and extensions play no part in choosing a table
    }
    return locale;
}

QString Locale::toString() const
{
    QStringList parts{languageCode};
    if (!scriptCode.isEmpty())
        parts << scriptCode;
    if (countryCode && !countryCode->isEmpty())
        parts << *countryCode;
    return parts.join(u'_');
}

// Splits on underscores without changing case or checking the codes. With two parts the second is
// taken as the country, and empty parts are kept, so "zh_" yields a country that is set but empty.
// Four or more parts give no locale.
std::optional<Locale> localeForString(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(u'_');
    switch (parts.size()) {
    case 1:
        return Locale{parts.at(0), {}, std::nullopt};
    case 2:
        return Locale{parts.at(0), {}, parts.at(1)};
    case 3:
        return Locale{parts.at(0), parts.at(1), parts.at(2)};
    default:
        return std::nullopt;
    }
}

Locale systemLocale()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return Locale::fromLanguageTag(languages.isEmpty() ? QLocale::system().name() : languages.first());
}

// The result holds at least one locale, since systemLocale falls back to the system locale's name.
QList<Locale> systemPreferredLocales()
{
    QList<Locale> locales;
    for (const QString &tag : QLocale::system().uiLanguages())
        locales << Locale::fromLanguageTag(tag);
    if (locales.isEmpty())
        locales << systemLocale();
    return locales;
}

// Order matters: the first entry is resolveLocale's last resort, and earlier entries win when
// several match equally. Language codes here must be the current ones, because resolveLocale
// compares them directly with a converted code.
const QList<Locale> &supportedLocales()
{
    static const QList<Locale> kSupported{
        Locale{u"en"_s, {}, std::nullopt},
        Locale{u"ja"_s, {}, std::nullopt},
        Locale{u"ru"_s, {}, std::nullopt},
        Locale{u"zh"_s, {}, u"CN"_s},
    };
    return kSupported;
}

QString currentLanguageCode(const QString &languageCode)
{
    static const QHash<QString, QString> kReplaced{
        {u"in"_s, u"id"_s}, {u"iw"_s, u"he"_s}, {u"ji"_s, u"yi"_s},
        {u"jw"_s, u"jv"_s}, {u"mo"_s, u"ro"_s}, {u"aam"_s, u"aas"_s},
    };
    return kReplaced.value(languageCode, languageCode);
}

QString localeNameFor(const Locale &locale)
{
    const std::optional<QString> country =
        locale.countryCode ? std::optional<QString>(currentCountryCode(*locale.countryCode)) : std::nullopt;
    // A country that is set but empty drops the script too, leaving the language alone; an unset
    // country keeps the script.
    if (country && country->isEmpty())
        return canonicalizedLocale(locale.languageCode);
    QStringList parts{locale.languageCode};
    if (!locale.scriptCode.isEmpty())
        parts << locale.scriptCode;
    if (country)
        parts << *country;
    return canonicalizedLocale(parts.join(u'_'));
}

QString canonicalizedLocale(const QString &name)
{
    // Five characters is the shortest full pair, as in "zh-cn", which becomes "zh_CN". Only the
    // first separator is replaced, and a remainder longer than three characters, such as
    // "Hant_TW", keeps its case.
    if (name.size() < 5)
        return name;
    const qsizetype separator = name.indexOf(QRegularExpression(u"[-_]"_s));
    if (separator < 0)
        return name;
    QString region = name.mid(separator + 1);
    if (region.size() <= 3)
        region = region.toUpper();
    return name.left(separator) + u'_' + region;
}

QString shortLocale(const QString &name)
{
    const qsizetype separator = name.indexOf(QRegularExpression(u"[-_]"_s));
    return separator < 0 ? name : name.left(separator);
}

bool isSupportedLanguage(const Locale &locale)
{
    // Both sides are converted, so an old code and its successor compare equal.
    const QString language = currentLanguageCode(locale.languageCode);
    const QList<Locale> &supported = supportedLocales();
    return std::any_of(supported.cbegin(), supported.cend(),
                       [&](const Locale &s) { return currentLanguageCode(s.languageCode) == language; });
}

std::optional<Locale> preferredLocale(const std::optional<Locale> &fixed, const QList<Locale> &preferred)
{
    // A fixed locale wins even if its language is unsupported; resolveLocale deals with that case.
    if (fixed)
        return fixed;
    for (const Locale &want : preferred) {
        if (isSupportedLanguage(want))
            return want;
    }
    return std::nullopt;
}

Locale resolveLocale(const std::optional<Locale> &fixed, const QList<Locale> &preferred)
{
    const QList<Locale> &supported = supportedLocales();
    const auto country = [](const Locale &l) { return l.countryCode.value_or(QString()); };
    if (const std::optional<Locale> want = preferredLocale(fixed, preferred)) {
        const QString language = currentLanguageCode(want->languageCode);
        // Exact match first; an unset country equals an empty one here.
        for (const Locale &s : supported) {
            if (s.languageCode == language && s.scriptCode == want->scriptCode && country(s) == country(*want))
                return s;
        }
        // Next, a shared script or country is enough, but empty ones don't count: zh_Hans_CN finds
        // zh_CN through its country.
        for (const Locale &s : supported) {
            if (s.languageCode == language
                && ((!want->scriptCode.isEmpty() && s.scriptCode == want->scriptCode)
                    || (!country(*want).isEmpty() && country(s) == country(*want))))
                return s;
        }
        // Then the language alone: zh_TW also ends at zh_CN.
        for (const Locale &s : supported) {
            if (s.languageCode == language)
                return s;
        }
    }
    // No wanted language is supported: the first one whose country is.
    const QList<Locale> wanted = fixed ? QList<Locale>{*fixed} : preferred;
    // With a fixed locale the preferred list is not consulted here. A wanted de_CN gives zh_CN by
    // its country, while de_DE matches nothing and falls to the first supported locale, en.
    for (const Locale &want : wanted) {
        if (country(want).isEmpty())
            continue;
        for (const Locale &s : supported) {
            if (country(s) == country(want))
                return s;
        }
    }
    return supported.first();
}

} // namespace marigold
