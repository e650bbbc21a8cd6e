/*
 * Places a popup card in its area, limiting its size first because the bounds of its position
 * depend on it.
 */
#include "widgets/menus/popup_geometry.h"

#include <algorithm>

namespace marigold {

double guardedClamp(double v, double lo, double hi)
{
    return hi < lo ? lo : std::clamp(v, lo, hi);
}

QRectF overflowAwarePlacement(QSizeF area, QSizeF child, QPointF target)
{
    const double w = std::clamp(child.width(), 0.0, std::max(0.0, area.width() - kPopupMargin));
    const double h = std::clamp(child.height(), 0.0, std::max(0.0, area.height() - kPopupMargin));
    // A 200 wide child with its target at 150 would start at -50 and goes to 0.
    const double x = guardedClamp(target.x() - w, 0, area.width() - kPopupMargin - w);
    const double y = guardedClamp(target.y(), 0, area.height() - kPopupMargin - h);
    return {x, y, w, h};
}

QPointF popupTarget(QPointF anchor)
{
    return anchor + QPointF(48, -8);
}

} // namespace marigold
