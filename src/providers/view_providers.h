#pragma once

// The window's layout class, the widths and offsets that follow from its size,
// and the home shell's navigation, computed from the run-time cells.

#include "models/view_state.h"
#include "state/container.h"

namespace marigold {

// Up to 600 mobile, up to 840 laptop, wider (or not a number) desktop.
[[nodiscard]] ViewMode viewModeOf(double width);
// The laptop layout uses the desktop entries.
[[nodiscard]] NavigationItemMode navigationItemModeOf(double width);
// Below the toolbar, and below the window's own title bar where the narrow
// layout draws one (from macOS 11).
[[nodiscard]] double overlayTopOffsetOf(bool isMobile, int osMajorVersion);

extern const Provider<double> viewWidthProvider;
extern const Provider<ViewMode> viewModeProvider;
extern const Provider<bool> isMobileViewProvider;
// The view's width without the side navigation.
extern const Provider<double> contentWidthProvider;
// Where overlays and messages start from the top.
extern const Provider<double> overlayTopOffsetProvider;
extern const Provider<NavigationItemsState> navigationItemsStateProvider;
// The entries of the current layout's navigation mode.
extern const Provider<NavigationItemsState> currentNavigationItemsStateProvider;
extern const Provider<NavigationState> navigationStateProvider;
extern const Provider<DashboardState> dashboardStateProvider;
// The dashboard's cards alone, out of the application settings.
extern const Provider<QList<DashboardWidget>> dashboardWidgetsProvider;

} // namespace marigold
