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

int reorderSlot(const QList<double> &otherCentres, double draggedCentre)
{
    return int(std::count_if(otherCentres.begin(), otherCentres.end(), [&](double c) { return c < draggedCentre; }));
}

int reportedNewIndex(int oldIndex, int slot)
{
    return slot >= oldIndex ? slot + 1 : slot;
}

ReorderableList::ReorderableList(QMarginsF padding, Scheduler *scheduler, QWidget *parent)
    : QWidget(parent), _padding(padding), _longPress(new LongPressRecognizer(this, scheduler)),
      _lift(new AnimationController(kLiftDuration, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(_longPress, &LongPressRecognizer::started, this, [this](QPoint global) {
        const QPointF at = mapFromGlobal(QPointF(global));
        for (int i = 0; i < _rows.size(); ++i) {
            if (_rows[i]->geometry().contains(at.toPoint())) {
                startDrag(i, at);
                return;
            }
        }
    });
    connect(_longPress, &LongPressRecognizer::ended, this, [this] {
        if (isDragging())
            drop();
    });
}

void ReorderableList::setRows(const QList<QWidget *> &rows)
{
    if (isDragging()) {
        delete _proxy.data();
        _dragIndex = -1;
        qApp->removeEventFilter(this);
    }
    // A row may be the sender of the change that replaces it.
    for (QWidget *row : std::as_const(_rows)) {
        row->hide();
        row->deleteLater();
    }
    _rows = rows;
    for (QWidget *row : _rows) {
        row->setParent(this);
        row->show();
    }
    updateGeometry();
    _layout();
}

double ReorderableList::_rowHeight(QWidget *row, double width) const
{
    return row->hasHeightForWidth() ? row->heightForWidth(int(width)) : row->sizeHint().height();
}

int ReorderableList::heightForWidth(int width) const
{
    const double inner = width - _padding.left() - _padding.right();
    double height = _padding.top() + _padding.bottom();
    for (QWidget *row : _rows)
        height += _rowHeight(row, inner);
    return int(std::ceil(height));
}

QSize ReorderableList::sizeHint() const
{
    const int width = 360;
    return {width, heightForWidth(width)};
}

QSize ReorderableList::minimumSizeHint() const
{
    return {0, 0};
}

void ReorderableList::resizeEvent(QResizeEvent *)
{
    _layout();
}

bool ReorderableList::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        _layout();
    }
    return QWidget::event(event);
}

int ReorderableList::_slot() const
{
    const double width = this->width() - _padding.left() - _padding.right();
    QList<double> centres;
    double y = _padding.top();
    for (int i = 0; i < _rows.size(); ++i) {
        if (i == _dragIndex)
            continue;
        const double h = _rowHeight(_rows[i], width);
        centres.append(y + h / 2);
        y += h;
    }
    const double dragged = _rowHeight(_rows[_dragIndex], width);
    return reorderSlot(centres, _proxyTop + dragged / 2);
}

void ReorderableList::_layout()
{
    const double width = this->width() - _padding.left() - _padding.right();
    const int slot = isDragging() ? _slot() : -1;
    const double gap = isDragging() ? _rowHeight(_rows[_dragIndex], width) : 0;
    double y = _padding.top();
    int k = 0;
    for (int i = 0; i < _rows.size(); ++i) {
        if (i == _dragIndex)
            continue;
        if (k == slot)
            y += gap;
        const double h = _rowHeight(_rows[i], width);
        _rows[i]->setGeometry(QRectF(_padding.left(), y, width, h).toRect());
        y += h;
        ++k;
    }
    if (_proxy)
        _proxy->setGeometry(QRectF(_padding.left(), _proxyTop, width, gap).toRect());
}

void ReorderableList::startDrag(int index, QPointF at)
{
    if (isDragging() || index < 0 || index >= _rows.size())
        return;
    QWidget *row = _rows[index];
    _dragIndex = index;
    _grabOffset = at.y() - row->y();
    _proxyTop = row->y();
    QWidget *proxy = _proxyBuilder ? _proxyBuilder(index) : new PictureProxy(row);
    _proxy = commonProxyDecorator(proxy, index, _lift);
    _proxy->setParent(this);
    _proxy->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->hide();
    _layout();
    _proxy->show();
    _proxy->raise();
    _lift->setValue(0);
    _lift->forward();
    qApp->installEventFilter(this);
}

void ReorderableList::dragTo(QPointF at)
{
    if (!isDragging())
        return;
    const double maxTop = height() - _padding.bottom() - (_proxy ? _proxy->height() : 0);
    _proxyTop = std::clamp(at.y() - _grabOffset, _padding.top(), std::max(_padding.top(), maxTop));
    _layout();
}

void ReorderableList::drop()
{
    if (!isDragging())
        return;
    qApp->removeEventFilter(this);
    const int from = _dragIndex;
    const int slot = _slot();
    delete _proxy.data();
    _dragIndex = -1;
    _rows[from]->show();
    _layout();
    if (slot != from)
        Q_EMIT reordered(from, reportedNewIndex(from, slot));
}

bool ReorderableList::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && isDragging()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        dragTo(mapFromGlobal(mouse->globalPosition()));
    }
    return false;
}

} // namespace marigold
