/*
 * Scales a series into the unit square, moves it from the shape last shown and draws it as a line
 * over a gradient fill. setPoints normalises the new series and hands it to a fresh painter
 * together with the points on screen. A paint interpolates these two, thins the result to the
 * device's pixel columns, builds the paths and draws them. The painter keeps paths, gradient and
 * finished picture under separate keys, none of which names the series: replacing the painter is
 * what drops them.
 */
#include "widgets/charts/line_chart.h"

#include "common/extensions.h"
#include "widgets/effects/motion.h"
#include "widgets/theme/theme_scope.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace marigold {

namespace {

constexpr double kStrokeWidth = 2;

// Maps min..max to 0..1, so 15 in 10..20 gives 0.5. An empty range divides zero by zero, and the
// finite check turns that NaN into 0, as it does for unreadable input.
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
    // The bounds start inverted, so the first finite value sets both.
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
    // Points are paired by index, not by x.
    for (qsizetype i = 0; i < current.size(); ++i) {
        const Point &c = current[i];
        if (i < previous.size())
            out.append({lerp(previous[i].x, c.x, t), lerp(previous[i].y, c.y, t)});
        else
            out.append(c);
    }
    return out;
}

QList<Point> thinLinePoints(const QList<Point> &unitPoints, double columns)
{
    const qsizetype n = unitPoints.size();
    // The negated test also catches a NaN column count.
    if (!(columns >= 1) || n <= 2 * columns)
        return unitPoints;
    // x = 1 would floor to one column past the end: with 100 columns it gives 100, and the clamp
    // puts it in 99.
    const auto column = [columns](double x) { return std::clamp(std::floor(x * columns), 0.0, columns - 1); };
    QList<Point> out;
    out.reserve(qsizetype(2 * columns) + 2);
    // The first and last points stay outside the runs, so the line keeps its ends whatever their
    // columns hold.
    out.append(unitPoints.first());
    qsizetype i = 1;
    while (i < n - 1) {
        const double c = column(unitPoints[i].x);
        qsizetype low = i, high = i;
        qsizetype j = i + 1;
        // Only neighbours in the list form a run; a series that steps back in x opens a new one. j
        // starts past i, so the outer loop moves on each time.
        for (; j < n - 1 && column(unitPoints[j].x) == c; ++j) {
            if (unitPoints[j].y < unitPoints[low].y)
                low = j;
            if (unitPoints[j].y > unitPoints[high].y)
                high = j;
        }
        // Written in index order, so the line still rises and falls the right way. Heights 0.2,
        // 0.9, 0.1, 0.5 in one run leave 0.9 and then 0.1. A lone point or a flat run has low
        // equal to high and is written once.
        out.append(unitPoints[std::min(low, high)]);
        if (low != high)
            out.append(unitPoints[std::max(low, high)]);
        i = j;
    }
    out.append(unitPoints.last());
    return out;
}

QPainterPath lineChartPath(const QList<Point> &unitPoints, QSizeF size)
{
    QPainterPath path;
    if (unitPoints.isEmpty())
        return path;
    const double w = size.width();
    const double h = size.height();
    // Unit y grows upwards and widget y downwards, hence the flip.
    const auto at = [&](double x, double y) { return QPointF(x * w, (1 - y) * h); };
    path.moveTo(at(unitPoints.first().x, unitPoints.first().y));
    if (double(unitPoints.size()) > w) {
        // Denser than the pixels: a curve would bend within a pixel and only
        // cost the stroker more segments.
        for (qsizetype i = 1; i < unitPoints.size(); ++i)
            path.lineTo(at(unitPoints[i].x, unitPoints[i].y));
        return path;
    }
    for (qsizetype i = 1; i + 1 < unitPoints.size(); ++i) {
        const Point &p = unitPoints[i];
        const Point &next = unitPoints[i + 1];
        // The inner point is the control point and the curve ends halfway to the next, so
        // neighbouring curves meet without a kink, but the line need not touch the inner points.
        // For (0, 0), (0.5, 1), (1, 0) the curve ends at (0.75, 0.5) and the last line runs on
        // from there.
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
    // In a box 100 high the line spans 0 to 70 and the fill goes down to 104.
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
    if (_current.isEmpty() || size.isEmpty())
        return;
    const double ratio = painter.device()->devicePixelRatioF();
    // A still chart keeps its picture, so repainting it is one copy. A scaled
    // or turned painter draws afresh rather than stretching pixels.
    if (progress < 1 || painter.transform().type() > QTransform::TxTranslate) {
        _draw(painter, size, progress, color, ratio);
        return;
    }
    // The points need no key here, because a new series comes with a new painter.
    if (_picture.isNull() || _pictureSize != size || _pictureRatio != ratio || _pictureColor != color) {
        // Rounded up so that a part pixel at the edge is kept: 101 wide at a ratio of 1.25 is
        // 126.25, so 127 pixels.
        _picture = QPixmap(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
        // Set before the painter opens, so _draw can use the same logical coordinates as on the
        // widget.
        _picture.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined, and what lies behind the chart must show through.
        _picture.fill(Qt::transparent);
        QPainter picturePainter(&_picture);
        _draw(picturePainter, size, progress, color, ratio);
        _pictureSize = size;
        _pictureRatio = ratio;
        _pictureColor = color;
    }
    painter.drawPixmap(QPointF(0, 0), _picture);
}

void LineChartPainter::_draw(QPainter &painter, QSizeF size, double progress, const QColor &color, double ratio)
{
    const double columns = std::ceil(size.width() * ratio);
    // Colour is not part of this key, as the paths hold none; a colour change reuses them.
    if (_pathsSize != size || _pathsProgress != progress || _pathsColumns != columns) {
        _paths = lineChartPaths(thinLinePoints(interpolateLinePoints(_previous, _current, progress), columns), size);
        _pathsSize = size;
        _pathsProgress = progress;
        _pathsColumns = columns;
    }
    // The gradient does not depend on progress, so one brush serves all frames of a move.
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
    // The fill's only slanted edge lies under the line's stroke, which hides
    // its steps; filling without smoothing costs a fraction.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(_paths.fill, _fill);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(_paths.line, QPen(color, kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
}

LineChart::LineChart(QWidget *parent)
    : QWidget(parent)
    , _painter({}, {})
    , _progress(this)
{
    // The colour is looked up at paint time, so a repaint is enough to follow the theme.
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
}

LineChart::~LineChart() = default;

void LineChart::setPoints(const QList<Point> &points)
{
    // Compares storage, not values: an equal list built separately still starts a move.
    if (points.isSharedWith(_series) && points.size() == _series.size())
        return;
    // Start from the shape on screen, so a series that arrives mid-move does not jump.
    QList<Point> shown = shownPoints();
    // _series keeps the caller's raw points, while the painter gets unit points on both sides, so
    // a move works even when the two series have very different ranges. The shown points had to be
    // read before the painter and the progress change, since they come from both.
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
