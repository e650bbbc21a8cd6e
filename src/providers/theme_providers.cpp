/*
 * Turns a scheme request into a colour scheme by picking a seed colour and generating from it with
 * the stored variant. Each distinct request gets its own derived cell, keyed by its text form.
 * These cells recompute when the stored colour, the variant or the desktop accent changes.
 */
#include "providers/theme_providers.h"

#include "models/settings_props.h"
#include "platform/system_appearance.h"
#include "providers/settings_providers.h"

namespace marigold {

namespace {

// The two theme settings a scheme depends on, so that a change of text size
// or theme mode does not make every scheme again.
struct SchemeSettings {
    std::optional<qint64> primaryColor;
    DynamicSchemeVariant variant = DynamicSchemeVariant::content;
    bool operator==(const SchemeSettings &) const = default;
};

const Provider<SchemeSettings> schemeSettingsProvider =
    derivedProvider<SchemeSettings>("schemeSettingsProvider", [](StateContainer &c) {
        const ThemeProps &theme = c.read(themeSettingProvider);
        return SchemeSettings{theme.primaryColor, theme.schemeVariant};
    });

QString requestText(const ColorSchemeRequest &r)
{
    // Every field must appear here, since this text tells requests apart; a light request for
    // 0xFF112233 that follows the settings gives its brightness, then 0XFF112233, then false.
    return QStringLiteral("%1, %2, %3")
        .arg(enumPrint(r.brightness),
             r.color ? QStringLiteral("0x%1").arg(*r.color, 8, 16, QLatin1Char('0')).toUpper() : QStringLiteral("null"),
             r.ignoreConfig ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

const Provider<quint32> systemAccentColorProvider =
    valueProvider<quint32>("systemAccentColorProvider", SystemAppearance::kFallbackAccentColor);

quint32 colorSchemeSeed(const ColorSchemeRequest &request, std::optional<qint64> primaryColor, quint32 accentColor)
{
    if (request.color)
        return *request.color;
    // Keeps the low 32 bits of the stored 64-bit number, so 0x1FF112233 becomes 0xFF112233.
    if (!request.ignoreConfig && primaryColor)
        return quint32(*primaryColor & 0xFFFFFFFF);
    return accentColor;
}

const Family<ColorScheme, ColorSchemeRequest> genColorSchemeProvider(
    "genColorSchemeProvider",
    [](const ColorSchemeRequest &request, QString name) {
        return derivedProvider<ColorScheme>(std::move(name), [request](StateContainer &c) {
            const SchemeSettings settings = c.read(schemeSettingsProvider);
            // The accent is read even when the request has its own colour, so an accent change
            // recomputes that scheme too, with the same seed.
            const quint32 seed = colorSchemeSeed(request, settings.primaryColor, c.read(systemAccentColorProvider));
            return generateColorScheme(seed, settings.variant, request.brightness == Brightness::dark);
        });
    },
    requestText);

} // namespace marigold
