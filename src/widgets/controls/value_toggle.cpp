/*
 * Implements a toggle that never flips itself: a click only emits the opposite of the current
 * value, and the display changes when the owner answers with setValue. Mouse events are offered to
 * the quiet press helpers first and reach the button's own handling only when those decline.
 */
#include "widgets/controls/value_toggle.h"

#include "widgets/accessibility/kit_accessible.h"
#include "widgets/controls/quiet_press.h"
#include "widgets/controls/state_layer.h"
#include "widgets/theme/theme_scope.h"

namespace marigold {

ValueToggle::ValueToggle(bool value, QWidget *parent)
    : QAbstractButton(parent), _value(value), _layer(new StateLayer(this))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT changed(!_value); });
    followThemeChanges(this);
}

void ValueToggle::mousePressEvent(QMouseEvent *event)
{
    if (!pressQuietly(*this, event))
        QAbstractButton::mousePressEvent(event);
}

void ValueToggle::mouseMoveEvent(QMouseEvent *event)
{
    if (!moveQuietly(*this, event))
        QAbstractButton::mouseMoveEvent(event);
}

void ValueToggle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!releaseQuietly(*this, event))
        QAbstractButton::mouseReleaseEvent(event);
}

void ValueToggle::setValue(bool value)
{
    if (value == _value)
        return;
    // Stored before the hook and the announcement, so that both find the new value.
    _value = value;
    _onValueSet();
    announceChecked(this);
    update();
}

} // namespace marigold
