#pragma once

#include <QPainterPath>
#include <QRectF>

class QColor;
class QPainter;

namespace marigold {

// A rectangle whose corners ease into the sides more gently than circular
// arcs do (the kit's cards and thumbs), with corners about `radius` round.
[[nodiscard]] QPainterPath roundedSuperellipse(const QRectF &rect, double radius);
// The same with the two top corners and the two bottom corners apart.
[[nodiscard]] QPainterPath roundedSuperellipse(const QRectF &rect, double topRadius, double bottomRadius);

// Fills the shape; a plain rectangle goes the fast way, without the
// antialiased rasterizing that costs a list row's repaint most.
void fillShape(QPainter &painter, const QPainterPath &shape, const QColor &color);

// A soft shadow of the given elevation under a rounded box: rings fading out,
// a little below it. It reaches `elevation` pixels beyond the box at most.
void paintSoftShadow(QPainter &painter, const QRectF &box, double radius, double elevation, const QColor &shadow);

} // namespace marigold
