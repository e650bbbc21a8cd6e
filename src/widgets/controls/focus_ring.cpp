/*
 * Decides when a control shows a focus ring, and paints it. One application-wide filter,
 * InputModality, records whether keys or a pointer came last, while each FocusRing filters its
 * owner's focus and enabled events. Both paths end in FocusRing::_refresh, which combines focus,
 * enabled state and modality and repaints the owner only on a change.
 */
#include "widgets/controls/focus_ring.h"

#include "widgets/theme/theme_scope.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPointer>
#include <QWidget>

namespace marigold {

namespace {

constexpr double kFocusRingWidth = 2;
// The surface line between the ring and the control's own container.
constexpr double kFocusRingGap = 1;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

// The part of the shape within `width` of its outline.
QPainterPath innerBand(const QPainterPath &shape, double width)
{
    // A stroke lies half on each side of the outline, so it is made twice as wide and the shape
    // cuts off the outer half: a width of 3 strokes 6 and keeps the inner 3.
    QPainterPathStroker stroker;
    stroker.setWidth(2 * width);
    stroker.setJoinStyle(Qt::MiterJoin);
    return shape.intersected(stroker.createStroke(shape));
}

} // namespace

InputModality::InputModality(QObject *parent) : QObject(parent)
{
    // A filter on the application object sees an event before the receiver's own filters do, so
    // the modality is up to date when a FocusRing handles the same event.
    QCoreApplication::instance()->installEventFilter(this);
}

InputModality &InputModality::instance()
{
    // Made on the application, so it goes with it.
    static QPointer<InputModality> modality;
    // The QPointer turns null when the application deletes the object, so a later call makes a new
    // one instead of following a dangling pointer. An application object must exist by then.
    if (!modality)
        modality = new InputModality(QCoreApplication::instance());
    return *modality;
}

bool InputModality::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!isModifierKey(static_cast<QKeyEvent *>(event)->key()))
            _set(true);
        break;
    case QEvent::FocusIn: {
        // Focus moved on by Tab, also when a program asks for it that way.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Other reasons, such as a window becoming active, leave the modality as it was.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            _set(true);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        _set(false);
        break;
    default:
        break;
    }
    // The filter only observes; false lets the event go on to its receiver.
    return false;
}

void InputModality::_set(bool keyboard)
{
    if (std::exchange(_keyboard, keyboard) == keyboard)
        return;
    // Only the control with the focus can show a ring, so only it is told.
    if (QWidget *focused = QApplication::focusWidget()) {
        // Rings are direct children of their owner, so the search stops there and leaves the rings
        // of nested controls alone. _keyboard is already stored at this point, as _refresh reads
        // it back.
        for (FocusRing *ring : focused->findChildren<FocusRing *>(QString(), Qt::FindDirectChildrenOnly))
            ring->_refresh();
    }
    Q_EMIT changed(keyboard);
}

FocusRing::FocusRing(QWidget *owner) : QObject(owner), _owner(owner)
{
    owner->installEventFilter(this);
    (void)InputModality::instance();
}

void FocusRing::paint(QPainter &painter, const QPainterPath &shape) const
{
    if (_shown)
        paintFocusRing(painter, shape);
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _owner &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut || event->type() == QEvent::EnabledChange))
        _refresh();
    return false;
}

void FocusRing::_refresh()
{
    const bool shown = _owner->hasFocus() && _owner->isEnabled() && InputModality::instance().isKeyboard();
    if (std::exchange(_shown, shown) == shown)
        return;
    _owner->update();
    Q_EMIT shownChanged(shown);
}

void paintFocusRing(QPainter &painter, const QPainterPath &shape)
{
    const SchemeColors &c = tokens().colors;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The order matters: the surface colour is laid 3 deep first, then the secondary colour covers
    // the outer 2, leaving a line of 1 on the inner side.
    painter.fillPath(innerBand(shape, kFocusRingWidth + kFocusRingGap), c.surface);
    painter.fillPath(innerBand(shape, kFocusRingWidth), c.secondary);
    painter.restore();
}

} // namespace marigold
