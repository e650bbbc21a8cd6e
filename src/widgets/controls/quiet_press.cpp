#include "widgets/controls/quiet_press.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPointer>

namespace marigold {

namespace {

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
    button.setDown(true);
    Q_EMIT button.pressed();
    event->accept();
    return true;
}

bool releaseQuietly(QAbstractButton &button, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !button.isDown())
        return false;
    button.setDown(false);
    if (!pressedInside(button, event)) {
        event->ignore();
        return true;
    }
    event->accept();
    QPointer<QAbstractButton> alive(&button);
    Q_EMIT button.released();
    if (alive)
        Q_EMIT button.clicked(button.isChecked());
    return true;
}

} // namespace marigold
