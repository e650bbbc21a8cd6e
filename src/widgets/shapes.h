#pragma once

#include <QPainterPath>
#include <QRectF>

namespace marigold {

// A rectangle whose corners ease into the sides more gently than circular
// arcs do (the kit's cards and thumbs), with corners about `radius` round.
[[nodiscard]] QPainterPath roundedSuperellipse(const QRectF &rect, double radius);
// The same with the two top corners and the two bottom corners apart.
[[nodiscard]] QPainterPath roundedSuperellipse(const QRectF &rect, double topRadius, double bottomRadius);

} // namespace marigold
