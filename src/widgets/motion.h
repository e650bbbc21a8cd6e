#pragma once

// The easing curves of the kit's motion, as cubic Bézier splines.

#include <QEasingCurve>

namespace marigold {

// A curve from (0, 0) to (1, 1) through the control points (x1, y1) and (x2, y2).
[[nodiscard]] QEasingCurve cubicCurve(double x1, double y1, double x2, double y2);

namespace curves {
[[nodiscard]] const QEasingCurve &ease();               // 0.25, 0.1, 0.25, 1
[[nodiscard]] const QEasingCurve &easeIn();             // 0.42, 0, 1, 1
[[nodiscard]] const QEasingCurve &easeOut();            // 0, 0, 0.58, 1
[[nodiscard]] const QEasingCurve &fastOutSlowIn();      // 0.4, 0, 0.2, 1
[[nodiscard]] const QEasingCurve &standardDecelerate(); // 0, 0, 0, 1
} // namespace curves

// t within [begin, end] stretched to 0..1 and passed through the curve; 0
// before the interval, 1 after it.
[[nodiscard]] double intervalOf(double t, double begin, double end, const QEasingCurve &curve);

} // namespace marigold
