/*
 * Turns a progress value, eased by the box before it reaches the transition, into an opacity and a
 * scale that the child's paint effect applies without resizing the child.
 */
#include "widgets/effects/fade_scale_enter.h"

#include "widgets/effects/animation_controller.h"
#include "widgets/effects/motion.h"
#include "widgets/layout/host_child.h"
#include "widgets/theme/theme_scope.h"

#include <algorithm>

namespace marigold {

PaintFrame fadeScaleEnterFrame(double t)
{
    // At t = 0.15 the opacity is 0.15 / 0.3 = 0.5.
    return {.opacity = std::clamp(t / 0.3, 0.0, 1.0),
            .scale = 0.7 + 0.3 * curveAt(curves::legacyDecelerate(), t)};
}

FadeScaleEnterTransition::FadeScaleEnterTransition(QWidget *child, QWidget *parent) : QWidget(parent), _child(child)
{
    hostChild(this, child);
}

void FadeScaleEnterTransition::setValue(double t)
{
    _value = t;
    paintTransformOf(_child)->setFrame(fadeScaleEnterFrame(t));
}

FadeScaleEnterBox::FadeScaleEnterBox(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _transition(new FadeScaleEnterTransition(child))
    , _controller(new AnimationController(tokens().durations.transition, this))
{
    hostChild(this, _transition);
    // Starts at opacity 0 and scale 0.7, so the child does not flash at full size before the first
    // tick.
    _transition->setValue(0);
    connect(_controller, &AnimationController::valueChanged, this,
            [this](double t) { _transition->setValue(curveAt(curves::easeInOut(), t)); });
}

void FadeScaleEnterBox::showEvent(QShowEvent *)
{
    // The exchange marks the entrance as played and tells whether it already was, so hiding and
    // showing the box again does not replay it.
    if (std::exchange(_played, true))
        return;
    _controller->forward();
}

} // namespace marigold
