/*
 * Checks the cells that turn view size, side width, version and settings into what the screens
 * show. A test sets source cells in a StateContainer and then reads derived ones, which must
 * follow without a further call. The later tests also watch cells and look at compute counts, to
 * show where a change stops on its way from the view size through width and mode to the dashboard
 * state. Each test builds its own container, so no state passes between them.
 */
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/view_providers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace marigold;

namespace {

// Cuts the items down to their labels, so one comparison covers both which pages are listed and
// their order.
QList<PageLabel> labels(const QList<NavigationItem> &items)
{
    QList<PageLabel> out;
    for (const auto &item : items)
        out.append(item.label);
    return out;
}

} // namespace

TEST(ViewCells, ModeByWidth)
{
    // The bounds belong to the narrower mode: 600 is still mobile and 600.5 is laptop, 840 is
    // still laptop and 841 is desktop. NaN compares false with any bound, yet it must still get a
    // mode, and that is the widest one.
    const struct {
        double width;
        ViewMode mode;
        NavigationItemMode navigation;
    } cases[] = {
        {0, ViewMode::mobile, NavigationItemMode::mobile},
        {600, ViewMode::mobile, NavigationItemMode::mobile},
        {600.5, ViewMode::laptop, NavigationItemMode::desktop},
        {700, ViewMode::laptop, NavigationItemMode::desktop},
        {840, ViewMode::laptop, NavigationItemMode::desktop},
        {841, ViewMode::desktop, NavigationItemMode::desktop},
        {std::nan(""), ViewMode::desktop, NavigationItemMode::desktop},
    };
    // One container serves all rows, so the cells must drop the mode computed for an earlier
    // width.
    StateContainer c;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.width);
        c.set(viewSizeProvider, QSizeF(k.width, 500));
        EXPECT_EQ(c.read(viewModeProvider), k.mode);
        EXPECT_EQ(c.read(isMobileViewProvider), k.mode == ViewMode::mobile);
        EXPECT_EQ(viewModeOf(k.width), k.mode);
        EXPECT_EQ(navigationItemModeOf(k.width), k.navigation);
    }
}

TEST(ViewCells, ContentWidthAndOverlayOffset)
{
    StateContainer c;
    c.set(viewSizeProvider, QSizeF(800, 600));
    c.set(sideWidthProvider, 80.0);
    EXPECT_EQ(c.read(contentWidthProvider), 720);

    // The larger offset needs both a version of 11 or more and a mobile width: 11 at 500 gives 84,
    // while 11 at 700 and 10 at 500 give 56. The last row sits on the widest mobile width.
    const struct {
        int version;
        double width;
        double offset;
    } cases[] = {{11, 500, 84}, {11, 700, 56}, {10, 500, 56}, {10, 900, 56}, {14, 600, 84}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.version << " at " << k.width);
        c.set(versionProvider, k.version);
        c.set(viewSizeProvider, QSizeF(k.width, 600));
        EXPECT_EQ(c.read(overlayTopOffsetProvider), k.offset);
    }
}

TEST(ViewCells, NavigationItemsAndState)
{
    StateContainer c;
    const QList<NavigationItem> all = c.read(navigationItemsStateProvider).value;
    EXPECT_EQ(labels(all), (QList<PageLabel>{PageLabel::dashboard, PageLabel::account, PageLabel::tools}));
    for (const auto &item : all) {
        EXPECT_EQ(item.modes, (QList<NavigationItemMode>{NavigationItemMode::mobile, NavigationItemMode::desktop}));
        EXPECT_EQ(item.keep, item.label == PageLabel::tools);
    }

    c.set(viewSizeProvider, QSizeF(700, 600));
    // 700 is a laptop width with desktop navigation, and the items carry both modes, so none may
    // be missing here.
    EXPECT_EQ(c.read(currentNavigationItemsStateProvider).value, all);

    // proxies and logs have no item in the list, so their index falls back to 0, which is also the
    // dashboard's. Only pageLabel tells these three apart.
    const struct {
        PageLabel page;
        int index;
    } cases[] = {{PageLabel::dashboard, 0},
                 {PageLabel::account, 1},
                 {PageLabel::tools, 2},
                 {PageLabel::proxies, 0},
                 {PageLabel::logs, 0}};
    for (const auto &k : cases) {
        SCOPED_TRACE(enumPrint(k.page).toStdString());
        c.set(currentPageLabelProvider, k.page);
        const NavigationState state = c.read(navigationStateProvider);
        EXPECT_EQ(state.pageLabel, k.page);
        EXPECT_EQ(state.currentIndex, k.index);
        EXPECT_EQ(state.viewMode, ViewMode::laptop);
    }
}

