#pragma once

// The easing curves of the kit's motion, as cubic Bézier splines.

#include <QEasingCurve>

#include <optional>

namespace marigold {

// A curve from (0, 0) to (1, 1) through the control points (x1, y1) and (x2, y2).
[[nodiscard]] QEasingCurve cubicCurve(double x1, double y1, double x2, double y2);

namespace curves {
[[nodiscard]] const QEasingCurve &linear();
[[nodiscard]] const QEasingCurve &ease();               // 0.25, 0.1, 0.25, 1
[[nodiscard]] const QEasingCurve &easeIn();             // 0.42, 0, 1, 1
[[nodiscard]] const QEasingCurve &easeOut();            // 0, 0, 0.58, 1
[[nodiscard]] const QEasingCurve &easeInOut();          // 0.42, 0, 0.58, 1
[[nodiscard]] const QEasingCurve &easeInBack();         // 0.6, -0.28, 0.735, 0.045
[[nodiscard]] const QEasingCurve &easeOutBack();        // 0.175, 0.885, 0.32, 1.275
[[nodiscard]] const QEasingCurve &fastOutSlowIn();      // 0.4, 0, 0.2, 1
[[nodiscard]] const QEasingCurve &legacyDecelerate();   // 0, 0, 0.2, 1
[[nodiscard]] const QEasingCurve &standardDecelerate(); // 0, 0, 0, 1
} // namespace curves

// The curve at t (clamped to 0..1), exactly 0 and 1 at the ends.
[[nodiscard]] double curveAt(const QEasingCurve &curve, double t);

// The curve mirrored through its centre: f'(t) = 1 - f(1 - t).
[[nodiscard]] QEasingCurve flippedCurve(const QEasingCurve &curve);

// t within [begin, end] stretched to 0..1 and passed through the curve; 0
// before the interval, 1 after it.
[[nodiscard]] double intervalOf(double t, double begin, double end, const QEasingCurve &curve);

[[nodiscard]] inline double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

enum class AnimationStatus { dismissed, forward, reverse, completed };

// A curve over an animation that may run both ways. The reverse curve serves
// runs that begin in reverse; a run whose direction changes halfway keeps the
// curve it began with, so its value never jumps.
class CurvedProgress {
public:
    explicit CurvedProgress(QEasingCurve curve, std::optional<QEasingCurve> reverseCurve = std::nullopt);

    // Follows the animation's status; call on every change.
    void setStatus(AnimationStatus status);
    [[nodiscard]] double transform(double t) const;

private:
    QEasingCurve _curve;
    std::optional<QEasingCurve> _reverseCurve;
    std::optional<AnimationStatus> _direction;
    AnimationStatus _status = AnimationStatus::dismissed;
};

} // namespace marigold
