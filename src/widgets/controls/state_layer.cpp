/*
 * Turns a control's hover, press and focus ring into one tint opacity that fades between levels.
 * An event filter on the owner keeps the hover and press flags, and the ring reports its own
 * changes; both lead to _retarget, which picks the level and starts the fade. Each animation step
 * repaints the owner, whose painting code then calls paint or paintTint.
 */
#include "widgets/controls/state_layer.h"

#include "widgets/controls/focus_ring.h"
#include "widgets/controls/key_activation.h"
#include "widgets/paint/shapes.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

namespace marigold {

namespace {

constexpr double kHoverOpacity = 0.08;
constexpr double kPressOpacity = 0.10;
constexpr double kFocusOpacity = 0.10;

} // namespace

StateLayer::StateLayer(QWidget *owner)
    : QObject(owner), _owner(owner), _animation(new QVariantAnimation(this)), _ring(new FocusRing(owner))
{
    _animation->setStartValue(0.0);
    _animation->setEndValue(0.0);
    connect(_animation, &QVariantAnimation::valueChanged, owner, qOverload<>(&QWidget::update));
    connect(_ring, &FocusRing::shownChanged, this, &StateLayer::_retarget);
    owner->installEventFilter(this);
    if (auto *button = qobject_cast<QAbstractButton *>(owner))
        pressOnEnter(button);
}

double StateLayer::opacity() const
{
    // A disabled owner loses the tint at once, whatever the fade has reached.
    return _owner->isEnabled() ? _animation->currentValue().toDouble() : 0.0;
}

void StateLayer::paint(QPainter &painter, const QPainterPath &shape, const QColor &color) const
{
    paintTint(painter, shape, color);
    _ring->paint(painter, shape);
}

void StateLayer::paintTint(QPainter &painter, const QPainterPath &shape, const QColor &color) const
{
    const double o = opacity();
    if (o <= 0)
        return;
    QColor tint = color;
    // The opacity scales the colour's own alpha: a half transparent colour at 0.08 is drawn at
    // 0.04.
    tint.setAlphaF(float(o * color.alphaF()));
    fillShape(painter, shape, tint);
}

bool StateLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _owner)
        return false;
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::Enter:
        _hovered = true;
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        // Leaving ends the press as well, so the pressed tint does not wait for a release.
        _hovered = _pressed = false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        _pressed = true;
        break;
    case QEvent::MouseButtonRelease:
        _pressed = false;
        break;
    default:
        return false;
    }
    _retarget();
    // Events are only observed here; the owner still has to receive them.
    return false;
}

void StateLayer::_retarget()
{
    // Press wins over focus and focus over hover, and the levels do not add up.
    const double target = _pressed ? kPressOpacity : _ring->isShown() ? kFocusOpacity : _hovered ? kHoverOpacity : 0.0;
    // qFuzzyCompare is unreliable against zero, a usual target here, hence the 1 on both sides. A
    // fade already on its way to the target is not restarted.
    if (qFuzzyCompare(1 + _animation->endValue().toDouble(), 1 + target) &&
        _animation->state() == QAbstractAnimation::Running)
        return;
    const Durations &d = tokens().durations;
    // The opacity on show decides the duration, so going from pressed at 0.10 to hovered at 0.08
    // counts as an exit.
    animateTo(*_animation, target, target > opacity() ? d.enter : d.exit);
}

void setUpPressable(QWidget *control)
{
    control->setAttribute(Qt::WA_Hover);
    control->setCursor(Qt::PointingHandCursor);
    control->setFocusPolicy(Qt::TabFocus);
    followThemeChanges(control);
}

} // namespace marigold
