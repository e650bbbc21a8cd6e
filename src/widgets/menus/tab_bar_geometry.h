#pragma once

// The sliding segmented control's measures: equal segments with 1-pixel
// gaps, and a thumb drawn over the chosen one.

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <limits>

namespace marigold {

inline constexpr double kSegmentSeparatorWidth = 1;
inline constexpr double kSegmentMinHeight = 28;
// Room added beside the widest label.
inline constexpr double kSegmentPadding = 20;

enum class SegmentLocation { leftmost, rightmost, inbetween };

struct SegmentedLayout {
    int count = 0;
    double segmentWidth = 0;
    double height = 0;

    [[nodiscard]] double width() const;
    // Segment i counted from the left as drawn.
    [[nodiscard]] QRectF segmentRect(int index) const;
    // The first segment from the left whose right edge is at or beyond x; the
    // last one past every segment. A point on a gap belongs to the segment
    // to its right.
    [[nodiscard]] int closestSegmentIndex(double x) const;
};

// Every segment as wide as the widest label plus its padding, at least the
// minimum width shared out and at most the maximum; at least 28 high.
[[nodiscard]] SegmentedLayout segmentedLayout(const QList<QSizeF> &labelSizes, double minWidth = 0,
                                              double maxWidth = std::numeric_limits<double>::infinity());

// More than 50 pixels outside a control of `size`, for a point local to it.
[[nodiscard]] bool hasDraggedTooFar(QSizeF size, QPointF local);

// The thumb's resting place: the segment widened by a pixel on either side.
[[nodiscard]] QRectF thumbTarget(const SegmentedLayout &layout, int index);
// A thumb rectangle pulled back inside the row of segments.
[[nodiscard]] QRectF moveThumbRectInBound(const SegmentedLayout &layout, QRectF rect);
// The thumb scaled about its centre, or with its outer edge fixed at either end.
[[nodiscard]] QRectF scaledThumb(QRectF rect, double scale, SegmentLocation location);

} // namespace marigold
