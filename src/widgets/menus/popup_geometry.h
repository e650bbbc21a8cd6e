#pragma once

// Where an anchored popup goes: its top-right corner at the anchor point,
// pushed back inside the area it opens in.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <chrono>

namespace marigold {

// Room kept between a popup and the right and bottom edges of its area.
inline constexpr double kPopupMargin = 16;
// The popup card's corners, and how long it takes to open or close.
inline constexpr double kPopupRadius = 14;
inline constexpr auto kPopupTransition = std::chrono::milliseconds(250);

// v limited to [lo, hi]; when the range is empty (hi < lo) the lower bound
// wins, so a popup never leaves the top-left corner of its area.
[[nodiscard]] double guardedClamp(double v, double lo, double hi);

// The popup's rectangle in an area of `area` for a child that wants `child`
// and a target point: the child's right edge on the target's x, its top on
// the target's y, kept 0 from the left and top and 16 from the right and
// bottom. A child larger than the area less the margin is given that room
// instead, so it keeps the margin in a window smaller than itself.
[[nodiscard]] QRectF overflowAwarePlacement(QSizeF area, QSizeF child, QPointF target);

// The target for an anchor point: 48 to the right and 8 above it.
[[nodiscard]] QPointF popupTarget(QPointF anchor);

} // namespace marigold
