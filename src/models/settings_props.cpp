/*
 * Supplies the default lists and the JSON entry points of the settings records, which differ in
 * how much bad input they absorb. Network, VPN and proxy style reading share one helper that turns
 * absent or null JSON into defaults but lets errors through. The theme has a path that also
 * catches standard exceptions and replaces one old default theme.
 */
#include "models/settings_props.h"

namespace marigold {

namespace {

template<typename T>
T readOrDefaults(const Json *json)
{
    if (!json || json->is_null())
        return T{};
    return fromJson<T>(*json);
}

} // namespace

QStringList defaultBypassDomain()
{
    return {
        QStringLiteral("*.apple.com"),
        QStringLiteral("*.icloud.com"),
        QStringLiteral("*.mzstatic.com"),
        QStringLiteral("*.cdn-apple.com"),
        QStringLiteral("ocsp.digicert.com"),
        QStringLiteral("localhost"),
        QStringLiteral("*.local"),
        QStringLiteral("127.*"),
        QStringLiteral("10.*"),
        QStringLiteral("172.16.*"),
        QStringLiteral("172.17.*"),
        QStringLiteral("172.18.*"),
        QStringLiteral("172.19.*"),
        QStringLiteral("172.2*"),
        QStringLiteral("172.30.*"),
        QStringLiteral("172.31.*"),
        QStringLiteral("192.168.*"),
    };
}

QList<qint64> defaultPrimaryColors()
{
    return {0xFF795548, 0xFF03A9F4, 0xFFFFFF00, 0xFFBBC9CC, 0xFFABD397, 0xFFD8C0C3, 0xFF665390};
}

NetworkProps NetworkProps::fromJson(const Json *json)
{
    return readOrDefaults<NetworkProps>(json);
}

VpnProps VpnProps::fromJson(const Json *json)
{
    return readOrDefaults<VpnProps>(json);
}

ProxiesStyleProps ProxiesStyleProps::fromJson(const Json *json)
{
    return readOrDefaults<ProxiesStyleProps>(json);
}

std::optional<qint64> ThemeProps::readPrimaryColor(const Json *json)
{
    // Gives none here, not kDefaultPrimaryColor, which the member's initialiser would supply.
    if (!json)
        return std::nullopt;
    return Codec<std::optional<qint64>>::read(*json);
}

ThemeProps ThemeProps::safeFromJson(const Json *json)
{
    if (!json || json->is_null())
        return {};
    try {
        return _normalizeThemeProps(fromJson(*json));
    } catch (const std::exception &) {
        return {};
    }
}

ThemeProps ThemeProps::_normalizeThemeProps(const ThemeProps &theme)
{
    // All four must match: a theme with primaryColor unset, or with the same colours in light
    // mode, is kept. The palette compared is the current one, so editing defaultPrimaryColors()
    // changes which stored themes match.
    const bool isOldDefault = theme.primaryColor == 0xFFD8C0C3 && theme.themeMode == ThemeMode::dark
                              && theme.schemeVariant == DynamicSchemeVariant::content
                              && theme.primaryColors == defaultPrimaryColors();
    return isOldDefault ? ThemeProps{} : theme;
}

} // namespace marigold
