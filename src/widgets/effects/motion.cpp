/*
 * Builds the shared easing curves and evaluates them. Named curves are made once from their
 * control points and handed out by reference, while cubicCurve() and flippedCurve() return new
 * ones. Evaluation goes through curveAt(), which intervalOf() and CurvedProgress both use, so
 * clamping and exact end values hold for them as well. CurvedProgress adds memory of the direction
 * a run began in, and relies on setStatus() being called at each status change.
 */
#include "widgets/effects/motion.h"

#include <QPointF>

#include <algorithm>

namespace marigold {

QEasingCurve cubicCurve(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

namespace {

// The two inner control points of a cubic curve from (0, 0) to (1, 1).
struct CubicPoints {
    double x1;
    double y1;
    double x2;
    double y2;
};

constexpr CubicPoints kEase{.x1 = 0.25, .y1 = 0.1, .x2 = 0.25, .y2 = 1.0};
constexpr CubicPoints kEaseIn{.x1 = 0.42, .y1 = 0, .x2 = 1, .y2 = 1};
constexpr CubicPoints kEaseOut{.x1 = 0, .y1 = 0, .x2 = 0.58, .y2 = 1};
constexpr CubicPoints kEaseInOut{.x1 = 0.42, .y1 = 0, .x2 = 0.58, .y2 = 1};
constexpr CubicPoints kEaseInBack{.x1 = 0.6, .y1 = -0.28, .x2 = 0.735, .y2 = 0.045};
constexpr CubicPoints kEaseOutBack{.x1 = 0.175, .y1 = 0.885, .x2 = 0.32, .y2 = 1.275};
constexpr CubicPoints kFastOutSlowIn{.x1 = 0.4, .y1 = 0, .x2 = 0.2, .y2 = 1};
constexpr CubicPoints kLegacyDecelerate{.x1 = 0, .y1 = 0, .x2 = 0.2, .y2 = 1};
constexpr CubicPoints kStandardDecelerate{.x1 = 0, .y1 = 0, .x2 = 0, .y2 = 1};

// One curve per point set, made on first use.
template<const CubicPoints &points>
const QEasingCurve &cubicOnce()
{
    // Each point set instantiates its own function and so its own static, which makes the returned
    // reference valid until the program's statics are destroyed.
    static const QEasingCurve curve = cubicCurve(points.x1, points.y1, points.x2, points.y2);
    return curve;
}

} // namespace

namespace curves {
const QEasingCurve &linear()
{
    static const QEasingCurve curve(QEasingCurve::Linear);
    return curve;
}
const QEasingCurve &ease() { return cubicOnce<kEase>(); }
const QEasingCurve &easeIn() { return cubicOnce<kEaseIn>(); }
const QEasingCurve &easeOut() { return cubicOnce<kEaseOut>(); }
const QEasingCurve &easeInOut() { return cubicOnce<kEaseInOut>(); }
const QEasingCurve &easeInBack() { return cubicOnce<kEaseInBack>(); }
const QEasingCurve &easeOutBack() { return cubicOnce<kEaseOutBack>(); }
const QEasingCurve &fastOutSlowIn() { return cubicOnce<kFastOutSlowIn>(); }
const QEasingCurve &legacyDecelerate() { return cubicOnce<kLegacyDecelerate>(); }
const QEasingCurve &standardDecelerate() { return cubicOnce<kStandardDecelerate>(); }
} // namespace curves

QEasingCurve flippedCurve(const QEasingCurve &curve)
{
    // Only splines have a flipped form here; the kit flips nothing else.
    if (curve.type() != QEasingCurve::BezierSpline)
        return curve;
    // Each segment is (c1, c2, end) after the previous end: mirror every point
    // through (0.5, 0.5) and walk the segments backwards.
    QList<QPointF> all{QPointF(0, 0)};
    // The spline's list leaves out the starting point, so (0, 0) is put in front; a single cubic
    // then has four points, indexes 0 to 3.
    all.append(curve.toCubicSpline());
    auto mirror = [](const QPointF &p) { return QPointF(1 - p.x(), 1 - p.y()); };
    QEasingCurve out(QEasingCurve::BezierSpline);
    // For fastOutSlowIn (0.4, 0, 0.2, 1) the loop runs once with i = 3: the new control points are
    // the mirrors of (0.2, 1) and (0.4, 0), that is (0.8, 0) and (0.6, 1), and the segment ends at
    // the mirror of (0, 0), (1, 1).
    for (qsizetype i = all.size() - 1; i >= 3; i -= 3)
        out.addCubicBezierSegment(mirror(all[i - 1]), mirror(all[i - 2]), mirror(all[i - 3]));
    return out;
}

double curveAt(const QEasingCurve &curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // The ends bypass the spline's numeric evaluation, so a finished animation lands on exactly 0
    // or 1.
    return t == 0.0 || t == 1.0 ? t : curve.valueForProgress(t);
}

double intervalOf(double t, double begin, double end, const QEasingCurve &curve)
{
    if (t <= begin)
        return 0;
    if (t >= end)
        return 1;
    // Here begin < t < end, so the divisor is positive even for callers that pass begin == end,
    // which acts as a step. With t = 0.5 in [0.4, 0.9] the curve is read at 0.1 / 0.5 = 0.2.
    return curveAt(curve, (t - begin) / (end - begin));
}

CurvedProgress::CurvedProgress(QEasingCurve curve, std::optional<QEasingCurve> reverseCurve)
    : _curve(std::move(curve))
    , _reverseCurve(std::move(reverseCurve))
{}

void CurvedProgress::setStatus(AnimationStatus status)
{
    _status = status;
    switch (status) {
    case AnimationStatus::dismissed:
    case AnimationStatus::completed:
        // Coming to rest ends the run, so the next one may choose its curve anew.
        _direction.reset();
        break;
    case AnimationStatus::forward:
    case AnimationStatus::reverse:
        // Only the first moving status of a run is kept: forward followed by reverse without a
        // rest stays on the forward curve.
        if (!_direction)
            _direction = status;
        break;
    }
}

double CurvedProgress::transform(double t) const
{
    // At rest no direction is stored and `_status` is dismissed or completed, so the main curve is
    // used.
    const AnimationStatus direction = _direction.value_or(_status);
    const bool reverse = _reverseCurve && direction == AnimationStatus::reverse;
    return curveAt(reverse ? *_reverseCurve : _curve, t);
}

} // namespace marigold
