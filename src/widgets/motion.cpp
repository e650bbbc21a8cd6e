/*
 * Builds the shared easing curves and applies one to a part of an animation's run.
 */
#include "widgets/motion.h"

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
const QEasingCurve &ease()
{
    // Built on the first call and kept, so the returned reference stays valid; the other curves
    // work alike.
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
const QEasingCurve &fastOutSlowIn()
{
    static const QEasingCurve curve = cubicCurve(0.4, 0, 0.2, 1);
    return curve;
}
const QEasingCurve &standardDecelerate()
{
    static const QEasingCurve curve = cubicCurve(0, 0, 0, 1);
    return curve;
}
} // namespace curves

double intervalOf(double t, double begin, double end, const QEasingCurve &curve)
{
    // These tests also keep the division from seeing begin == end. With begin 0.3 and end 1.0, t =
    // 0.65 feeds 0.5 into the curve.
    if (t <= begin)
        return 0;
    if (t >= end)
        return 1;
    return curve.valueForProgress((t - begin) / (end - begin));
}

} // namespace marigold
