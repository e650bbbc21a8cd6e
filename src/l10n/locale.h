#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace marigold {

// A locale as the settings and the shell see it. An absent country differs from an
// empty one: only an empty country shortens the locale name to the language alone.
struct Locale {
    QString languageCode;
    QString scriptCode;
    std::optional<QString> countryCode;

    bool operator==(const Locale &) const = default;

    // BCP 47 tag as the system reports its preferred languages ("ja-JP", "zh-Hant-TW").
    [[nodiscard]] static Locale fromLanguageTag(const QString &tag);
    // "zh_Hans_CN" style, for messages and logs.
    [[nodiscard]] QString toString() const;
};

// The setting text split at "_": language, language_country or language_script_country;
// any other shape gives no locale.
[[nodiscard]] std::optional<Locale> localeForString(const std::optional<QString> &text);

// The first of the user's preferred locales.
[[nodiscard]] Locale systemLocale();
// All of them, most preferred first, for the shell's resolution.
[[nodiscard]] QList<Locale> systemPreferredLocales();

// en, ja, ru, zh_CN: the delegate, the shell and the language row share this order.
[[nodiscard]] const QList<Locale> &supportedLocales();

// Language code with retired codes replaced (iw -> he).
[[nodiscard]] QString currentLanguageCode(const QString &languageCode);

// The name the lookup uses: the language alone when the country is present but empty,
// else language, script and country joined by "_", in canonical form.
[[nodiscard]] QString localeNameFor(const Locale &locale);

// "-" read as "_", a region of up to three letters upper-cased; short names unchanged.
[[nodiscard]] QString canonicalizedLocale(const QString &name);

// The part of a locale name before its first separator.
[[nodiscard]] QString shortLocale(const QString &name);

// Whether some supported locale has this locale's language.
[[nodiscard]] bool isSupportedLanguage(const Locale &locale);

// The locale the user asks for: the fixed one, else the first preferred locale
// whose language is supported; none when no preferred language is. The start-up
// and the shell both choose through this, so they pick the same language.
[[nodiscard]] std::optional<Locale> preferredLocale(const std::optional<Locale> &fixed, const QList<Locale> &preferred);

// Picks the supported locale for the preferred locale above: exact match, then
// same language with same script or country, then same language. Without one,
// the first supported locale that shares a wanted country, else the first
// supported locale.
[[nodiscard]] Locale resolveLocale(const std::optional<Locale> &fixed, const QList<Locale> &preferred);

} // namespace marigold
