/*
 * Scrolls a long list while keeping widgets only for the rows in or near the view. All rows share
 * one height, fixed or measured from a sample, so a row's place follows from its index alone.
 * Scrolling, resizing, layout requests and changes of count or theme all end in relayout(), which
 * updates the scroll range, drops rows that left the band, builds the missing ones and places
 * them. The builder must return a new widget at each call, as the list takes it over and deletes
 * it.
 */
#include "widgets/lists/lazy_list_view.h"

#include "widgets/theme/scroll_behavior.h"
#include "widgets/theme/theme_scope.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace marigold {

namespace {

// Rows built past each end of the view, so that a small scroll shows rows
// that are already there.
constexpr int kOverscanRows = 2;
// Before any row is measured.
constexpr double kFallbackExtent = 48;

} // namespace

// Finds the rows that overlap the visible band. With top 16, extent 48 and a view from 0 to 96,
// first is floor(-16/48) = -1, clamped to 0, and last is ceil(80/48) - 1 = 1. A row that starts
// exactly at the lower edge is left out.
RowSpan rowsInBand(int count, double extent, double top, double viewTop, double viewHeight)
{
    if (count <= 0 || extent <= 0 || viewHeight <= 0)
        return {};
    const double first = std::floor((viewTop - top) / extent);
    const double last = std::ceil((viewTop + viewHeight - top) / extent) - 1;
    // The clamps differ on purpose: a band below the list gives from = count and one above it
    // gives to = -1, and both come out as empty. Clamping before the conversion keeps huge values
    // within int.
    const int from = int(std::clamp(first, 0.0, double(count)));
    const int to = int(std::clamp(last, -1.0, double(count - 1)));
    return from > to ? RowSpan{} : RowSpan{from, to};
}

double lazyListHeight(int count, double extent, const QMarginsF &padding)
{
    return padding.top() + std::max(0, count) * extent + padding.bottom();
}

LazyListView::LazyListView(RowBuilder builder, QMarginsF padding, QWidget *parent)
    : QAbstractScrollArea(parent), _builder(std::move(builder)), _padding(padding)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    BaseScrollBehavior::apply(this);
    verticalScrollBar()->setSingleStep(int(kFallbackExtent));
    // A new text scale changes how tall the rows are.
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        _measured.reset();
        relayout();
    });
}

void LazyListView::setCount(int count)
{
    _count = std::max(0, count);
    // The pinned index refers to the old rows. They are dropped even when the count stays the
    // same, so new content gets new widgets and a new measurement.
    _pinned = -1;
    _dropAll();
    _measured.reset();
    relayout();
}

// Keeps the count, the pinned index and the measured height, unlike setCount().
void LazyListView::rebuildRows()
{
    _dropAll();
    relayout();
}

void LazyListView::rebuildRow(int index)
{
    // A row that is not built needs nothing: the builder makes it afresh when it comes into the
    // band.
    if (!_rows.contains(index))
        return;
    _dropRow(index);
    relayout();
}

void LazyListView::setRowExtent(std::optional<double> extent)
{
    _fixedExtent = extent;
    relayout();
}

double LazyListView::_innerWidth() const
{
    return std::max(0.0, viewport()->width() - _padding.left() - _padding.right());
}

// A fixed extent wins; otherwise the height is measured once and kept for as long as the inner
// width stays the same. An empty list gets the fallback, which is not stored, so the first real
// row is still measured.
double LazyListView::rowExtent() const
{
    if (_fixedExtent)
        return *_fixedExtent;
    const int width = int(_innerWidth());
    if (_measured && _measuredWidth == width)
        return *_measured;
    if (_count == 0)
        return kFallbackExtent;
    // Any built row serves; else a row made only to be measured.
    QWidget *sample = _rows.isEmpty() ? nullptr : *_rows.cbegin();
    const bool own = !sample;
    if (own)
        sample = _builder(0);
    const int height = sample->hasHeightForWidth() ? sample->heightForWidth(width) : sample->sizeHint().height();
    if (own)
        delete sample;
    // At least 1, because rowsInBand() divides by the extent and finds no rows for zero.
    _measured = std::max(1, height);
    _measuredWidth = width;
    return *_measured;
}

// Climbs to the direct child of the viewport and looks it up. A dropped row awaiting deletion is
// still such a child but no longer in _rows, and gives -1.
int LazyListView::indexOf(const QWidget *widget) const
{
    for (const QWidget *w = widget; w && w != viewport(); w = w->parentWidget()) {
        if (w->parentWidget() == viewport()) {
            for (auto it = _rows.cbegin(); it != _rows.cend(); ++it)
                if (it.value() == w)
                    return it.key();
            return -1;
        }
    }
    return -1;
}

void LazyListView::forEachRow(const std::function<void(QWidget *, int)> &fn) const
{
    QList<int> indexes = _rows.keys();
    // Sorted so that the rows are visited from top to bottom.
    std::sort(indexes.begin(), indexes.end());
    for (int index : indexes)
        fn(_rows.value(index), index);
}

double LazyListView::rowTop(int index) const
{
    return _padding.top() + index * rowExtent();
}

int LazyListView::scrollOffset() const
{
    return verticalScrollBar()->value();
}

