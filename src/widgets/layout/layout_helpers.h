#pragma once

// Placing one child inside a box the way the kit's wrappers do.

#include <QRect>
#include <QSize>

class QWidget;

namespace marigold {

// The size a layout would give the widget by preference: its size hint
// within its minimum and maximum (a widget with only a fixed size has no
// hint of its own).
[[nodiscard]] QSize effectiveSizeHint(const QWidget *widget);

// The size a child takes in a box: its size hint (or its height for the
// width), never more than the box; the whole box along an axis where it
// expands; always within its own minimum and maximum.
[[nodiscard]] QSize looseChildSize(const QWidget *child, const QSize &box);

// That size placed in the box by the alignment.
[[nodiscard]] QRect alignedChildRect(const QWidget *child, const QRect &box, Qt::Alignment alignment,
                                     Qt::LayoutDirection direction = Qt::LeftToRight);

} // namespace marigold
