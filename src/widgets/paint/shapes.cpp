/*
 * Builds softly rounded rectangles, fills paths and paints layered shadows. The one-radius
 * overload passes its radius to the two-radius one, which produces the outline that the shadow
 * rings use as well.
 */
#include "widgets/paint/shapes.h"

#include <QColor>
#include <QPainter>

#include <algorithm>

namespace marigold {

namespace {
// The corner starts further along each side than a circular arc of the
// radius would, and its control points sit closer to the corner.
constexpr double kReach = 1.28;
constexpr double kPull = 0.64;
} // namespace

void fillShape(QPainter &painter, const QPainterPath &shape, const QColor &color)
{
    // QPainterPath::addRect yields five elements, a move and four lines, so the count cheaply
    // rules out most shapes. The comparison then confirms the rectangle, and anything else is
    // filled as a path.
    if (shape.elementCount() == 5) {
        const QRectF box = shape.boundingRect();
        QPainterPath plain;
        plain.addRect(box);
        if (plain == shape) {
            painter.fillRect(box, color);
            return;
        }
    }
    painter.fillPath(shape, color);
}

QPainterPath roundedSuperellipse(const QRectF &rect, double radius)
{
    return roundedSuperellipse(rect, radius, radius);
}

QPainterPath roundedSuperellipse(const QRectF &rect, double topRadius, double bottomRadius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    // No corner may take more than half the shorter side, or neighbouring corners would overlap. A
    // radius of 14 reaches 17.92 along each side, but in a 100 by 20 box it is cut to 10.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const double et = std::clamp(topRadius * kReach, 0.0, limit);
    const double eb = std::clamp(bottomRadius * kReach, 0.0, limit);
    if (et <= 0 && eb <= 0) {
        path.addRect(rect);
        return path;
    }
    const double kt = et * (1 - kPull);
    const double kb = eb * (1 - kPull);
    const double l = rect.left();
    const double t = rect.top();
    const double r = rect.right();
    const double b = rect.bottom();
    path.moveTo(l + et, t);
    path.lineTo(r - et, t);
    path.cubicTo(r - kt, t, r, t + kt, r, t + et);
    path.lineTo(r, b - eb);
    path.cubicTo(r, b - kb, r - kb, b, r - eb, b);
    path.lineTo(l + eb, b);
    path.cubicTo(l + kb, b, l, b - kb, l, b - eb);
    path.lineTo(l, t + et);
    path.cubicTo(l, t + kt, l + kt, t, l + et, t);
    path.closeSubpath();
    return path;
}

void paintSoftShadow(QPainter &painter, const QRectF &box, double radius, double elevation, const QColor &shadow)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    QColor ring = shadow;
    ring.setAlphaF(0.035f);
    painter.setBrush(ring);
    const double drop = elevation / 4;
    // Elevation 12 gives six rings shifted 3 down. They overlap, so the tint is strongest beside
    // the box, and the outermost ring ends 9 below it. An elevation under 2 draws none.
    for (int i = int(elevation / 2); i >= 1; --i)
        painter.drawPath(roundedSuperellipse(box.adjusted(-i, -i + drop, i, i + drop), radius + i));
    painter.restore();
}

} // namespace marigold
