// Popup placement inside the window, and the popup menu shown from its box.

#include "widgets/popup_geometry.h"

#include <gtest/gtest.h>

using namespace marigold;

// The rows give the rule: the menu's right edge goes to the target's x and its top to the target's
// y, then each axis is clamped between 0 and a bound that leaves 16 pixels free. With a target at
// 830, 830 - 200 = 630 is cut to 800 - 16 - 200 = 584.
TEST(PopupPlacement, KeepsTheMenuInsideTheWindow)
{
    struct Case {
        const char *name;
        QSizeF area;
        QSizeF child;
        QPointF target;
        QRectF placed;
    };
    const Case cases[] = {
        {"right edge on the target", {800, 600}, {200, 150}, {500, 100}, {300, 100, 200, 150}},
        {"near the right edge", {800, 600}, {200, 150}, {830, 100}, {584, 100, 200, 150}},
        {"near the left edge", {800, 600}, {200, 150}, {120, 100}, {0, 100, 200, 150}},
        {"near the bottom", {800, 600}, {200, 150}, {500, 520}, {300, 434, 200, 150}},
        {"above the top", {800, 600}, {200, 150}, {500, -30}, {300, 0, 200, 150}},
        // Smaller than the menu: the menu gets the area less the margin.
        {"window narrower than the menu", {150, 600}, {200, 150}, {500, 100}, {0, 100, 134, 150}},
        {"window lower than the menu", {800, 100}, {200, 150}, {500, 40}, {300, 0, 200, 84}},
        {"window smaller than the margin", {10, 10}, {200, 150}, {500, 40}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(overflowAwarePlacement(c.area, c.child, c.target), c.placed) << c.name;
}

TEST(PopupPlacement, GuardedClampPrefersTheLowerBound)
{
    EXPECT_EQ(guardedClamp(5, 0, 10), 5);
    EXPECT_EQ(guardedClamp(-5, 0, 10), 0);
    EXPECT_EQ(guardedClamp(15, 0, 10), 10);
    // A window of 10 pixels less the margin of 16 gives a negative upper bound, so bounds can
    // cross. std::clamp is undefined there, while this clamp must return the lower bound.
    EXPECT_EQ(guardedClamp(15, 0, -20), 0); // empty range
    EXPECT_EQ(popupTarget({100, 50}), QPointF(148, 42));
}
