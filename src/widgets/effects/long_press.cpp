/*
 * Recognises a held left button by filtering the events of the target and its descendants. A press
 * records the widget and schedules the timeout; wandering off or releasing early cancels it. If
 * the timeout runs, the pressed widget gets a synthetic release and the state turns long until the
 * real release. That release is the one event the filter swallows.
 */
#include "widgets/effects/long_press.h"

#include "common/scheduler.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QWidget>

namespace marigold {

LongPressRecognizer::LongPressRecognizer(QWidget *target, Scheduler *scheduler)
    : QObject(target)
    , _target(target)
    , _scheduler(scheduler ? scheduler : &systemScheduler())
{
    _watch(target);
}

LongPressRecognizer::~LongPressRecognizer()
{
    // The scheduled call captures a raw `this`, so it must not outlive the recognizer.
    if (_pending)
        _pending->cancel();
}

void LongPressRecognizer::_watch(QWidget *widget)
{
    // Installing the same filter again only moves it to the front, so watching a widget twice does
    // not deliver its events twice.
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool LongPressRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        auto *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            _watch(static_cast<QWidget *>(child));
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press travels up from the widget under the pointer; the first
        // one seen is that widget.
        if (mouse->button() != Qt::LeftButton || _pressed || _long)
            return false;
        _pressed = static_cast<QWidget *>(watched);
        _pressGlobal = mouse->globalPosition().toPoint();
        _pending = _scheduler->callLater(kTimeout, [this] { _recognize(); });
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Distance is the sum of both axes: a move of (9, 9) gives 18 and still counts, (10, 9)
        // gives 19 and cancels.
        if (_pressed && !_long && (mouse->globalPosition().toPoint() - _pressGlobal).manhattanLength() > kSlop)
            _cancel();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The release sent by _recognize() passes through this filter too; without the
        // `_synthesizing` test it would end the long press at once.
        if (mouse->button() != Qt::LeftButton || _synthesizing)
            return false;
        if (_long) {
            // Swallowed wherever it travels: the control was already let go.
            _long = false;
            _cancel();
            Q_EMIT ended();
            return true;
        }
        _cancel();
        return false;
    }
    default:
        return false;
    }
}

void LongPressRecognizer::_cancel()
{
    if (_pending)
        _pending->cancel();
    _pending.reset();
    _pressed = nullptr;
}

void LongPressRecognizer::_recognize()
{
    _pending.reset();
    // The control may be deleted while the button is held; the guarded pointer is then null and no
    // long press starts.
    QPointer<QWidget> pressed = _pressed;
    if (!pressed)
        return;
    // Set before the release is sent, so isLongPressing() already answers true to handlers which
    // that release triggers.
    _long = true;
    // Let go of the control far away from it, so it drops its pressed look
    // without a click.
    const QPointF far(-1e6, -1e6);
    QMouseEvent release(QEvent::MouseButtonRelease, far, pressed->mapToGlobal(far), Qt::LeftButton, Qt::NoButton,
                        QApplication::keyboardModifiers());
    _synthesizing = true;
    QApplication::sendEvent(pressed, &release);
    _synthesizing = false;
    Q_EMIT started(_pressGlobal);
}

} // namespace marigold
