#include "widgets/shapes.h"

#include <algorithm>

namespace marigold {

namespace {
// The corner starts further along each side than a circular arc of the
// radius would, and its control points sit closer to the corner.
constexpr double kReach = 1.28;
constexpr double kPull = 0.64;
} // namespace

QPainterPath roundedSuperellipse(const QRectF &rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double e = std::clamp(radius * kReach, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (e <= 0) {
        path.addRect(rect);
        return path;
    }
    const double k = e * (1 - kPull);
    const double l = rect.left();
    const double t = rect.top();
    const double r = rect.right();
    const double b = rect.bottom();
    path.moveTo(l + e, t);
    path.lineTo(r - e, t);
    path.cubicTo(r - k, t, r, t + k, r, t + e);
    path.lineTo(r, b - e);
    path.cubicTo(r, b - k, r - k, b, r - e, b);
    path.lineTo(l + e, b);
    path.cubicTo(l + k, b, l, b - k, l, b - e);
    path.lineTo(l, t + e);
    path.cubicTo(l, t + k, l + k, t, l + e, t);
    path.closeSubpath();
    return path;
}

} // namespace marigold
