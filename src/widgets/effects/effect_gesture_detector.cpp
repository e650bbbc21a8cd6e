/*
 * Scales its child while a long press is held and reports the press. The recognizer's started and
 * ended signals set the target, and each tick of the animation writes the scale into the child's
 * paint frame, so the child's geometry stays as it is.
 */
#include "widgets/effects/effect_gesture_detector.h"

#include "widgets/effects/long_press.h"
#include "widgets/effects/motion.h"
#include "widgets/effects/paint_transform.h"
#include "widgets/layout/host_child.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QVariantAnimation>

namespace marigold {

EffectGestureDetector::EffectGestureDetector(QWidget *child, QWidget *parent, Scheduler *scheduler)
    : QWidget(parent)
    , _child(child)
    , _recognizer(new LongPressRecognizer(this, scheduler))
    , _scale(new QVariantAnimation(this))
{
    hostChild(this, child);
    _scale->setEasingCurve(curves::easeOut());
    // Equal ends give the animation a valid current value, so scale() returns 1.0 before the first
    // press.
    _scale->setStartValue(1.0);
    _scale->setEndValue(1.0);
    connect(_scale, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { paintTransformOf(_child)->setFrame({.scale = v.toDouble()}); });
    connect(_recognizer, &LongPressRecognizer::started, this, [this] {
        // The scaling is set going before listeners hear of the press.
        _scaleTo(kPressedScale);
        Q_EMIT longPressed();
    });
    connect(_recognizer, &LongPressRecognizer::ended, this, [this] { _scaleTo(1.0); });
}

double EffectGestureDetector::scale() const
{
    return _scale->currentValue().toDouble();
}

void EffectGestureDetector::_scaleTo(double target)
{
    _target = target;
    // The duration is read from the tokens on each call, so a changed one applies from the next
    // run.
    animateTo(*_scale, target, tokens().durations.toggle);
}

} // namespace marigold
