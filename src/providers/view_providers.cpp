/*
 * Derives the window's layout from its size in a chain: the size gives the width, the width the
 * layout class, and these the content width, overlay offset and navigation entries. Plain
 * functions hold the thresholds, and the cells feed them current values. The last cells join these
 * results with the page, locale and dashboard settings for the shell and the dashboard.
 */
#include "providers/view_providers.h"

#include "models/config.h"
#include "models/layout_metrics.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"

#include <cmath>

namespace marigold {

ViewMode viewModeOf(double width)
{
    // The limits are inclusive: 600 is still mobile, while 601 and 840 are laptop.
    if (width <= kMobileMaxWidth)
        return ViewMode::mobile;
    if (width <= kLaptopMaxWidth)
        return ViewMode::laptop;
    return ViewMode::desktop; // NaN fails both tests above
}

NavigationItemMode navigationItemModeOf(double width)
{
    // Uses the same limit as viewModeOf, so the mobile entries go with the mobile layout; NaN
    // fails the test and gives desktop in both.
    return width <= kMobileMaxWidth ? NavigationItemMode::mobile : NavigationItemMode::desktop;
}

double overlayTopOffsetOf(bool isMobile, int osMajorVersion)
{
    // The header height needs both conditions: a wide window, or a narrow one on major version 10,
    // gets the toolbar height alone.
    return kToolbarHeight + (osMajorVersion > 10 && isMobile ? kHeaderHeight : 0);
}

const Provider<double> viewWidthProvider = selectProvider<double>(
    "viewWidthProvider", viewSizeProvider, [](const QSizeF &size) { return size.width(); }, true);

const Provider<ViewMode> viewModeProvider = derivedProvider<ViewMode>(
    "viewModeProvider", [](StateContainer &c) { return viewModeOf(c.read(viewWidthProvider)); }, true);

const Provider<bool> isMobileViewProvider = derivedProvider<bool>(
    "isMobileViewProvider", [](StateContainer &c) { return c.read(viewModeProvider) == ViewMode::mobile; }, true);

const Provider<double> contentWidthProvider = derivedProvider<double>(
    "contentWidthProvider", [](StateContainer &c) { return c.read(viewWidthProvider) - c.read(sideWidthProvider); });

const Provider<double> overlayTopOffsetProvider =
    derivedProvider<double>("overlayTopOffsetProvider", [](StateContainer &c) {
        // Read so that every resize computes the offset again, as the layout expects.
        (void)c.read(viewSizeProvider);
        return overlayTopOffsetOf(c.read(isMobileViewProvider), c.read(versionProvider));
    });

// Reads no cell, so nothing makes it recompute while it lives.
const Provider<NavigationItemsState> navigationItemsStateProvider = derivedProvider<NavigationItemsState>(
    "navigationItemsStateProvider", [](StateContainer &) { return NavigationItemsState{Navigation::getItems()}; });

const Provider<NavigationItemsState> currentNavigationItemsStateProvider =
    derivedProvider<NavigationItemsState>("currentNavigationItemsStateProvider", [](StateContainer &c) {
        const NavigationItemMode mode = navigationItemModeOf(c.read(viewWidthProvider));
        QList<NavigationItem> items = c.read(navigationItemsStateProvider).value;
        // Filters a copy, so the full list in the other cell stays intact for the next change of
        // mode. An entry that lists both modes is kept in either.
        items.removeIf([mode](const NavigationItem &item) { return !item.modes.contains(mode); });
        return NavigationItemsState{items};
    });

namespace {
// Keeps other application settings from rebuilding the navigation state.
const Provider<std::optional<QString>> localeProvider = selectProvider<std::optional<QString>>(
    "appSettingProvider.locale", appSettingProvider, [](const AppSettingProps &s) { return s.locale; });
} // namespace

const Provider<NavigationState> navigationStateProvider =
    derivedProvider<NavigationState>("navigationStateProvider", [](StateContainer &c) {
        return NavigationState::make(c.read(currentPageLabelProvider),
                                     c.read(currentNavigationItemsStateProvider).value, c.read(viewModeProvider),
                                     c.read(localeProvider));
    });

// A list held directly by a cell is compared by identity. A settings change that still shares the
// same list is therefore silent, but storing a rebuilt list with equal cards counts as a change.
const Provider<QList<DashboardWidget>> dashboardWidgetsProvider =
    selectProvider<QList<DashboardWidget>>("appSettingProvider.dashboardWidgets", appSettingProvider,
                                           [](const AppSettingProps &s) { return s.dashboardWidgets; });

// Depends on the content width, so resizing the window or the side navigation recomputes it even
// when the cards stay the same.
const Provider<DashboardState> dashboardStateProvider =
    derivedProvider<DashboardState>("dashboardStateProvider", [](StateContainer &c) {
        return DashboardState{c.read(dashboardWidgetsProvider), c.read(contentWidthProvider)};
    });

} // namespace marigold
