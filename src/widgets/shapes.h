#pragma once

#include <QPainterPath>
#include <QRectF>

namespace marigold {

// A rectangle whose corners ease into the sides more gently than circular
// arcs do (the kit's cards and thumbs), with corners about `radius` round.
[[nodiscard]] QPainterPath roundedSuperellipse(const QRectF &rect, double radius);

} // namespace marigold
