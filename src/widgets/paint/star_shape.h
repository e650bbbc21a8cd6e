#pragma once

#include <QPainterPath>
#include <QRectF>

namespace marigold {

// A star with rounded points and valleys, filling a box. `points` may be
// fractional: the last point is then cut short, so the outline changes
// smoothly as the count moves.
struct StarShape {
    double points = 5;
    // The valleys' distance from the centre, as a share of the points'.
    double innerRadiusRatio = 0.4;
    // 0: sharp; 1: rounded as far as the edges allow.
    double pointRounding = 0;
    double valleyRounding = 0;
    // Clockwise, in degrees; at 0 the first point faces up.
    double rotation = 0;
    // 0: a circle's star centred in the box; 1: stretched so its bounds fill the box.
    double squash = 0;

    bool operator==(const StarShape &) const = default;
};

[[nodiscard]] QPainterPath starPath(const StarShape &shape, const QRectF &box);

} // namespace marigold
