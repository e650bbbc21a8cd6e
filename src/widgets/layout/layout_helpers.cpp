/*
 * Works out a child's preferred size, fits it to a box and aligns the result, each function
 * building on the one before.
 */
#include "widgets/layout/layout_helpers.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace marigold {

QSize effectiveSizeHint(const QWidget *widget)
{
    // Missing hints come as -1, and the last step lifts them to 0.
    const QSize hint = widget->sizeHint().expandedTo(widget->minimumSizeHint()).expandedTo(QSize(0, 0));
    return hint.expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
}

QSize looseChildSize(const QWidget *child, const QSize &box)
{
    const QSizePolicy policy = child->sizePolicy();
    QSize hint = effectiveSizeHint(child);
    if (!hint.isValid())
        hint = box;
    int width = (policy.horizontalPolicy() & QSizePolicy::ExpandFlag) ? box.width() : std::min(hint.width(), box.width());
    // The widget's own limits come after the box, so they win: a hint of 300 in a box of 200 with
    // a minimum of 250 gives 250. Height follows because it may depend on this width.
    width = std::clamp(width, child->minimumWidth(), std::max(child->minimumWidth(), child->maximumWidth()));
    int height = child->hasHeightForWidth() ? child->heightForWidth(width) : hint.height();
    if (policy.verticalPolicy() & QSizePolicy::ExpandFlag)
        height = box.height();
    height = std::min(height, box.height());
    height = std::clamp(height, child->minimumHeight(), std::max(child->minimumHeight(), child->maximumHeight()));
    return {width, height};
}

QRect alignedChildRect(const QWidget *child, const QRect &box, Qt::Alignment alignment, Qt::LayoutDirection direction)
{
    return QStyle::alignedRect(direction, alignment, looseChildSize(child, box.size()), box);
}

} // namespace marigold
