/*
 * Works out the rectangles of a segmented control as plain arithmetic, with no state of its own.
 * segmentedLayout() turns label sizes into one shared segment size, and the other functions use
 * that result to find segments and to place, clip or scale the thumb.
 */
#include "widgets/menus/tab_bar_geometry.h"

#include <algorithm>
#include <cmath>

namespace marigold {

double SegmentedLayout::width() const
{
    // Three 40-pixel segments give 3 * 40 + 2 = 122; without the guard an empty layout would
    // measure -1.
    return count <= 0 ? 0 : count * segmentWidth + (count - 1) * kSegmentSeparatorWidth;
}

QRectF SegmentedLayout::segmentRect(int index) const
{
    return {index * (segmentWidth + kSegmentSeparatorWidth), 0, segmentWidth, height};
}

int SegmentedLayout::closestSegmentIndex(double x) const
{
    for (int i = 0; i < count; ++i) {
        if (segmentRect(i).right() >= x)
            return i;
    }
    return std::max(0, count - 1);
}

SegmentedLayout segmentedLayout(const QList<QSizeF> &labelSizes, double minWidth, double maxWidth)
{
    SegmentedLayout out;
    out.count = int(labelSizes.size());
    if (out.count == 0)
        return out;
    const double separators = (out.count - 1) * kSegmentSeparatorWidth;
    double width = (minWidth - separators) / out.count;
    double height = kSegmentMinHeight;
    for (const QSizeF &label : labelSizes) {
        width = std::max(width, label.width() + kSegmentPadding);
        height = std::max(height, label.height());
    }
    // The upper limit is applied last, so it beats both the labels and minWidth: two segments
    // under a maximum of 100 get at most (100 - 1) / 2 = 49.5 each.
    out.segmentWidth = std::max(0.0, std::min(width, (maxWidth - separators) / out.count));
    out.height = height;
    return out;
}

bool hasDraggedTooFar(QSizeF size, QPointF local)
{
    // Zero inside the control, else the distance past the nearer edge: x = 130 on a 100-pixel
    // width gives |130 - 50| - 50 = 30.
    const double dx = std::max(0.0, std::abs(local.x() - size.width() / 2) - size.width() / 2);
    const double dy = std::max(0.0, std::abs(local.y() - size.height() / 2) - size.height() / 2);
    return dx * dx + dy * dy > 50 * 50;
}

QRectF thumbTarget(const SegmentedLayout &layout, int index)
{
    return layout.segmentRect(index).adjusted(-1, 0, 1, 0);
}

QRectF moveThumbRectInBound(const SegmentedLayout &layout, QRectF rect)
{
    // The edges are clipped separately, so a thumb pushed past an end gets narrower.
    const double left = std::max(rect.left(), layout.segmentRect(0).left() - 1);
    const double right = std::min(rect.right(), layout.segmentRect(layout.count - 1).right() + 1);
    return {QPointF(left, 0), QPointF(right, layout.height)};
}

QRectF scaledThumb(QRectF rect, double scale, SegmentLocation location)
{
    const QSizeF size = rect.size() * scale;
    QRectF out(QPointF(), size);
    switch (location) {
    case SegmentLocation::leftmost:
        out.moveTopLeft(QPointF(rect.left(), rect.center().y() - size.height() / 2));
        break;
    case SegmentLocation::rightmost:
        out.moveTopRight(QPointF(rect.right(), rect.center().y() - size.height() / 2));
        break;
    case SegmentLocation::inbetween:
        out.moveCenter(rect.center());
        break;
    }
    return out;
}

} // namespace marigold
