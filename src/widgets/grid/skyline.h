#pragma once

// The packing an editing grid uses to slide its cards while a drag goes on:
// the grid's own rule, on the cards' measured sizes, over a skyline of
// segments instead of columns.

#include <QList>
#include <QPointF>
#include <QSizeF>

namespace marigold {

// The width from the previous segment's right end (0 for the first) to
// `right` stands `height` high.
struct SkylineSegment {
    double right = 0;
    double height = 0;
    bool operator==(const SkylineSegment &) const = default;
};

// The lowest height at which a run of segments no higher (within the grid
// epsilon) covers `size`'s width inside a grid `gridWidth` wide, and at that
// height the leftmost such run. A card no run can hold goes on top of the
// highest segment at x = 0.
[[nodiscard]] QPointF skylineNextOffset(const QList<SkylineSegment> &skyline, QSizeF size, double gridWidth);

struct SkylineGrid {
    QSizeF size{};
    double mainAxisSpacing = 0;
    double crossAxisSpacing = 0;
};

// The places of cards of the given sizes, packed in list order. Heights are
// capped at the grid's height, as the cards never leave the grid.
[[nodiscard]] QList<QPointF> skylinePack(const QList<QSizeF> &sizes, const SkylineGrid &grid);

// The order after the entry at position `from` moved to position `to`; the
// entries between shift by one towards `from`.
[[nodiscard]] QList<int> movedOrder(QList<int> order, int from, int to);

} // namespace marigold
