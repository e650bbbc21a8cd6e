/*
 * Derives card widths, card platforms and page title keys from enum values, keeping no state.
 */
#include "models/enums.h"

namespace marigold {

int dashboardWidgetCrossAxisCount(DashboardWidget widget)
{
    return widget == DashboardWidget::networkSpeed || widget == DashboardWidget::outboundModeV2 ? 8 : 4;
}

QList<SupportPlatform> dashboardWidgetPlatforms(DashboardWidget widget)
{
    // A new card falls into the default and is offered on every platform until it gets its own
    // case.
    switch (widget) {
    case DashboardWidget::tunButton:
    case DashboardWidget::systemProxyButton:
        return {SupportPlatform::Linux, SupportPlatform::MacOS, SupportPlatform::Windows};
    case DashboardWidget::vpnButton:
        return {SupportPlatform::Android};
    default:
        return enumValues<SupportPlatform>();
    }
}

bool dashboardWidgetSupported(DashboardWidget widget)
{
    return dashboardWidgetPlatforms(widget).contains(currentPlatform());
}

const char *pageLabelTitleKey(PageLabel label)
{
    static constexpr const char *keys[] = {"home", "nodes", "account", "profiles", "settings",
                                           "diagnosticLogs", "requests", "resources", "connections"};
    // Looked up by position: tools is 4, which gives "settings". Both lists must change together.
    return keys[enumIndex(label)];
}

} // namespace marigold
