/*
 * Packs cards of free sizes into a grid by tracking the upper outline of what has been placed.
 * skylinePack() starts from one flat segment, asks skylineNextOffset() for each card's place, then
 * rewrites the outline under that card. Segments stay sorted by their right end and the last one
 * ends at the grid's width, which both searches rely on.
 */
#include "widgets/grid/skyline.h"

#include "widgets/grid/grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marigold {

namespace {
bool tooHigh(double v, double y)
{
    return v > y && std::abs(v - y) >= kGridEpsilon;
}
} // namespace

QPointF skylineNextOffset(const QList<SkylineSegment> &skyline, QSizeF size, double gridWidth)
{
    const double w = size.width();
    QPointF best(0, std::numeric_limits<double>::infinity());
    // Tries each segment's height as the resting level. With segments ending at 100 (height 80)
    // and 300 (height 0), a card 150 wide first fits at (0, 80), then the level 0 skips the first
    // segment and gives (100, 0).
    for (const SkylineSegment &candidate : skyline) {
        const double y = candidate.height;
        if (y > best.y() || std::abs(best.y() - y) < kGridEpsilon)
            continue;
        double x0 = 0;
        double covered = 0;
        for (qsizetype i = 0; covered < w && i < skyline.size(); ++i) {
            if (x0 + w >= gridWidth && std::abs(x0 + w - gridWidth) >= kGridEpsilon)
                break; // the run would leave the grid
            const SkylineSegment &segment = skyline[i];
            if (tooHigh(segment.height, y)) {
                covered = 0;
                x0 = segment.right;
                continue;
            }
            covered = segment.right - x0;
            if (covered > w || std::abs(w - covered) < kGridEpsilon) {
                best = {x0, y};
                break; // the leftmost run at this height
            }
        }
    }
    // Still infinite means that no run was wide enough.
    if (std::isinf(best.y())) {
        double top = 0;
        for (const SkylineSegment &segment : skyline)
            top = std::max(top, segment.height);
        best = {0, top};
    }
    return best;
}

QList<QPointF> skylinePack(const QList<QSizeF> &sizes, const SkylineGrid &grid)
{
    const double W = grid.size.width();
    const double H = grid.size.height();
    QList<SkylineSegment> skyline{{W, 0}};
    QList<QPointF> places;
    places.reserve(sizes.size());
    auto firstReaching = [&](double x) {
        const auto it = std::find_if(skyline.begin(), skyline.end(), [x](const auto &s) { return s.right >= x; });
        return std::min(qsizetype(it - skyline.begin()), skyline.size() - 1);
    };
    for (const QSizeF &size : sizes) {
        const QPointF place = skylineNextOffset(skyline, size, W);
        places.append(place);
        const double right = std::min(place.x() + size.width() + grid.crossAxisSpacing, W);
        const double bottom = std::min(place.y() + size.height() + grid.mainAxisSpacing, H);
        const qsizetype j = firstReaching(place.x());
        const qsizetype k = firstReaching(right);
        // Segment j is cut back to the card's left edge, the card's own segment goes in before or
        // replaces k, and those between vanish. With a width of 300, gaps of 10 and two cards of
        // 140 by 100, the outline is first 150 at 110 and 300 at 0, then both at 110.
        if (j != k && skyline[j].right != place.x())
            skyline[j].right = place.x();
        if (skyline[k].right == right)
            skyline[k] = {right, bottom};
        else
            skyline.insert(k, {right, bottom});
        const qsizetype from = std::min(j + 1, k);
        skyline.remove(from, k - from);
    }
    return places;
}

QList<int> movedOrder(QList<int> order, int from, int to)
{
    // Positions out of range leave the order as it is. Moving 0 to 2 in 0, 1, 2, 3 gives 1, 2, 0,
    // 3.
    if (from < 0 || to < 0 || from >= order.size() || to >= order.size() || from == to)
        return order;
    order.move(from, to);
    return order;
}

} // namespace marigold
