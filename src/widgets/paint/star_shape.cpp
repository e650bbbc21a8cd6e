/*
 * Builds a rounded star outline and fits it into a rectangle. unitStar places points and valleys
 * alternately around the origin and replaces each corner with a curve; starPath then scales and
 * moves the result according to squash.
 */
#include "widgets/paint/star_shape.h"

#include "widgets/effects/motion.h"

#include <QList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace marigold {

namespace {

// A corner of the outline before rounding; rounding is already clamped to 0 to 1.
struct Vertex {
    QPointF at;
    double rounding;
};

QPainterPath unitStar(const StarShape &s)
{
    const double points = std::max(2.0, s.points);
    // Points and valleys alternate, so each vertex is half a step further round. Three points give
    // six vertices 60 degrees apart; 3.5 points give seven, and the last point then sits next to
    // the first with no valley between them.
    const double halfStep = std::numbers::pi / points;
    const double start = -std::numbers::pi / 2 + s.rotation * std::numbers::pi / 180.0;
    const double inner = std::clamp(s.innerRadiusRatio, 0.0, 1.0);
    QList<Vertex> vertices;
    // Up to a full turn; the tiny margin keeps a vertex that would land on
    // the first one from doubling it.
    for (int j = 0; j * halfStep < 2 * std::numbers::pi - 1e-9; ++j) {
        const bool outer = j % 2 == 0;
        const double r = outer ? 1.0 : inner;
        const double a = start + j * halfStep;
        vertices.append({QPointF(r * std::cos(a), r * std::sin(a)),
                         std::clamp(outer ? s.pointRounding : s.valleyRounding, 0.0, 1.0)});
    }
    QPainterPath path;
    const qsizetype n = vertices.size();
    for (qsizetype i = 0; i < n; ++i) {
        const Vertex &v = vertices[i];
        const QPointF toPrev = vertices[(i + n - 1) % n].at - v.at;
        const QPointF toNext = vertices[(i + 1) % n].at - v.at;
        const double lenPrev = std::hypot(toPrev.x(), toPrev.y());
        const double lenNext = std::hypot(toNext.x(), toNext.y());
        if (lenPrev <= 0 || lenNext <= 0)
            continue;
        const QPointF u1 = toPrev / lenPrev;
        const QPointF u2 = toNext / lenNext;
        // Each corner may use up to half of each edge; the rounding is the
        // share it takes, as a circular arc tangent to both edges.
        const double d = v.rounding * std::min(lenPrev, lenNext) / 2;
        const QPointF a = v.at + u1 * d;
        const QPointF b = v.at + u2 * d;
        if (i == 0)
            path.moveTo(a);
        else
            path.lineTo(a);
        const double cosTheta = std::clamp(u1.x() * u2.x() + u1.y() * u2.y(), -1.0, 1.0);
        const double theta = std::acos(cosTheta);
        // A sharp corner, a fold or a straight run has no usable arc, since the tangent would be
        // zero or grow without bound, so a line to b stands in.
        if (d <= 0 || theta <= 1e-6 || theta >= std::numbers::pi - 1e-6) {
            path.lineTo(b);
            continue;
        }
        const double radius = d * std::tan(theta / 2);
        const double sweep = std::numbers::pi - theta;
        // The standard cubic approximation of a circular arc. At a right angle with d = 10 the
        // radius is 10 and the sweep 90 degrees, so the control points lie about 5.52 from a and
        // b, towards the corner.
        const double k = 4.0 / 3.0 * std::tan(sweep / 4) * radius;
        path.cubicTo(a - u1 * k, b - u2 * k, b);
    }
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath starPath(const StarShape &shape, const QRectF &box)
{
    if (box.isEmpty())
        return {};
    const QPainterPath star = unitStar(shape);
    const QRectF bounds = star.boundingRect();
    const double squash = std::clamp(shape.squash, 0.0, 1.0);
    // Unsquashed: the unit circle fits the box. Squashed: the bounds fill it.
    const double circle = std::min(box.width(), box.height()) / 2;
    const double sx = lerp(circle, box.width() / bounds.width(), squash);
    const double sy = lerp(circle, box.height() / bounds.height(), squash);
    const QPointF centre0 = box.center();
    // The bounds need not be centred on the origin: a three-pointed star reaches further up than
    // down. This centre shifts the star so that its stretched bounds line up with the box.
    const QPointF centre1 = box.center() - QPointF(bounds.center().x() * box.width() / bounds.width(),
                                                   bounds.center().y() * box.height() / bounds.height());
    const QPointF offset = centre0 + (centre1 - centre0) * squash;
    QTransform t;
    // QTransform applies the later call first, so the star is scaled about its own origin and then
    // moved.
    t.translate(offset.x(), offset.y());
    t.scale(sx, sy);
    return t.map(star);
}

} // namespace marigold
