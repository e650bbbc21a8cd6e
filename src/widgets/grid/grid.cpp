/*
 * Packs widgets into equal columns. gridPlacement() walks the cells in order, asks gridOrigin()
 * for the lowest fitting run of columns and raises those columns to the new bottom edge. The
 * widget turns its items into specs and uses this one function both to report its height and to
 * place its children, so the two agree. Setters and layout requests from children go through
 * _requestLayout(), which also notifies the parent's layout; a resize or new displacements only
 * place the children again.
 */
#include "widgets/grid/grid.h"

#include <QEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace marigold {

GridItem GridItem::wrap(const std::function<QWidget *(QWidget *)> &builder) const
{
    return {crossAxisCellCount, mainAxisCellCount, builder(child)};
}

// Tries each column's height as a candidate top. With heights 100, 0, 0 and a span of 2, the
// candidate 100 first gives column 0, then the candidate 0 fails on column 0 and finds columns 1
// and 2, so the result is column 1 at top 0.
GridOrigin gridOrigin(const QList<double> &columnHeights, int span)
{
    const auto n = int(columnHeights.size());
    GridOrigin best{0, std::numeric_limits<double>::infinity()};
    for (int i = 0; i < n; ++i) {
        const double y = columnHeights[i];
        // A candidate must be lower by a whole epsilon; ties keep the earlier one.
        if (y > best.top || std::abs(best.top - y) < kGridEpsilon)
            continue;
        int start = 0;
        int run = 0;
        // Stops early once the columns left are too few to complete the run.
        for (int j = 0; run < span && j < n && n - j >= span - run; ++j) {
            const double v = columnHeights[j];
            if (v > y && std::abs(v - y) >= kGridEpsilon) {
                run = 0;
                start = j + 1;
                continue;
            }
            if (++run == span)
                best = {start, y};
        }
    }
    return best;
}

double gridStride(const GridMetrics &metrics, double width)
{
    // The last column has no gap after it, so one gap is added to the width before dividing. A
    // width of 310 with 4 columns and gaps of 10 gives a stride of 80, thus a card of 70 for one
    // column and 150 for two.
    return (width + metrics.crossAxisSpacing) / std::max(1, metrics.crossAxisCount);
}

GridPlacement gridPlacement(const GridMetrics &metrics, double width, const QList<GridCellSpec> &cells)
{
    const int count = std::max(1, metrics.crossAxisCount);
    const double stride = gridStride(metrics, width);
    QList<double> heights(count, 0.0);
    GridPlacement out;
    out.cells.reserve(cells.size());
    for (const GridCellSpec &cell : cells) {
        // A span wider than the grid is cut to the full width, so gridOrigin() can always find a
        // run.
        const int span = std::clamp(cell.crossAxisCellCount, 1, count);
        const double w = span * stride - metrics.crossAxisSpacing;
        double h = 0;
        if (cell.mainAxisCellCount)
            h = *cell.mainAxisCellCount * stride - metrics.mainAxisSpacing;
        else if (cell.heightForWidth)
            h = cell.heightForWidth(w);
        const GridOrigin origin = gridOrigin(heights, span);
        out.cells.append(QRectF(origin.column * stride, origin.top, w, h));
        // All spanned columns take the card's bottom edge, even those that ended higher up, so a
        // hole left under a card is not filled later.
        for (int c = origin.column; c < origin.column + span; ++c)
            heights[c] = origin.top + h + metrics.mainAxisSpacing;
    }
    // There is at least one column, so the maximum exists. The gap below the lowest card is taken
    // off.
    out.height = *std::max_element(heights.begin(), heights.end()) - metrics.mainAxisSpacing;
    return out;
}

Grid::Grid(GridMetrics metrics, QList<GridItem> items, QWidget *parent)
    : QWidget(parent)
    , _metrics(metrics)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setItems(std::move(items));
}

namespace {
// Unequal, or not a number: a NaN never equals what it replaces.
bool differs(double a, double b)
{
    return !(a == b);
}
} // namespace

void Grid::setCrossAxisCount(int count)
{
    if (count == _metrics.crossAxisCount)
        return;
    _metrics.crossAxisCount = count;
    _requestLayout();
}

