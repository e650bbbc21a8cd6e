/*
 * Drags a row of a lazily built list to a new place. A long press starts the drag, which hides the
 * row and shows a copy; an event filter on the application passes mouse moves to dragTo, and the
 * end of the press drops the row. The other rows make room through rowGeometry, which derives
 * their places from _proxyTop, so relayout has to follow when it changes. The order of the rows is
 * not changed here: the reordered signal reports the move to whoever owns the data.
 */
#include "widgets/lists/reorderable_list.h"

#include "widgets/effects/animation_controller.h"
#include "widgets/effects/long_press.h"
#include "widgets/lists/drag_markers.h"
#include "widgets/theme/theme_scope.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace marigold {

namespace {

constexpr std::chrono::milliseconds kLiftDuration{150};

// The dragged copy when the list has no builder for one: a picture of the row.
class PictureProxy : public QWidget {
public:
    explicit PictureProxy(QWidget *row) : _picture(row->grab()) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawPixmap(rect(), _picture); }

private:
    QPixmap _picture;
};

} // namespace

// With rows of 50 from 0, a copy at 120 gives 2.4 and so slot 3: the rows at 0, 50 and 100 lie
// above it. At exactly 100 the slot is 2, as a row level with the copy does not count.
int reorderSlot(int others, double extent, double top, double draggedTop)
{
    if (others <= 0 || extent <= 0)
        return 0;
    // Other row k has its middle above the dragged one's when k < this.
    const double above = (draggedTop - top) / extent;
    if (above <= 0)
        return 0;
    return int(std::min(double(others), std::ceil(above)));
}

int reportedNewIndex(int oldIndex, int slot)
{
    return slot >= oldIndex ? slot + 1 : slot;
}

ReorderableList::ReorderableList(RowBuilder builder, QMarginsF padding, Scheduler *scheduler, QWidget *parent)
    : LazyListView(std::move(builder), padding, parent), _longPress(new LongPressRecognizer(viewport(), scheduler)),
      _lift(new AnimationController(kLiftDuration, this))
{
    connect(_longPress, &LongPressRecognizer::started, this, [this](QPoint global) {
        const QPointF at = viewport()->mapFromGlobal(QPointF(global));
        const int index = indexOf(viewport()->childAt(at.toPoint()));
        if (index >= 0)
            startDrag(index, at);
    });
    connect(_longPress, &LongPressRecognizer::ended, this, [this] {
        if (isDragging())
            drop();
    });
}

ReorderableList::~ReorderableList()
{
    if (isDragging())
        qApp->removeEventFilter(this);
}

void ReorderableList::setCount(int count)
{
    // This goes first, as the dragged index and the pinned row belong to the old rows.
    _cancelDrag();
    LazyListView::setCount(count);
}

void ReorderableList::_cancelDrag()
{
    if (!isDragging())
        return;
    qApp->removeEventFilter(this);
    delete _proxy.data();
    _dragIndex = -1;
    setPinnedRow(-1);
}

int ReorderableList::_slot() const
{
    return reorderSlot(count() - 1, rowExtent(), padding().top(), _proxyTop);
}

QRectF ReorderableList::rowGeometry(int index) const
{
    if (!isDragging() || index == _dragIndex)
        return LazyListView::rowGeometry(index);
    // The others close the dragged row's gap and open one at its slot.
    const int k = index < _dragIndex ? index : index - 1;
    const double extent = rowExtent();
    // Of five rows 50 high with row 1 dragged to slot 3, rows 0, 2 and 3 sit at 0, 50 and 100 and
    // row 4 at 200, leaving 150 free.
    const double top = padding().top() + k * extent + (k >= _slot() ? extent : 0);
    QRectF box = LazyListView::rowGeometry(index);
    box.moveTop(top - scrollOffset());
    return box;
}

void ReorderableList::startDrag(int index, QPointF at)
{
    QWidget *row = rowAt(index);
    if (isDragging() || !row)
        return;
    _dragIndex = index;
    setPinnedRow(index);
    _proxyTop = rowTop(index);
    // In content coordinates, a press at 75 with a scroll of 40 on a row at 100 is 15 into it, and
    // dragTo keeps that distance.
    _grabOffset = at.y() + scrollOffset() - _proxyTop;
    QWidget *proxy = _proxyBuilder ? _proxyBuilder(index) : new PictureProxy(row);
    _proxy = commonProxyDecorator(proxy, index, _lift);
    _proxy->setParent(viewport());
    _proxy->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->hide();
    relayout();
    _proxy->setGeometry(QRectF(padding().left(), _proxyTop - scrollOffset(), row->width(), rowExtent()).toRect());
    _proxy->show();
    _proxy->raise();
    _lift->setValue(0);
    _lift->forward();
    // The widget that took the press goes on receiving the moves, so the list would not see them
    // by itself.
    qApp->installEventFilter(this);
}

void ReorderableList::dragTo(QPointF at)
{
    if (!isDragging())
        return;
    const double top = padding().top();
    // The max keeps the upper bound from falling below the lower one, which std::clamp requires.
    const double last = top + std::max(0, count() - 1) * rowExtent();
    _proxyTop = std::clamp(at.y() + scrollOffset() - _grabOffset, top, last);
    relayout();
    if (_proxy)
        _proxy->move(_proxy->x(), int(std::lround(_proxyTop - scrollOffset())));
}

void ReorderableList::drop()
{
    if (!isDragging())
        return;
    // Kept because _cancelDrag sets _dragIndex to -1.
    const int from = _dragIndex;
    const int slot = _slot();
    _cancelDrag();
    if (QWidget *row = rowAt(from))
        row->show();
    relayout();
    // Emitted last, with the drag state cleared, so a handler that calls setCount finds no drag to
    // cancel.
    if (slot != from)
        Q_EMIT reordered(from, reportedNewIndex(from, slot));
}

bool ReorderableList::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && isDragging()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        dragTo(viewport()->mapFromGlobal(mouse->globalPosition()));
    }
    return false;
}

} // namespace marigold
