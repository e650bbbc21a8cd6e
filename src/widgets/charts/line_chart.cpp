#include "widgets/charts/line_chart.h"

#include "common/extensions.h"
#include "widgets/effects/motion.h"
#include "widgets/theme/theme_scope.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <limits>

namespace marigold {

namespace {

constexpr double kStrokeWidth = 2;

double unitOf(double v, double min, double max)
{
    const double r = (v - min) / (max - min);
    return std::isfinite(r) ? r : 0.0;
}

} // namespace

QList<Point> lineChartRenderPoints(const QList<Point> &points)
{
    if (points.isEmpty())
        return {};
    // Ranges over readable values only, so one NaN or infinity wherever it
    // stands costs its own coordinate and not the whole axis.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double minX = kInf, maxX = -kInf, minY = kInf, maxY = -kInf;
    for (const Point &p : points) {
        if (std::isfinite(p.x)) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
        }
        if (std::isfinite(p.y)) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    QList<Point> out;
    out.reserve(points.size());
    for (const Point &p : points)
        out.append({unitOf(p.x, minX, maxX), unitOf(p.y, minY, maxY)});
    return out;
}

QList<Point> interpolateLinePoints(const QList<Point> &previous, const QList<Point> &current, double t)
{
    QList<Point> out;
    out.reserve(current.size());
    for (qsizetype i = 0; i < current.size(); ++i) {
        const Point &c = current[i];
        if (i < previous.size())
            out.append({lerp(previous[i].x, c.x, t), lerp(previous[i].y, c.y, t)});
        else
            out.append(c);
    }
    return out;
}

QPainterPath lineChartPath(const QList<Point> &unitPoints, QSizeF size)
{
    QPainterPath path;
    if (unitPoints.isEmpty())
        return path;
    const double w = size.width();
    const double h = size.height();
    const auto at = [&](double x, double y) { return QPointF(x * w, (1 - y) * h); };
    path.moveTo(at(unitPoints.first().x, unitPoints.first().y));
    for (qsizetype i = 1; i + 1 < unitPoints.size(); ++i) {
        const Point &p = unitPoints[i];
        const Point &next = unitPoints[i + 1];
        path.quadTo(at(p.x, p.y), at((p.x + next.x) / 2, (p.y + next.y) / 2));
    }
    path.lineTo(at(unitPoints.last().x, unitPoints.last().y));
    return path;
}

LineChartPaths lineChartPaths(const QList<Point> &unitPoints, QSizeF size)
{
    if (unitPoints.isEmpty())
        return {};
    const double w = size.width();
    const double bottom = size.height() + kLineChartFillOverhang;
    LineChartPaths paths;
    paths.line = lineChartPath(unitPoints, {w, size.height() * kLineChartLineHeight});
    paths.fill = paths.line;
    paths.fill.lineTo(w, bottom);
    paths.fill.lineTo(0, bottom);
    paths.fill.closeSubpath();
    return paths;
}

LineChartPainter::LineChartPainter(QList<Point> previous, QList<Point> current)
    : _previous(std::move(previous))
    , _current(std::move(current))
{}

void LineChartPainter::paint(QPainter &painter, QSizeF size, double progress, const QColor &color)
{
    if (_current.isEmpty())
        return;
    const LineChartPaths paths = lineChartPaths(interpolateLinePoints(_previous, _current, progress), size);
    if (_fillSize != size || _fillColor != color || _fill.style() == Qt::NoBrush) {
        const double x = size.width() / 2;
        QLinearGradient gradient(QPointF(x, 0), QPointF(x, size.height() + kLineChartFillOverhang));
        gradient.setColorAt(0, opacity38(color));
        gradient.setColorAt(1, opacity10(color));
        _fill = QBrush(gradient);
        _fillSize = size;
        _fillColor = color;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(paths.fill, _fill);
    painter.strokePath(paths.line, QPen(color, kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
}

LineChart::LineChart(QWidget *parent)
    : QWidget(parent)
    , _painter({}, {})
    , _progress(this)
{
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
}

LineChart::~LineChart() = default;

void LineChart::setPoints(const QList<Point> &points)
{
    if (points.isSharedWith(_series) && points.size() == _series.size())
        return;
    // Start from the shape on screen, so a series that arrives mid-move does not jump.
    QList<Point> shown = shownPoints();
    _series = points;
    _painter = LineChartPainter(std::move(shown), lineChartRenderPoints(points));
    _progress.restart(_duration);
    update();
}

void LineChart::setColor(std::optional<QColor> color)
{
    _color = color;
    update();
}

QColor LineChart::color() const
{
    return _color.value_or(tokens().colors.primary);
}

QList<Point> LineChart::shownPoints() const
{
    return interpolateLinePoints(_painter.previous(), _painter.current(), _progress.value());
}

void LineChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    _painter.paint(painter, QSizeF(size()), _progress.value(), color());
}

} // namespace marigold
