/*
 * Reads parts of the stored configuration from JSON and supplies defaults for absent or damaged
 * data. The readers in detail are called through the field tables of AppSettingProps, HotKeyAction
 * and Config. Most first check the JSON kind, then pass the value to a tolerant reader, so where
 * an error is thrown decides how much is lost.
 */
#include "models/config.h"

namespace marigold {

namespace {

// The part must be an object before its own tolerant reader gets to see it.
const Json *requireObject(const Json *json)
{
    if (!json || json->is_null())
        return nullptr;
    // Runs before safeFromJson enters its try block, so a part stored as a number fails the whole
    // Config read instead of being reset.
    if (!json->is_object())
        throwWrongType("Map", *json);
    return json;
}

} // namespace

QList<DashboardWidget> defaultDashboardWidgets()
{
    return {DashboardWidget::networkSpeed, DashboardWidget::networkDetection, DashboardWidget::trafficUsage};
}

QList<DashboardWidget> dashboardWidgetsSafeFormJson(const Json *json)
{
    if (!json || json->is_null())
        return defaultDashboardWidgets();
    try {
        return fromJson<QList<DashboardWidget>>(*json);
    } catch (const std::exception &) {
        return defaultDashboardWidgets();
    }
}

QList<DashboardWidget> visibleDashboardWidgets(const QList<DashboardWidget> &widgets, bool developerMode)
{
    QList<DashboardWidget> out;
    if (!developerMode)
        return out;
    for (const auto widget : widgets)
        if (dashboardWidgetSupported(widget))
            out.append(widget);
    return out;
}

namespace detail {

QList<DashboardWidget> readDashboardWidgets(const Json *json)
{
    // This throw reaches AppSettingProps::safeFromJson and resets all application settings,
    // whereas a bad element inside an array resets only the cards.
    if (json && !json->is_null() && !json->is_array())
        throwWrongType("List", *json);
    return dashboardWidgetsSafeFormJson(json);
}

HotAction readHotAction(const Json *json)
{
    // A missing action is an error, so the member's default of start never stands in for it.
    if (!json || json->is_null())
        throwMissingEnumText(enumSupportedTexts<HotAction>());
    return Codec<HotAction>::read(*json);
}

AppSettingProps readAppSettingPart(const Json *json)
{
    return AppSettingProps::safeFromJson(requireObject(json));
}

ThemeProps readThemePart(const Json *json)
{
    return ThemeProps::safeFromJson(requireObject(json));
}

MariAccountProps readAccountPart(const Json *json)
{
    return MariAccountProps::safeFromJson(requireObject(json));
}

} // namespace detail

AppSettingProps AppSettingProps::safeFromJson(const Json *json)
{
    if (!json || json->is_null())
        return {};
    try {
        return fromJson(*json);
    } catch (const std::exception &) {
        return {};
    }
}

WindowProps WindowProps::fromJson(const Json *json)
{
    if (!json || json->is_null())
        return {};
    return marigold::fromJson<WindowProps>(*json);
}

QSizeF WindowProps::size() const
{
    const QSizeF stored = _size();
    // Both sides must be positive: a stored 800 by 0 gives 680 by 580, not 800 by 580.
    return stored.width() > 0 && stored.height() > 0 ? stored : QSizeF(680, 580);
}

} // namespace marigold
