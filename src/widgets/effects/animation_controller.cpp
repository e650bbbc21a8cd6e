/*
 * Drives one number over time on a single QVariantAnimation and reports the number and its status
 * by signals. Starting a run halts the current one, sets the shared animation up afresh and starts
 * it; its ticks come back through _setValue and its natural end through _settle, which turns the
 * last heading into completed or dismissed. While _simulation is set, a tick is progress through a
 * spring; otherwise it is the value itself.
 */
#include "widgets/effects/animation_controller.h"

#include "widgets/theme/animation.h"

#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace marigold {

AnimationController::AnimationController(std::chrono::milliseconds duration, QObject *parent, double value)
    : QObject(parent)
    , _animation(new QVariantAnimation(this))
    , _duration(duration)
    , _value(std::clamp(value, 0.0, 1.0))
    , _target(_value)
    , _status(_value >= 1.0 ? AnimationStatus::completed : AnimationStatus::dismissed)
{
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) {
                // In a spring run, t goes evenly from 0 to 1: halfway through a 0.8 s spring the
                // position is read at 0.4 s, however long the run takes on the clock.
                const double t = v.toDouble();
                _setValue(_simulation ? _simulation->x(t * _simulationSeconds) : t);
            });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        if (_repeating)
            return;
        if (_simulation) {
            // A spring may come to rest slightly off its end, so the value is put exactly there.
            _setValue(_simulation->end());
            _simulation.reset();
        }
        _settle();
    });
}

bool AnimationController::isAnimating() const
{
    return _animation->state() == QAbstractAnimation::Running;
}

void AnimationController::animateTo(double target)
{
    target = std::clamp(target, 0.0, 1.0);
    _repeating = false;
    _simulation.reset();
    _animation->stop();
    _animation->setLoopCount(1);
    _target = target;
    const bool forwards = target > _value || (target == _value && target >= 1.0);
    const auto full = forwards ? _duration : _reverseDuration.value_or(_duration);
    // With a duration of 200 ms, an animation factor of 1 and no reverse duration, going from 0.5
    // to 0 takes 200 * 0.5 = 100 ms.
    const double distance = std::abs(target - _value);
    const auto scaled = scaledDuration(full);
    const int ms = int(std::llround(double(scaled.count()) * distance));
    if (ms <= 0) {
        _setValue(target);
        _settle();
        return;
    }
    // Listeners hear the new status before start(), so isAnimating() is still false inside their
    // handlers.
    _setStatus(forwards ? AnimationStatus::forward : AnimationStatus::reverse);
    // Drops the middle key that repeat(true) leaves behind; with it, this run would pass through 1
    // at half time.
    _animation->setKeyValues({});
    _animation->setStartValue(_value);
    _animation->setEndValue(target);
    _animation->setDuration(ms);
    _animation->start();
}

void AnimationController::animateWith(const SpringSimulation &simulation)
{
    _repeating = false;
    _animation->stop();
    // The run lasts until the spring rests; 10 s bounds one that never would.
    constexpr double kStep = 0.001;
    constexpr double kLongest = 10;
    double seconds = 0;
    while (seconds < kLongest && !simulation.isDone(seconds))
        seconds += kStep;
    // The factor stretches the time on the clock, while the spring is still sampled over its own
    // seconds.
    const double factor = animationFactor();
    const int ms = int(std::llround(seconds * 1000 * factor));
    _target = simulation.end();
    if (ms <= 0) {
        _simulation.reset();
        _setValue(simulation.end());
        // Set first because _settle reads the heading: a spring that ends at 0.4 then counts as
        // completed.
        _setStatus(AnimationStatus::forward);
        _settle();
        return;
    }
    _simulation = simulation;
    _simulationSeconds = seconds;
    _setStatus(AnimationStatus::forward);
    _animation->setLoopCount(1);
    _animation->setKeyValues({});
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setDuration(ms);
    _animation->start();
}

void AnimationController::setValue(double value)
{
    _repeating = false;
    _simulation.reset();
    _animation->stop();
    _target = std::clamp(value, 0.0, 1.0);
    _setValue(_target);
    _settle();
}

void AnimationController::repeat(bool reverse)
{
    _simulation.reset();
    _animation->stop();
    const auto scaled = scaledDuration(_duration);
    if (scaled.count() <= 0)
        return;
    _repeating = true;
    _animation->setKeyValues({});
    _animation->setStartValue(0.0);
    if (reverse)
        _animation->setKeyValueAt(0.5, 1.0);
    _animation->setEndValue(reverse ? 0.0 : 1.0);
    // The way back takes as long as the way up: 200 ms gives a loop of 400 ms with its peak in the
    // middle.
    _animation->setDuration(int(scaled.count()) * (reverse ? 2 : 1));
    _animation->setLoopCount(-1);
    _setStatus(AnimationStatus::forward);
    _animation->start();
}

// Keeps the value reached and does not call _settle, so an animateTo run cut short keeps forward
// or reverse as its status.
void AnimationController::stop()
{
    _repeating = false;
    _simulation.reset();
    _animation->stop();
    _target = _value;
}

// Does not clamp, so a spring's overshoot reaches the listeners.
void AnimationController::_setValue(double value)
{
    if (value == _value)
        return;
    _value = value;
    Q_EMIT valueChanged(_value);
}

void AnimationController::_setStatus(AnimationStatus status)
{
    if (status == _status)
        return;
    _status = status;
    Q_EMIT statusChanged(_status);
}

void AnimationController::_settle()
{
    // A run that stops between the ends counts as completed when it was
    // heading up, as dismissed otherwise.
    if (_value <= 0.0)
        _setStatus(AnimationStatus::dismissed);
    else if (_value >= 1.0 || _status == AnimationStatus::forward)
        _setStatus(AnimationStatus::completed);
    else
        _setStatus(AnimationStatus::dismissed);
}

} // namespace marigold
