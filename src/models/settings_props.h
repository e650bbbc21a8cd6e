/*
 * Holds the settings records for network, VPN, theme and proxy display as plain structs whose
 * member initialisers are the defaults. Each record lists its JSON keys in fields() and hands
 * conversion to the free fromJson and toJson. Readers taking a pointer accept absent or null JSON,
 * those taking a reference need a value, and ThemeProps::safeFromJson absorbs reading errors too.
 * AccessControlProps is stored inside VpnProps and TextScale inside ThemeProps.
 */
#pragma once

#include "models/codec.h"
#include "models/enums.h"

#include <QStringList>

namespace marigold {

enum class ThemeMode { system, light, dark };
// The macro receives only the values listed, so a new enumerator needs its own MG_V entry.
MARIGOLD_ENUM(ThemeMode, MG_V(ThemeMode, system), MG_V(ThemeMode, light), MG_V(ThemeMode, dark))

// How the colour scheme is generated from the seed colour.
enum class DynamicSchemeVariant { tonalSpot, fidelity, monochrome, neutral, vibrant, expressive, content, rainbow, fruitSalad };
MARIGOLD_ENUM(DynamicSchemeVariant, MG_V(DynamicSchemeVariant, tonalSpot), MG_V(DynamicSchemeVariant, fidelity),
              MG_V(DynamicSchemeVariant, monochrome), MG_V(DynamicSchemeVariant, neutral),
              MG_V(DynamicSchemeVariant, vibrant), MG_V(DynamicSchemeVariant, expressive),
              MG_V(DynamicSchemeVariant, content), MG_V(DynamicSchemeVariant, rainbow),
              MG_V(DynamicSchemeVariant, fruitSalad))

// Hosts that never go through the system proxy; the first five are services
// whose traffic is better sent direct, the rest local and private ranges.
[[nodiscard]] QStringList defaultBypassDomain();

// System proxy, bypass list and system DNS.
struct NetworkProps {
    static constexpr std::string_view typeName = "NetworkProps";

    bool systemProxy = true;
    // Evaluated for each default-constructed object, so changing one object's list leaves the
    // others alone.
    QStringList bypassDomain = defaultBypassDomain();
    RouteMode routeMode = RouteMode::config;
    bool autoSetSystemDns = true;
    bool appendSystemDns = false;

    // Ties JSON keys to members by hand: a member added above also needs an entry here, whereas
    // the defaulted comparison below picks it up by itself.
    static constexpr auto fields()
    {
        using N = NetworkProps;
        return std::tuple{field("systemProxy", &N::systemProxy), field("bypassDomain", &N::bypassDomain),
                          field("routeMode", &N::routeMode), field("autoSetSystemDns", &N::autoSetSystemDns),
                          field("appendSystemDns", &N::appendSystemDns)};
    }
    bool operator==(const NetworkProps &) const = default;

    // Absent or null gives the defaults; reading errors reach the caller.
    [[nodiscard]] static NetworkProps fromJson(const Json *json);
    // The qualification is needed: inside the struct this member hides the free toJson, so an
    // unqualified call with an argument would not compile.
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
};

// Per-application access control of the VPN.
struct AccessControlProps {
    static constexpr std::string_view typeName = "AccessControlProps";

    bool enable = false;
    AccessControlMode mode = AccessControlMode::rejectSelected;
    // Both lists are held side by side whatever the mode, so changing the mode alone discards
    // neither.
    QStringList acceptList;
    QStringList rejectList;
    AccessSortType sort = AccessSortType::none;
    bool isFilterSystemApp = true;
    bool isFilterNonInternetApp = true;

    static constexpr auto fields()
    {
        using A = AccessControlProps;
        return std::tuple{field("enable", &A::enable),
                          field("mode", &A::mode),
                          field("acceptList", &A::acceptList),
                          field("rejectList", &A::rejectList),
                          field("sort", &A::sort),
                          field("isFilterSystemApp", &A::isFilterSystemApp),
                          field("isFilterNonInternetApp", &A::isFilterNonInternetApp)};
    }
    bool operator==(const AccessControlProps &) const = default;

    // Takes a reference, so the caller must already have a value; the absent case has to be
    // handled before the call.
    [[nodiscard]] static AccessControlProps fromJson(const Json &json) { return marigold::fromJson<AccessControlProps>(json); }
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
};

// VPN switches together with the per-application rules, nested so that both are stored and
// compared as one record.
struct VpnProps {
    static constexpr std::string_view typeName = "VpnProps";

