/*
 * Runs the widgets' value animations under one process-wide speed factor. animateTo picks the
 * start value and hands over to animateFromTo, which scales the duration at the moment of
 * starting, so a later change of the factor leaves a running animation at its old length.
 * ProgressAnimation takes the same path, and its valueChanged handler keeps the latest number and
 * asks the owner to repaint.
 */
#include "widgets/theme/animation.h"

#include <QVariantAnimation>
#include <QWidget>

#include <atomic>
#include <cmath>

namespace marigold {

namespace {
std::atomic<double> &factor()
{
    static std::atomic<double> value{1.0};
    return value;
}
} // namespace

double animationFactor()
{
    return factor().load();
}

void setAnimationFactor(double value)
{
    // Negative, NaN and infinite factors are stored as 0, so they end animations at once.
    factor().store(std::isfinite(value) && value > 0 ? value : 0.0);
}

std::chrono::milliseconds scaledDuration(std::chrono::milliseconds duration)
{
    return std::chrono::milliseconds(std::llround(double(duration.count()) * animationFactor()));
}

void animateTo(QVariantAnimation &animation, const QVariant &end, std::chrono::milliseconds duration)
{
    // Restart from wherever the value is now, so an interrupted animation does not jump.
    const QVariant from = animation.currentValue().isValid() ? animation.currentValue() : end;
    animateFromTo(animation, from, end, duration);
}

void animateFromTo(QVariantAnimation &animation, const QVariant &from, const QVariant &end,
                   std::chrono::milliseconds duration)
{
    // start() does nothing on a running animation, so it has to be stopped first to begin again
    // from time 0.
    animation.stop();
    const auto scaled = scaledDuration(duration);
    animation.setStartValue(from);
    animation.setEndValue(end);
    if (scaled.count() <= 0) {
        // Qt would still wait for its next animation tick; end now instead.
        animation.setDuration(1);
        animation.start();
        // Time 1 is the end of the 1 ms run, so the end value is set here.
        animation.setCurrentTime(1);
        return;
    }
    animation.setDuration(int(scaled.count()));
    animation.start();
}

ProgressAnimation::ProgressAnimation(QWidget *owner)
    : _animation(std::make_unique<QVariantAnimation>())
{
    _animation->setStartValue(1.0);
    _animation->setEndValue(1.0);
    QObject::connect(_animation.get(), &QVariantAnimation::valueChanged, owner, [this, owner](const QVariant &value) {
        _value = value.toDouble();
        owner->update();
    });
}

ProgressAnimation::~ProgressAnimation() = default;

void ProgressAnimation::restart(std::chrono::milliseconds duration)
{
    // Has to come before the start: with a scaled duration of 0 the call below already delivers 1.
    _value = 0;
    animateFromTo(*_animation, 0.0, 1.0, duration);
}

} // namespace marigold
