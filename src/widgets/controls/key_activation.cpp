/*
 * Makes Enter click a button, through one event filter shared by the buttons that pressOnEnter is
 * called on. isActivationKey is a separate test on a key event and uses the same key and modifier
 * checks.
 */
#include "widgets/controls/key_activation.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace marigold {

namespace {

bool isEnterKey(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

// Ctrl, Alt and Meta make a shortcut of the key.
bool isPlainKey(const QKeyEvent &event)
{
    // Shift and the keypad flag are masked out first; the numeric pad's Enter carries
    // KeypadModifier and would otherwise be taken for a shortcut.
    return (event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
}

// One filter serves every button.
class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto &key = *static_cast<QKeyEvent *>(event);
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // False passes the event on, so Ctrl+Enter or an Enter on a disabled button is left to the
        // usual handling.
        if (!button || !isEnterKey(key) || !isPlainKey(key) || !button->isEnabled())
            return false;
        // A held key presses once.
        if (!key.isAutoRepeat())
            button->click();
        // Repeats are consumed as well, so a held Enter does not travel on to the button or its
        // parents.
        return true;
    }
};

EnterPresses &enterPresses()
{
    static QPointer<EnterPresses> filter;
    if (!filter)
        filter = new EnterPresses(QCoreApplication::instance());
    return *filter;
}

} // namespace

bool isActivationKey(const QKeyEvent &event)
{
    const bool key = event.key() == Qt::Key_Space || event.key() == Qt::Key_Select || isEnterKey(event);
    return key && isPlainKey(event) && !event.isAutoRepeat();
}

void pressOnEnter(QAbstractButton *button)
{
    button->installEventFilter(&enterPresses());
}

} // namespace marigold