    bool enable = true;
    bool systemProxy = true;
    bool ipv6 = false;
    bool allowBypass = true;
    bool dnsHijacking = false;
    AccessControlProps accessControlProps;

    static constexpr auto fields()
    {
        using V = VpnProps;
        return std::tuple{field("enable", &V::enable),           field("systemProxy", &V::systemProxy),
                          field("ipv6", &V::ipv6),               field("allowBypass", &V::allowBypass),
                          field("dnsHijacking", &V::dnsHijacking), field("accessControlProps", &V::accessControlProps)};
    }
    bool operator==(const VpnProps &) const = default;

    // A null pointer or a JSON null gives a default VpnProps; reading errors reach the caller.
    [[nodiscard]] static VpnProps fromJson(const Json *json);
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
};

// A scale factor with a separate switch, so turning it off need not overwrite the chosen scale.
struct TextScale {
    static constexpr std::string_view typeName = "TextScale";

    bool enable = false;
    double scale = 1.0;

    static constexpr auto fields() { return std::tuple{field("enable", &TextScale::enable), field("scale", &TextScale::scale)}; }
    bool operator==(const TextScale &) const = default;

    [[nodiscard]] static TextScale fromJson(const Json &json) { return marigold::fromJson<TextScale>(json); }
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
};

// Colours are 32-bit ARGB values, held in 64 bits so they stay unsigned in JSON.
[[nodiscard]] QList<qint64> defaultPrimaryColors();
// As a signed 32-bit number this would be -16537100; 64 bits keep it at 4278430196. It is also the
// second entry of defaultPrimaryColors().
inline constexpr qint64 kDefaultPrimaryColor = 0xFF03A9F4;

// Theme settings whose initialisers double as the fallback: safeFromJson returns them for absent,
// null or unreadable JSON and in place of the old default, so changing one changes all these
// results.
struct ThemeProps {
    static constexpr std::string_view typeName = "ThemeProps";

    // None follows the system's accent colour.
    std::optional<qint64> primaryColor = kDefaultPrimaryColor;
    QList<qint64> primaryColors = defaultPrimaryColors();
    ThemeMode themeMode = ThemeMode::light;
    DynamicSchemeVariant schemeVariant = DynamicSchemeVariant::content;
    bool pureBlack = false;
    TextScale textScale;

    static constexpr auto fields()
    {
        using T = ThemeProps;
        // Routes this key through readPrimaryColor, which accepts a null pointer for a missing key
        // and returns none, so the initialiser's colour does not stand in. That function is
        // private and declared further down, which works because member function bodies see the
        // whole class.
        return std::tuple{field("primaryColor", &T::primaryColor).readWith(&readPrimaryColor),
                          field("primaryColors", &T::primaryColors),
                          field("themeMode", &T::themeMode),
                          field("schemeVariant", &T::schemeVariant),
                          field("pureBlack", &T::pureBlack),
                          field("textScale", &T::textScale)};
    }
    bool operator==(const ThemeProps &) const = default;

    // Reading errors reach the caller.
    [[nodiscard]] static ThemeProps fromJson(const Json &json) { return marigold::fromJson<ThemeProps>(json); }
    // Never fails: absent or damaged gives the default theme.
    [[nodiscard]] static ThemeProps safeFromJson(const Json *json);
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }

private:
    // A stored theme without the key means "system colour", not the default seed.
    static std::optional<qint64> readPrimaryColor(const Json *json);
    // Replaces the one theme that older versions stored by default with today's default.
    static ThemeProps _normalizeThemeProps(const ThemeProps &theme);
};

// Display choices for proxies; sortType uses the same enum that ComputeGroupsState carries as its
// sort order.
struct ProxiesStyleProps {
    static constexpr std::string_view typeName = "ProxiesStyleProps";

    ProxiesType type = ProxiesType::tab;
    ProxiesSortType sortType = ProxiesSortType::none;
    ProxiesLayout layout = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::standard;
    ProxyCardType cardType = ProxyCardType::expand;

    static constexpr auto fields()
    {
        using P = ProxiesStyleProps;
        return std::tuple{field("type", &P::type), field("sortType", &P::sortType), field("layout", &P::layout),
                          field("iconStyle", &P::iconStyle), field("cardType", &P::cardType)};
    }
    bool operator==(const ProxiesStyleProps &) const = default;

    [[nodiscard]] static ProxiesStyleProps fromJson(const Json *json);
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
};

} // namespace marigold
