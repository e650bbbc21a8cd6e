#pragma once

#include <QVariant>

#include <chrono>
#include <memory>

class QVariantAnimation;
class QWidget;

namespace marigold {

// The one factor every animation's duration is multiplied by: 1 as designed,
// 0 ends every animation at once (tests, and users who ask for no motion).
[[nodiscard]] double animationFactor();
void setAnimationFactor(double factor);

[[nodiscard]] std::chrono::milliseconds scaledDuration(std::chrono::milliseconds duration);

// Runs `animation` from its current value to `end` over the scaled duration.
// With a duration of 0 the end value and the finish are delivered before
// this returns.
void animateTo(QVariantAnimation &animation, const QVariant &end, std::chrono::milliseconds duration);

// The same from a given start: for a progress that starts again at 0 while
// the shapes it moves between start from what is drawn now.
void animateFromTo(QVariantAnimation &animation, const QVariant &start, const QVariant &end,
                   std::chrono::milliseconds duration);

// A progress from 0 to 1 that a widget paints from: it repaints the widget
// on every step and holds 1 at rest.
class ProgressAnimation {
public:
    explicit ProgressAnimation(QWidget *owner);
    ~ProgressAnimation();
    ProgressAnimation(const ProgressAnimation &) = delete;
    ProgressAnimation &operator=(const ProgressAnimation &) = delete;

    [[nodiscard]] double value() const { return _value; }
    // From 0 again, over the duration scaled by the global factor.
    void restart(std::chrono::milliseconds duration);

private:
    std::unique_ptr<QVariantAnimation> _animation;
    double _value = 1;
};

} // namespace marigold
