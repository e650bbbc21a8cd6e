/*
 * Holds an anchor widget and pushes a popup route on the navigator above it when asked. _open is
 * set in open and cleared by _watch when the route has closed, so a second request in between does
 * nothing. Until then, moves and resizes of the box and resizes of its window recompute the
 * position, and positionChanged announces a new one.
 */
#include "widgets/menus/popup_box.h"

#include "common/timing.h"
#include "widgets/frame/navigator.h"
#include "widgets/menus/popup_route.h"

#include <QEvent>
#include <QVBoxLayout>

namespace marigold {

CommonPopupBox::CommonPopupBox(const std::function<QWidget *(Open open)> &targetBuilder, std::function<QWidget *()> popup,
                               QWidget *parent)
    : QWidget(parent)
    , _popup(std::move(popup))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The anchor may keep this action longer than the box lives, hence the weak pointer.
    column->addWidget(targetBuilder([self = QPointer<CommonPopupBox>(this)](QPointF offset) {
        if (self)
            self->open(offset);
    }));
}

void CommonPopupBox::open(QPointF offset)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || _open)
        return;
    _offset = offset;
    _updatePosition();
    _open = true;
    // The popup follows its anchor while the window changes.
    if (QWidget *top = window(); top != _watchedWindow) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = top;
        top->installEventFilter(this);
    }
    _route = new CommonPopupRoute(_popup(), this);
    detachTask(_watch(navigator->push(_route)), QStringLiteral("popup"));
}

QCoro::Task<void> CommonPopupBox::_watch(QCoro::Task<RouteResult> closed)
{
    // The box may be destroyed while this waits, so the guard, held in the coroutine, is asked
    // before _open is touched.
    const LifeGuard life = _life.guard();
    co_await std::move(closed);
    if (life.alive())
        _open = false;
}

void CommonPopupBox::_updatePosition()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    const QPointF next = QPointF(mapTo(navigator, QPoint(0, 0))) + _offset;
    if (next == _position)
        return;
    _position = next;
    Q_EMIT positionChanged();
}

bool CommonPopupBox::event(QEvent *event)
{
    if (_open && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        _updatePosition();
    return QWidget::event(event);
}

bool CommonPopupBox::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the window handles its resize, so the new place is read later, from
    // the event loop.
    if (_open && watched == _watchedWindow && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, [this] { _updatePosition(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

} // namespace marigold
