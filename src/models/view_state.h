#pragma once

// Small view models computed by state cells for the tray, the proxy switch,
// navigation, the dashboard, the network check and the message queue.

#include "models/callback.h"
#include "models/codec.h"
#include "models/core_message.h"
#include "models/core_records.h"
#include "models/enums.h"
#include "models/ip_info.h"

#include <QSizeF>

#include <chrono>

namespace marigold {

// The system's light or dark appearance.
enum class Brightness { light, dark };
MARIGOLD_ENUM(Brightness, MG_V(Brightness, light), MG_V(Brightness, dark))

template<>
struct Codec<QSizeF> {
    static QString print(const QSizeF &v)
    {
        return QStringLiteral("Size(%1, %2)").arg(printDouble(v.width()), printDouble(v.height()));
    }
};

template<>
struct Codec<std::chrono::milliseconds> {
    static QString print(std::chrono::milliseconds v) { return Codec<std::chrono::microseconds>::print(v); }
};

struct TrayState {
    static constexpr std::string_view typeName = "TrayState";

    Mode mode = Mode::rule;
    int port = 0;
    bool autoLaunch = false;
    bool systemProxy = false;
    bool tunEnable = false;
    bool isStart = false;
    std::optional<QString> locale;
    Brightness brightness = Brightness::light;
    QList<Group> groups;
    OrderedMap<QString> selectedMap;
    bool showTrayTitle = false;

    static constexpr auto fields()
    {
        using T = TrayState;
        return std::tuple{field("mode", &T::mode), field("port", &T::port), field("autoLaunch", &T::autoLaunch),
                          field("systemProxy", &T::systemProxy), field("tunEnable", &T::tunEnable),
                          field("isStart", &T::isStart), field("locale", &T::locale),
                          field("brightness", &T::brightness), field("groups", &T::groups),
                          field("selectedMap", &T::selectedMap), field("showTrayTitle", &T::showTrayTitle)};
    }
    bool operator==(const TrayState &) const = default;
};

struct TrayTitleState {
    static constexpr std::string_view typeName = "TrayTitleState";

    Traffic traffic;
    bool showTrayTitle = false;

    static constexpr auto fields()
    {
        return std::tuple{field("traffic", &TrayTitleState::traffic),
                          field("showTrayTitle", &TrayTitleState::showTrayTitle)};
    }
    bool operator==(const TrayTitleState &) const = default;
};

// What the system proxy follows.
struct ProxyState {
    static constexpr std::string_view typeName = "ProxyState";

    bool isStart = false;
    bool systemProxy = false;
    QStringList bassDomain;
    int port = 0;

    static constexpr auto fields()
    {
        return std::tuple{field("isStart", &ProxyState::isStart), field("systemProxy", &ProxyState::systemProxy),
                          field("bassDomain", &ProxyState::bassDomain), field("port", &ProxyState::port)};
    }
    bool operator==(const ProxyState &) const = default;
};

struct GroupsState {
    static constexpr std::string_view typeName = "GroupsState";

    QList<Group> value;

    static constexpr auto fields() { return std::tuple{field("value", &GroupsState::value)}; }
    bool operator==(const GroupsState &) const = default;
};

// One entry of the navigation, as data; the shell maps its label to a page.
struct NavigationItem {
    static constexpr std::string_view typeName = "NavigationItem";

    QString icon; // icon resource
    PageLabel label = PageLabel::dashboard;
    std::optional<QString> description;
    bool keep = true; // keeps the page alive while another one shows
    std::optional<QString> path;
    QList<NavigationItemMode> modes = {NavigationItemMode::mobile, NavigationItemMode::desktop};

    static constexpr auto fields()
    {
        using N = NavigationItem;
        return std::tuple{field("icon", &N::icon), field("label", &N::label), field("description", &N::description),
                          field("keep", &N::keep), field("path", &N::path),
                          field("modes", &N::modes)};
    }
    bool operator==(const NavigationItem &) const = default;
};

// The entries of the home shell: dashboard, account and tools, each in both
// navigation modes; only the tools page stays alive while hidden.
struct Navigation {
    [[nodiscard]] static QList<NavigationItem> getItems();
};

struct NavigationItemsState {
    static constexpr std::string_view typeName = "NavigationItemsState";

