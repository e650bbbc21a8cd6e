#pragma once

// The stored application configuration: one JSON document of settings parts.

#include "models/codec.h"
#include "models/enums.h"
#include "models/mari_account.h"
#include "models/ordered_set.h"
#include "models/patch_vozid_config.h"
#include "models/settings_props.h"

#include <QSizeF>
#include <QStringList>

namespace marigold {

// Answers every request with an empty 204 over TLS; used for delay tests.
inline constexpr const char *kDefaultTestUrl = "https://www.gstatic.com/generate_204";

[[nodiscard]] QList<DashboardWidget> defaultDashboardWidgets();
// Absent gives the default cards; any element that names no card gives them too.
[[nodiscard]] QList<DashboardWidget> dashboardWidgetsSafeFormJson(const Json *json);
// The cards the dashboard shows: none outside developer mode, else those of this platform.
[[nodiscard]] QList<DashboardWidget> visibleDashboardWidgets(const QList<DashboardWidget> &widgets, bool developerMode);

namespace detail {
QList<DashboardWidget> readDashboardWidgets(const Json *json);
HotAction readHotAction(const Json *json);
} // namespace detail

struct AppSettingProps {
    static constexpr std::string_view typeName = "AppSettingProps";

    std::optional<QString> locale; // e.g. zh_CN; none follows the system
    QList<DashboardWidget> dashboardWidgets = defaultDashboardWidgets();
    bool onlyStatisticsProxy = false;
    bool autoLaunch = false;
    bool silentLaunch = false;
    bool autoRun = false;
    bool openLogs = false;
    bool closeConnections = true;
    QString testUrl = QString::fromLatin1(kDefaultTestUrl);
    bool isAnimateToPage = true;
    bool autoCheckUpdate = true;
    bool showLabel = false;
    bool disclaimerAccepted = false;
    bool crashlyticsTip = false;
    bool crashlytics = false;
    bool minimizeOnExit = true;
    bool hidden = false;
    bool developerMode = false;
    RestoreStrategy restoreStrategy = RestoreStrategy::compatible;
    bool showTrayTitle = true;

    static constexpr auto fields()
    {
        using A = AppSettingProps;
        return std::tuple{field("locale", &A::locale),
                          field("dashboardWidgets", &A::dashboardWidgets).readWith(&detail::readDashboardWidgets),
                          field("onlyStatisticsProxy", &A::onlyStatisticsProxy),
                          field("autoLaunch", &A::autoLaunch),
                          field("silentLaunch", &A::silentLaunch),
                          field("autoRun", &A::autoRun),
                          field("openLogs", &A::openLogs),
                          field("closeConnections", &A::closeConnections),
                          field("testUrl", &A::testUrl),
                          field("isAnimateToPage", &A::isAnimateToPage),
                          field("autoCheckUpdate", &A::autoCheckUpdate),
                          field("showLabel", &A::showLabel),
                          field("disclaimerAccepted", &A::disclaimerAccepted),
                          field("crashlyticsTip", &A::crashlyticsTip),
                          field("crashlytics", &A::crashlytics),
                          field("minimizeOnExit", &A::minimizeOnExit),
                          field("hidden", &A::hidden),
                          field("developerMode", &A::developerMode),
                          field("restoreStrategy", &A::restoreStrategy),
                          field("showTrayTitle", &A::showTrayTitle)};
    }
    bool operator==(const AppSettingProps &) const = default;

    [[nodiscard]] static AppSettingProps fromJson(const Json &json) { return marigold::fromJson<AppSettingProps>(json); }
    // Absent, or any reading error, gives the whole part at its defaults.
    [[nodiscard]] static AppSettingProps safeFromJson(const Json *json);
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
};

struct WindowProps {
    static constexpr std::string_view typeName = "WindowProps";

    double width = 0.0;
    double height = 0.0;
    std::optional<double> top;
    std::optional<double> left;

    static constexpr auto fields()
    {
        using W = WindowProps;
        return std::tuple{field("width", &W::width), field("height", &W::height), field("top", &W::top),
                          field("left", &W::left)};
    }
    bool operator==(const WindowProps &) const = default;

