/*
 * Shows one of two children and moves between them with two animations: one drives the fade and
 * slide, the other the widget's own size. The status of the first decides which child is on top,
 * and that child sets the target size. A change of state restacks the children, which may retarget
 * the size; a change of size lays them out again, and each layout ends by refreshing the paint
 * frames.
 */
#include "widgets/effects/cross_slide.h"

#include "widgets/accessibility/kit_accessible.h"
#include "widgets/effects/animation_controller.h"
#include "widgets/effects/motion.h"
#include "widgets/layout/layout_helpers.h"

#include <QEvent>
#include <QStyle>

#include <cmath>

namespace marigold {

// With linear curves, t = 0.25 and both widths 200, the first child has opacity 0.75 and sits at
// -50, and the second has opacity 0.25 and sits at 150.
CrossSlideFrames crossSlideFrames(double t, const QEasingCurve &firstCurve, const QEasingCurve &secondCurve,
                                  double firstWidth, double secondWidth)
{
    const double firstOpacity = 1.0 - curveAt(firstCurve, t);
    const double secondOpacity = curveAt(secondCurve, t);
    CrossSlideFrames f;
    f.first.opacity = firstOpacity;
    f.first.translation = QPointF(-(1.0 - firstOpacity) * firstWidth, 0);
    f.second.opacity = secondOpacity;
    f.second.translation = QPointF((1.0 - secondOpacity) * secondWidth, 0);
    return f;
}

AnimatedCrossSlide::AnimatedCrossSlide(QWidget *first, QWidget *second, CrossSlideState state,
                                       CrossSlideOptions options, QWidget *parent)
    : QWidget(parent)
    , _first(first)
    , _second(second)
    , _state(state)
    , _options(std::move(options))
    , _controller(new AnimationController(_options.duration, this, state == CrossSlideState::showSecond ? 1 : 0))
    , _sizeController(new AnimationController(_options.duration, this, 1))
{
    // Reparenting hides a widget, so the children stay hidden until _restack shows the one on top.
    _first->setParent(this);
    _second->setParent(this);
    connect(_controller, &AnimationController::valueChanged, this, [this] { _apply(); });
    connect(_controller, &AnimationController::statusChanged, this, [this] {
        _restack();
        _apply();
    });
    connect(_sizeController, &AnimationController::valueChanged, this, [this] {
        updateGeometry();
        _layout();
    });
    // Must come before _restack: with the target already equal to _sizeTo, no size animation runs
    // at construction.
    _sizeFrom = _sizeTo = _targetSize();
    _restack();
    _apply();
}

void AnimatedCrossSlide::setState(CrossSlideState state)
{
    if (state == _state)
        return;
    _state = state;
    if (state == CrossSlideState::showSecond)
        _controller->forward();
    else
        _controller->reverse();
    // The restack triggered by statusChanged ran before the animation started and hid the child
    // underneath. Doing it again now, with isAnimating() true, brings that child back for the
    // move.
    _restack();
    _apply();
}

double AnimatedCrossSlide::value() const
{
    return _controller->value();
}

bool AnimatedCrossSlide::isAnimating() const
{
    return _controller->isAnimating() || _sizeController->isAnimating();
}

QWidget *AnimatedCrossSlide::topChild() const
{
    // Goes by the heading and not by the value, so a reversal halfway swaps the children at once.
    const AnimationStatus s = _controller->status();
    return s == AnimationStatus::forward || s == AnimationStatus::completed ? _second : _first;
}

QSize AnimatedCrossSlide::sizeHint() const
{
    const double t = curveAt(_options.sizeCurve, _sizeController->value());
    return {int(std::lround(lerp(_sizeFrom.width(), _sizeTo.width(), t))),
            int(std::lround(lerp(_sizeFrom.height(), _sizeTo.height(), t)))};
}

bool AnimatedCrossSlide::event(QEvent *event)
{
    // There is no QLayout here, so a child whose size hint changed makes itself known by this
    // event.
    if (event->type() == QEvent::LayoutRequest)
        _retargetSize();
    return QWidget::event(event);
}

void AnimatedCrossSlide::resizeEvent(QResizeEvent *)
{
    _layout();
}

void AnimatedCrossSlide::_restack()
{
    QWidget *top = topChild();
    QWidget *bottom = top == _first ? _second : _first;
    top->raise();
    top->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    bottom->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (_options.excludeBottomFocus && (bottom->isAncestorOf(focusWidget()) || bottom == focusWidget()))
        bottom->clearFocus();
    top->show();
    // At rest the child underneath is fully faded: hidden, it costs nothing
    // and stays out of the focus chain.
    bottom->setVisible(_controller->isAnimating());
    announceChildrenChanged(this);
    _retargetSize();
}

void AnimatedCrossSlide::_retargetSize()
{
    const QSize target = _targetSize();
    // Restacking happens several times in one switch; an unchanged target must not restart the
    // size animation.
    if (target == _sizeTo)
        return;
    // Taken before _sizeTo and the controller change, so the run starts from the size shown now.
    // Halfway from 100 to 200 with a linear curve, a new target of 300 runs from 150 to 300.
    _sizeFrom = sizeHint();
    _sizeTo = target;
    _sizeController->setValue(0);
    _sizeController->forward();
    // If the size controller already stood at 0, setValue reported nothing, so the hint and the
    // layout are refreshed here.
    updateGeometry();
    _layout();
}

QSize AnimatedCrossSlide::_targetSize() const
{
    // A negative side, as in an invalid hint, becomes 0.
    return effectiveSizeHint(topChild()).expandedTo(QSize(0, 0));
}

void AnimatedCrossSlide::_apply()
{
    const CrossSlideFrames f = crossSlideFrames(_controller->value(), _options.firstCurve, _options.secondCurve,
                                                _first->width(), _second->width());
    paintTransformOf(_first)->setFrame(f.first);
    paintTransformOf(_second)->setFrame(f.second);
}

void AnimatedCrossSlide::_layout()
{
    // The content keeps the top child's size and sits at the alignment
    // inside the (animating) box; the box clips it.
    const QRect stack = QStyle::alignedRect(layoutDirection(), _options.alignment, _sizeTo, rect());
    QWidget *top = topChild();
    QWidget *bottom = top == _first ? _second : _first;
    top->setGeometry(stack);
    const int bottomHeight =
        bottom->hasHeightForWidth() ? bottom->heightForWidth(stack.width()) : effectiveSizeHint(bottom).height();
    bottom->setGeometry(stack.left(), stack.top(), stack.width(), std::max(0, bottomHeight));
    // The slide distances depend on the children's widths, which may have just changed.
    _apply();
}

} // namespace marigold