// Scrolls only as far as needed. With top padding 16, extent 48 and a view of 96 at offset 0, row
// 3 spans 160 to 208 and the bar moves to 112.
void LazyListView::scrollToRow(int index)
{
    if (index < 0 || index >= _count)
        return;
    const double top = rowTop(index);
    const double bottom = top + rowExtent();
    const int view = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(int(std::floor(top)));
    else if (bottom > bar->value() + view)
        bar->setValue(int(std::ceil(bottom - view)));
}

QRectF LazyListView::rowGeometry(int index) const
{
    // rowTop() counts from the start of the content; taking off the offset gives viewport
    // coordinates.
    return {_padding.left(), rowTop(index) - scrollOffset(), _innerWidth(), rowExtent()};
}

QSize LazyListView::sizeHint() const
{
    return {360, int(std::ceil(lazyListHeight(std::min(_count, 12), rowExtent(), _padding)))};
}

void LazyListView::_dropRow(int index)
{
    QWidget *row = _rows.take(index);
    if (!row)
        return;
    // The row may be the sender of the change that drops it.
    row->hide();
    row->deleteLater();
}

void LazyListView::_dropAll()
{
    // Works on a copy of the keys, since _dropRow() removes entries from _rows.
    const QList<int> indexes = _rows.keys();
    for (int index : indexes)
        _dropRow(index);
    _built = {};
}

void LazyListView::_updateRange()
{
    const int content = int(std::ceil(lazyListHeight(_count, rowExtent(), _padding)));
    const int view = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    // A shorter range can pull the bar's value back, which calls scrollContentsBy() and so
    // relayout(); the _laying flag stops that inner call.
    bar->setRange(0, std::max(0, content - view));
    bar->setPageStep(view);
    bar->setSingleStep(int(rowExtent()));
}

void LazyListView::relayout()
{
    // Building a row can post layout work that lands back here.
    if (_laying)
        return;
    _laying = true;
    // Comes before the offset is read, as it may clamp the offset.
    _updateRange();
    const double extent = rowExtent();
    const double view = viewport()->height();
    RowSpan span = rowsInBand(_count, extent, _padding.top(), scrollOffset(), view);
    if (!span.isEmpty())
        span = {std::max(0, span.first - kOverscanRows), std::min(_count - 1, span.last + kOverscanRows)};

    // A row that holds the focus stays until the focus leaves it.
    const QWidget *focus = QApplication::focusWidget();
    const QList<int> indexes = _rows.keys();
    for (int index : indexes) {
        QWidget *row = _rows.value(index);
        // The pinned row is kept too, however far it is outside the band.
        if (!span.contains(index) && index != _pinned && !(focus && row->isAncestorOf(focus)))
            _dropRow(index);
    }
    for (int index = span.first; index <= span.last; ++index) {
        if (_rows.contains(index))
            continue;
        QWidget *row = _builder(index);
        // Setting a parent hides a widget, so the row needs show() below; a pinned row is left
        // hidden.
        row->setParent(viewport());
        _rows.insert(index, row);
        if (index != _pinned)
            row->show();
    }
    // Kept rows are placed again as well, because the offset, the width or the extent may have
    // changed.
    for (auto it = _rows.cbegin(); it != _rows.cend(); ++it)
        it.value()->setGeometry(rowGeometry(it.key()).toRect());
    _built = span;
    _laying = false;
}

void LazyListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void LazyListView::scrollContentsBy(int, int)
{
    // The deltas are not used: each row is placed from the bar's present value.
    relayout();
}

bool LazyListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QAbstractScrollArea::viewportEvent(event);
}

bool LazyListView::focusNextPrevChild(bool next)
{
    // Tab from the last focusable part of a row goes on to the next row,
    // built and scrolled into view first, as if every row were there.
    const int index = indexOf(QApplication::focusWidget());
    const int target = index + (next ? 1 : -1);
    if (index < 0 || target < 0 || target >= _count)
        return QAbstractScrollArea::focusNextPrevChild(next);
    QWidget *current = QApplication::focusWidget();
    QWidget *row = _rows.value(index);
    QWidget *candidate = next ? current->nextInFocusChain() : current->previousInFocusChain();
    // Looks for the next widget that Tab could reach, stopping after a full round. If it lies in
    // the same row, the default handling is enough.
    while (candidate && candidate != current && !(candidate->focusPolicy() & Qt::TabFocus && candidate->isVisible() &&
                                                  candidate->isEnabled()))
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    if (candidate && row->isAncestorOf(candidate))
        return QAbstractScrollArea::focusNextPrevChild(next);
    scrollToRow(target);
    // Scrolling does nothing when the row is already in view, so the layout is run explicitly to
    // make sure it is built.
    relayout();
    QWidget *targetRow = _rows.value(target);
    if (!targetRow)
        return QAbstractScrollArea::focusNextPrevChild(next);
    QList<QWidget *> parts;
    // Visibility is asked relative to the row, so it does not depend on whether the row itself is
    // on screen yet.
    for (QWidget *w : targetRow->findChildren<QWidget *>())
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(targetRow) && w->isEnabled())
            parts.append(w);
    // The row stands before its parts, so going backwards reaches it only when it has no focusable
    // part.
    if (targetRow->focusPolicy() & Qt::TabFocus)
        parts.prepend(targetRow);
    if (parts.isEmpty())
        return QAbstractScrollArea::focusNextPrevChild(next);
    (next ? parts.first() : parts.last())->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace marigold
