/*
 * Handles a left press, the moves while it is held and its release by setting the button's down
 * state and emitting its signals directly. A dynamic property on the button ties the three
 * together: an accepted press sets it, moves and releases act only while it is set, and the
 * release clears it.
 */
#include "widgets/controls/quiet_press.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPointer>

namespace marigold {

namespace {

constexpr const char *kHeld = "marigoldQuietPress";

// Where QAbstractButton would hit-test; hitButton itself is protected.
bool pressedInside(const QAbstractButton &button, const QMouseEvent *event)
{
    return button.rect().contains(event->position().toPoint());
}

} // namespace

bool pressQuietly(QAbstractButton &button, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !pressedInside(button, event))
        return false;
    button.setProperty(kHeld, true);
    button.setDown(true);
    Q_EMIT button.pressed();
    event->accept();
    return true;
}

bool moveQuietly(QAbstractButton &button, QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !button.property(kHeld).toBool())
        return false;
    const bool inside = pressedInside(button, event);
    if (button.isDown() != inside)
        button.setDown(inside);
    event->accept();
    return true;
}

bool releaseQuietly(QAbstractButton &button, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !button.property(kHeld).toBool())
        return false;
    button.setProperty(kHeld, false);
    button.setDown(false);
    if (!pressedInside(button, event)) {
        // A release outside ends the hold without a click, yet returns true because the event has
        // been dealt with.
        event->ignore();
        return true;
    }
    event->accept();
    // A slot connected to released may delete the button, so clicked is emitted only if it still
    // exists.
    QPointer<QAbstractButton> alive(&button);
    Q_EMIT button.released();
    if (alive)
        Q_EMIT button.clicked(button.isChecked());
    return true;
}

} // namespace marigold
