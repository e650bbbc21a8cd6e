#include "widgets/star_shape.h"

#include "widgets/motion.h"

#include <QList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace marigold {

namespace {

struct Vertex {
    QPointF at;
    double rounding;
};

QPainterPath unitStar(const StarShape &s)
{
    const double points = std::max(2.0, s.points);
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
        const QPointF prev = vertices[(i + n - 1) % n].at;
        const QPointF next = vertices[(i + 1) % n].at;
        // Each corner gives up to half of each edge to its curve.
        const QPointF a = v.at + (prev - v.at) * (v.rounding / 2);
        const QPointF b = v.at + (next - v.at) * (v.rounding / 2);
        if (i == 0)
            path.moveTo(a);
        else
            path.lineTo(a);
        path.quadTo(v.at, b);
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
    const QPointF centre1 = box.center() - QPointF(bounds.center().x() * box.width() / bounds.width(),
                                                   bounds.center().y() * box.height() / bounds.height());
    const QPointF offset = centre0 + (centre1 - centre0) * squash;
    QTransform t;
    t.translate(offset.x(), offset.y());
    t.scale(sx, sy);
    return t.map(star);
}

} // namespace marigold