void Grid::setMainAxisSpacing(double spacing)
{
    if (!differs(spacing, _metrics.mainAxisSpacing))
        return;
    _metrics.mainAxisSpacing = spacing;
    _requestLayout();
}

void Grid::setCrossAxisSpacing(double spacing)
{
    if (!differs(spacing, _metrics.crossAxisSpacing))
        return;
    _metrics.crossAxisSpacing = spacing;
    _requestLayout();
}

void Grid::setItems(QList<GridItem> items)
{
    for (const GridItem &old : std::as_const(_items)) {
        const bool kept = std::any_of(items.begin(), items.end(), [&](const GridItem &i) { return i.child == old.child; });
        if (!kept && old.child) {
            old.child->removeEventFilter(this);
            // Deletion waits for the event loop, so a child can be dropped while one of its own
            // handlers is running; hiding it takes it off the screen at once.
            old.child->deleteLater();
            old.child->hide();
        }
    }
    _items = std::move(items);
    // Displacements go by list position and would hit the wrong children after a change of items.
    _displacements.clear();
    for (const GridItem &item : std::as_const(_items)) {
        if (!item.child)
            continue;
        if (item.child->parentWidget() != this) {
            item.child->setParent(this);
            item.child->installEventFilter(this);
        }
        item.child->show();
        item.child->raise(); // paint order follows list order
    }
    _requestLayout();
}

void Grid::setDisplacements(QList<QPointF> displacements)
{
    _displacements = std::move(displacements);
    // Displacements do not change the wanted height, so the parent's layout need not be told.
    _relayout();
}

bool Grid::overflows() const
{
    return _placement.height > height();
}

QList<GridCellSpec> Grid::_specs() const
{
    QList<GridCellSpec> specs;
    specs.reserve(_items.size());
    for (const GridItem &item : _items) {
        QWidget *child = item.child;
        specs.append({item.crossAxisCellCount, item.mainAxisCellCount, [child](double w) -> double {
                          if (!child)
                              return 0;
                          if (child->hasHeightForWidth())
                              return child->heightForWidth(int(std::round(w)));
                          return std::clamp(child->sizeHint().height(), child->minimumHeight(), child->maximumHeight());
                      }});
    }
    return specs;
}

int Grid::heightForWidth(int width) const
{
    // Rounds up so that a fraction of a pixel is not cut off, and lifts the negative height of an
    // empty grid to 0.
    return std::max(0, int(std::ceil(gridPlacement(_metrics, width, _specs()).height)));
}

QSize Grid::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

QSize Grid::minimumSizeHint() const
{
    return {0, 0};
}

void Grid::_requestLayout()
{
    // The parent may give a new height later or none at all, so the children are placed right away
    // as well.
    updateGeometry();
    _relayout();
}

void Grid::_relayout()
{
    _placement = gridPlacement(_metrics, width(), _specs());
    // There is one cell per item, null children included, so the same index fits both lists.
    for (qsizetype i = 0; i < _items.size(); ++i) {
        QWidget *child = _items[i].child;
        if (!child)
            continue;
        QRectF rect = _placement.cells[i];
        if (i < _displacements.size())
            rect.translate(_displacements[i]);
        // Edges round on their own, so neighbours never overlap or part by a pixel.
        const QPoint topLeft(int(std::lround(rect.left())), int(std::lround(rect.top())));
        const QPoint bottomRight(int(std::lround(rect.right())), int(std::lround(rect.bottom())));
        // QRect counts its bottom right pixel as inside, hence the step back by one: edges at 0
        // and 70 become pixels 0 to 69, a width of 70.
        child->setGeometry(QRect(topLeft, bottomRight - QPoint(1, 1)));
    }
    Q_EMIT laidOut();
}

bool Grid::event(QEvent *event)
{
    if (event->type() == QEvent::Resize)
        _relayout();
    return QWidget::event(event);
}

bool Grid::eventFilter(QObject *watched, QEvent *event)
{
    // A child whose height changed asks for a new layout.
    if (event->type() == QEvent::LayoutRequest && watched->parent() == this)
        _requestLayout();
    return QWidget::eventFilter(watched, event);
}

} // namespace marigold