    QList<NavigationItem> value;

    static constexpr auto fields() { return std::tuple{field("value", &NavigationItemsState::value)}; }
    bool operator==(const NavigationItemsState &) const = default;
};

struct NavigationState {
    static constexpr std::string_view typeName = "NavigationState";

    PageLabel pageLabel = PageLabel::dashboard;
    QList<NavigationItem> navigationItems;
    ViewMode viewMode = ViewMode::mobile;
    std::optional<QString> locale;
    int currentIndex = 0;

    static constexpr auto fields()
    {
        using N = NavigationState;
        return std::tuple{field("pageLabel", &N::pageLabel), field("navigationItems", &N::navigationItems),
                          field("viewMode", &N::viewMode), field("locale", &N::locale),
                          field("currentIndex", &N::currentIndex)};
    }
    bool operator==(const NavigationState &) const = default;

    // The index is that of the last entry for the page, or 0 when it has none.
    [[nodiscard]] static NavigationState make(PageLabel pageLabel, QList<NavigationItem> items, ViewMode viewMode,
                                              std::optional<QString> locale);
};

struct DashboardState {
    static constexpr std::string_view typeName = "DashboardState";

    QList<DashboardWidget> dashboardWidgets;
    double contentWidth = 0;

    static constexpr auto fields()
    {
        return std::tuple{field("dashboardWidgets", &DashboardState::dashboardWidgets),
                          field("contentWidth", &DashboardState::contentWidth)};
    }
    bool operator==(const DashboardState &) const = default;
};

struct IconButtonData {
    static constexpr std::string_view typeName = "IconButtonData";

    QString icon; // icon resource
    Callback<void()> onPressed;

    static constexpr auto fields()
    {
        return std::tuple{field("icon", &IconButtonData::icon), field("onPressed", &IconButtonData::onPressed)};
    }
    bool operator==(const IconButtonData &) const = default;
};

struct NetworkDetectionState {
    static constexpr std::string_view typeName = "NetworkDetectionState";

    bool isLoading = false;
    std::optional<IpInfo> ipInfo;

    static constexpr auto fields()
    {
        return std::tuple{field("isLoading", &NetworkDetectionState::isLoading),
                          field("ipInfo", &NetworkDetectionState::ipInfo)};
    }
    bool operator==(const NetworkDetectionState &) const = default;
};

// One input of an add dialog. (The name Field belongs to the record kit.)
struct DialogField {
    static constexpr std::string_view typeName = "Field";

    QString label;
    QString value;
    // Error text for the entered text, or nothing when it is fine.
    Callback<std::optional<QString>(const QString &)> validator;

    static constexpr auto fields()
    {
        return std::tuple{field("label", &DialogField::label), field("value", &DialogField::value),
                          field("validator", &DialogField::validator)};
    }
    bool operator==(const DialogField &) const = default;
};

// The button of a transient message: its text and what it does.
struct MessageAction {
    static constexpr std::string_view typeName = "MessageAction";

    QString label;
    Callback<void()> action;

    static constexpr auto fields()
    {
        return std::tuple{field("label", &MessageAction::label), field("action", &MessageAction::action)};
    }
    bool operator==(const MessageAction &) const = default;
};

// A transient message of the status area.
struct CommonMessage {
    static constexpr std::string_view typeName = "CommonMessage";

    QString id;
    QString text;
    std::chrono::milliseconds duration = std::chrono::seconds(3);
    std::optional<MessageAction> actionState;

    static constexpr auto fields()
    {
        return std::tuple{field("id", &CommonMessage::id), field("text", &CommonMessage::text),
                          field("duration", &CommonMessage::duration), field("actionState", &CommonMessage::actionState)};
    }
    bool operator==(const CommonMessage &) const = default;
};

// An installed application; never listed on this platform.
struct Package {
    static constexpr std::string_view typeName = "Package";

    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const Package &) const = default;
};

} // namespace marigold