TEST(ViewCells, LocaleChangesTheNavigationStateButNotItsItems)
{
    StateContainer c;
    int stateChanges = 0, itemChanges = 0;
    // Watching does not call back with the current value, so both counters start from 0. The
    // subscriptions stay in locals because a watch ends with its subscription.
    auto s1 = c.watch(navigationStateProvider, [&](auto &, auto &) { ++stateChanges; });
    auto s2 = c.watch(currentNavigationItemsStateProvider, [&](auto &, auto &) { ++itemChanges; });
    c.update(appSettingProvider, [](AppSettingProps s) {
        s.locale = QStringLiteral("ja");
        return s;
    });
    EXPECT_EQ(c.read(navigationStateProvider).locale, QStringLiteral("ja"));
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(itemChanges, 0);
}

// A derived cell computes again only when a cell it read changed, and tells
// its watchers only when its own value changed.
TEST(ViewCells, RecomputesOnlyOnChangesOfWhatItRead)
{
    StateContainer c;
    c.set(viewSizeProvider, QSizeF(800, 600));
    c.set(sideWidthProvider, 80.0);
    int modeTold = 0, mobileTold = 0;
    QList<DashboardState> dashboardTold;
    auto w1 = c.watch(viewModeProvider, [&](auto &, auto &) { ++modeTold; });
    auto w2 = c.watch(isMobileViewProvider, [&](auto &, auto &) { ++mobileTold; });
    auto w3 = c.watch(dashboardStateProvider, [&](auto &, const DashboardState &next) { dashboardTold.append(next); });
    auto &width = c.cell(viewWidthProvider);
    auto &mode = c.cell(viewModeProvider);
    auto &mobile = c.cell(isMobileViewProvider);
    auto &content = c.cell(contentWidthProvider);
    auto &dashboard = c.cell(dashboardStateProvider);
    // The watches and reads above may have computed these cells already, so the checks below count
    // from here and not from zero.
    const int widthAt = width.computeCount(), modeAt = mode.computeCount(), mobileAt = mobile.computeCount(),
              contentAt = content.computeCount(), dashboardAt = dashboard.computeCount();

    // Only the height: the width is computed again, is the same, and it stops there.
    c.set(viewSizeProvider, QSizeF(800, 900));
    EXPECT_EQ(width.computeCount(), widthAt + 1);
    EXPECT_EQ(mode.computeCount(), modeAt);
    EXPECT_EQ(content.computeCount(), contentAt);

    // Wider but still laptop: the mode is computed again and tells nobody.
    c.set(viewSizeProvider, QSizeF(820, 900));
    EXPECT_EQ(mode.computeCount(), modeAt + 1);
    EXPECT_EQ(modeTold, 0);
    EXPECT_EQ(mobile.computeCount(), mobileAt);
    EXPECT_EQ(mobileTold, 0);
    EXPECT_EQ(dashboard.computeCount(), dashboardAt + 1);
    ASSERT_EQ(dashboardTold.size(), 1);
    // 820 wide less the side width of 80.
    EXPECT_EQ(dashboardTold.last().contentWidth, 740);

    // A settings field the dashboard does not read: its selection stops the change.
    c.update(appSettingProvider, [](AppSettingProps s) {
        s.autoLaunch = !s.autoLaunch;
        return s;
    });
    EXPECT_EQ(dashboard.computeCount(), dashboardAt + 1);

    c.update(appSettingProvider, [](AppSettingProps s) {
        s.dashboardWidgets = {DashboardWidget::memoryInfo};
        return s;
    });
    EXPECT_EQ(dashboard.computeCount(), dashboardAt + 2);
    ASSERT_EQ(dashboardTold.size(), 2);
    // The view is still 820 wide, so the content width stays at 740 and only the widgets differ
    // from the state told before.
    EXPECT_EQ(dashboardTold.last(), (DashboardState{{DashboardWidget::memoryInfo}, 740}));

    c.set(viewSizeProvider, QSizeF(500, 900));
    // From 820 to 500 the mode goes from laptop to mobile, so both the mode and the mobile flag
    // change, once each.
    EXPECT_EQ(modeTold, 1);
    EXPECT_EQ(mobileTold, 1);
}