    [[nodiscard]] static WindowProps fromJson(const Json *json);
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
    // The size to open the window with: the stored one, or 680 by 580 when it is empty.
    [[nodiscard]] QSizeF size() const;

private:
    [[nodiscard]] QSizeF _size() const { return {width, height}; }
};

// The WebDAV account of the backups. The password lives in memory only; the
// preferences store and backups keep an empty text in its place.
struct DAVProps {
    static constexpr std::string_view typeName = "DAVProps";

    QString uri;
    QString user;
    QString password;
    QString fileName = QStringLiteral("backup.zip");

    static constexpr auto fields()
    {
        using D = DAVProps;
        return std::tuple{field("uri", &D::uri).required(), field("user", &D::user).required(),
                          field("password", &D::password).required().secret(), field("fileName", &D::fileName)};
    }
    bool operator==(const DAVProps &) const = default;

    [[nodiscard]] static DAVProps fromJson(const Json &json) { return marigold::fromJson<DAVProps>(json); }
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
};

// One global hot key; registered only with a key and at least one modifier.
struct HotKeyAction {
    static constexpr std::string_view typeName = "HotKeyAction";

    HotAction action = HotAction::start;
    std::optional<qint64> key; // USB HID usage: page in the upper 16 bits, usage in the lower
    OrderedSet<KeyboardModifier> modifiers;

    static constexpr auto fields()
    {
        using H = HotKeyAction;
        return std::tuple{field("action", &H::action).readWith(&detail::readHotAction), field("key", &H::key),
                          field("modifiers", &H::modifiers)};
    }
    bool operator==(const HotKeyAction &) const = default;

    [[nodiscard]] static HotKeyAction fromJson(const Json &json) { return marigold::fromJson<HotKeyAction>(json); }
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
};

namespace detail {
AppSettingProps readAppSettingPart(const Json *json);
ThemeProps readThemePart(const Json *json);
MariAccountProps readAccountPart(const Json *json);
} // namespace detail

struct Config {
    static constexpr std::string_view typeName = "Config";

    std::optional<qint64> currentProfileId;
    bool overrideDns = false;
    QList<HotKeyAction> hotKeyActions;
    AppSettingProps appSettingProps;
    std::optional<DAVProps> davProps;
    NetworkProps networkProps;
    VpnProps vpnProps;
    ThemeProps themeProps;
    ProxiesStyleProps proxiesStyleProps;
    WindowProps windowProps;
    PatchVozidConfig patchVozidConfig;
    QStringList excludeSSIDs;
    MariAccountProps mariAccountProps;

    static constexpr auto fields()
    {
        using C = Config;
        return std::tuple{field("currentProfileId", &C::currentProfileId),
                          field("overrideDns", &C::overrideDns),
                          field("hotKeyActions", &C::hotKeyActions),
                          field("appSettingProps", &C::appSettingProps).readWith(&detail::readAppSettingPart),
                          field("davProps", &C::davProps),
                          field("networkProps", &C::networkProps),
                          field("vpnProps", &C::vpnProps),
                          field("themeProps", &C::themeProps).readWith(&detail::readThemePart),
                          field("proxiesStyleProps", &C::proxiesStyleProps),
                          field("windowProps", &C::windowProps),
                          field("patchVozidConfig", &C::patchVozidConfig),
                          field("excludeSSIDs", &C::excludeSSIDs),
                          field("mariAccountProps", &C::mariAccountProps).readWith(&detail::readAccountPart)};
    }
    bool operator==(const Config &) const = default;

    // Damage inside the application settings, the theme or the account block
    // resets that part; any other reading error fails the document.
    [[nodiscard]] static Config fromJson(const Json &json) { return marigold::fromJson<Config>(json); }
    // No document gives the default configuration.
    [[nodiscard]] static Config realFromJson(const Json *json) { return json && !json->is_null() ? fromJson(*json) : Config{}; }
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
};

} // namespace marigold
