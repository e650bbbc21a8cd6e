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

namespace curves {
const QEasingCurve &linear()
{
    static const QEasingCurve curve(QEasingCurve::Linear);
    return curve;
}
const QEasingCurve &ease()
{
    static const QEasingCurve curve = cubicCurve(0.25, 0.1, 0.25, 1.0);
    return curve;
}
const QEasingCurve &easeIn()
{
    static const QEasingCurve curve = cubicCurve(0.42, 0, 1, 1);
    return curve;
}
const QEasingCurve &easeOut()
{
    static const QEasingCurve curve = cubicCurve(0, 0, 0.58, 1);
    return curve;
}
const QEasingCurve &easeInOut()
{
    static const QEasingCurve curve = cubicCurve(0.42, 0, 0.58, 1);
    return curve;
}
const QEasingCurve &easeInBack()
{
    static const QEasingCurve curve = cubicCurve(0.6, -0.28, 0.735, 0.045);
    return curve;
}
const QEasingCurve &easeOutBack()
{
    static const QEasingCurve curve = cubicCurve(0.175, 0.885, 0.32, 1.275);
    return curve;
}
const QEasingCurve &fastOutSlowIn()
{
    static const QEasingCurve curve = cubicCurve(0.4, 0, 0.2, 1);
    return curve;
}
const QEasingCurve &legacyDecelerate()
{
    static const QEasingCurve curve = cubicCurve(0, 0, 0.2, 1);
    return curve;
}
const QEasingCurve &standardDecelerate()
{
    static const QEasingCurve curve = cubicCurve(0, 0, 0, 1);
    return curve;
}
} // namespace curves

QEasingCurve flippedCurve(const QEasingCurve &curve)
{
    // Only splines have a flipped form here; the kit flips nothing else.
    if (curve.type() != QEasingCurve::BezierSpline)
        return curve;
    // Each segment is (c1, c2, end) after the previous end: mirror every point
    // through (0.5, 0.5) and walk the segments backwards.
    QList<QPointF> all{QPointF(0, 0)};
    all.append(curve.toCubicSpline());
    auto mirror = [](const QPointF &p) { return QPointF(1 - p.x(), 1 - p.y()); };
    QEasingCurve out(QEasingCurve::BezierSpline);
    for (qsizetype i = all.size() - 1; i >= 3; i -= 3)
        out.addCubicBezierSegment(mirror(all[i - 1]), mirror(all[i - 2]), mirror(all[i - 3]));
    return out;
}

double curveAt(const QEasingCurve &curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t == 0.0 || t == 1.0 ? t : curve.valueForProgress(t);
}

double intervalOf(double t, double begin, double end, const QEasingCurve &curve)
{
    if (t <= begin)
        return 0;
    if (t >= end)
        return 1;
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
        _direction.reset();
        break;
    case AnimationStatus::forward:
    case AnimationStatus::reverse:
        if (!_direction)
            _direction = status;
        break;
    }
}

double CurvedProgress::transform(double t) const
{
    const AnimationStatus direction = _direction.value_or(_status);
    const bool reverse = _reverseCurve && direction == AnimationStatus::reverse;
    return curveAt(reverse ? *_reverseCurve : _curve, t);
}

} // namespace marigold
