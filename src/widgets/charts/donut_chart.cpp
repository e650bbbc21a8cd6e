/*
 * Turns a list of values into ring arcs and animates from one list to the next. setData captures
 * the entries shown now, makes a painter that runs from them to the new list and restarts the
 * progress; each paint then interpolates at the current progress, computes the geometry and
 * strokes the arcs. A theme change takes another path: it swaps the painter's target and leaves
 * the progress alone. The free functions hold no state, while the painter caches the entries of
 * one progress value.
 */
#include "widgets/charts/donut_chart.h"

#include "widgets/theme/theme_scope.h"

#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace marigold {

namespace {

// Turns a natural logarithm into a base-10 one.
const double kLogBaseInv = 1 / std::log(10.0);
// The gap between rounded ends, in cap angles beyond the two caps themselves.
constexpr double kGapFactor = 1.2;
constexpr double kStrokeUnits = 10;

double degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

} // namespace

QString DonutChartData::toString() const
{
    return QStringLiteral("DonutChartData{_value: ") + QString::number(value, 'g', QLocale::FloatingPointShortest)
         + QLatin1Char('}');
}

size_t qHash(const DonutChartData &data, size_t seed) noexcept
{
    // Colours that compare equal have the same rgba64, so equal entries hash alike.
    return ::qHash(data.value, seed) ^ ::qHash(quint64(data.color.rgba64()), seed);
}

double donutLogTransform(double value)
{
    // The cut at 0.1 keeps the curve continuous, since log10(0.1) + 1 is 0. 100 gives 3, and 0.05
    // gives 0.
    return value >= 0.1 ? std::log(value) * kLogBaseInv + 1 : 0.0;
}

double donutLogInverse(double scaled)
{
    return scaled > 0 ? std::pow(10.0, scaled - 1) : 0.0;
}

QList<DonutChartData> interpolateDonutData(const QList<DonutChartData> &oldData, const QList<DonutChartData> &newData,
                                           double t)
{
    if (newData.isEmpty() || newData.size() != oldData.size())
        return newData;
    QList<DonutChartData> out;
    out.reserve(newData.size());
    for (qsizetype i = 0; i < newData.size(); ++i) {
        // From 10 to 1000 at t = 0.5 the scaled values are 2 and 4, the middle is 3, and the entry
        // shows 100 rather than 505.
        const double from = donutLogTransform(oldData[i].value);
        const double to = donutLogTransform(newData[i].value);
        out.append({donutLogInverse(from + (to - from) * t), newData[i].color});
    }
    return out;
}

DonutGeometry donutGeometry(const QList<DonutChartData> &data, QSizeF size, double strokeWidth)
{
    if (data.isEmpty())
        return {};
    double total = 0;
    for (const DonutChartData &d : data)
        total += d.value;
    // Written as a negation so that a NaN total also ends here.
    if (!(total > 0))
        return {};
    // The centre line sits half a stroke inside the box, so the outer edge just touches it.
    const double radius = std::min(size.width(), size.height()) / 2 - strokeWidth / 2;
    // A ring no wider than its own rounded ends has no angle for them (the
    // arc sine would be undefined): nothing to draw.
    if (!(radius > strokeWidth / 2))
        return {};
    const double capAngle = std::asin(strokeWidth / (2 * radius));
    const double gap = 2 * capAngle * kGapFactor;
    // Every entry reserves one gap, drawn or not. With a radius of 45 and a stroke of 10 a gap is
    // about 0.267, so two entries share about 5.75 of the 6.28 radians.
    const double available = 2 * std::numbers::pi - double(data.size()) * gap;

    DonutGeometry geometry;
    const QPointF centre(size.width() / 2, size.height() / 2);
    geometry.rect = QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    geometry.gap = gap;
    // Minus a quarter turn is the top; half a gap more centres the first gap there.
    double start = gap / 2 - std::numbers::pi / 2;
    for (const DonutChartData &d : data) {
        const double sweep = d.value / total * available;
        // A skipped entry does not advance start, so its reserved gap is left over after the last
        // arc.
        if (!(sweep > 0))
            continue;
        geometry.arcs.append({d.color, start, sweep});
        start += sweep + gap;
    }
    return geometry;
}

DonutChartPainter::DonutChartPainter(QList<DonutChartData> oldData, QList<DonutChartData> newData)
    : _oldData(std::move(oldData))
    , _newData(std::move(newData))
{}

const QList<DonutChartData> &DonutChartPainter::interpolated(double progress)
{
    // An empty optional differs from any number, so the first call fills the cache.
    if (_interpolatedAt != progress) {
        _interpolated = interpolateDonutData(_oldData, _newData, progress);
        _interpolatedAt = progress;
    }
    return _interpolated;
}

void DonutChartPainter::paint(QPainter &painter, QSizeF size, double progress, double strokeWidth)
{
    const DonutGeometry geometry = donutGeometry(interpolated(progress), size, strokeWidth);
    if (geometry.arcs.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const DonutArc &arc : geometry.arcs) {
        // Qt's angles run counter-clockwise on screen.
        QPainterPath path;
        // Moving to the arc's start first keeps arcTo from drawing a line there from the origin.
        path.arcMoveTo(geometry.rect, -degrees(arc.start));
        path.arcTo(geometry.rect, -degrees(arc.start), -degrees(arc.sweep));
        painter.strokePath(path, QPen(arc.color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    }
    painter.restore();
}

DonutChart::DonutChart(QWidget *parent)
    : QWidget(parent)
    , _painter({}, {})
    , _progress(this)
{
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, &DonutChart::_recolour);
}

DonutChart::~DonutChart() = default;

void DonutChart::setThemedData(ThemedData make)
{
    // setData clears _themed, so the maker is stored only afterwards; the other order would lose
    // it.
    setData(make(tokens()));
    _themed = std::move(make);
}

void DonutChart::_recolour()
{
    if (_themed) {
        // The arcs take the new entries' colours, so only the target changes.
        _data = _themed(tokens());
        _painter = DonutChartPainter(_painter.oldData(), _data);
    }
    update();
}

void DonutChart::setData(const QList<DonutChartData> &data)
{
    // Plain data ends the theming, even when the list is the one already held and the next check
    // returns early.
    _themed = {};
    if (data.isSharedWith(_data) && data.size() == _data.size())
        return;
    // Start from the arcs on screen, so data that arrives mid-move does not jump.
    QList<DonutChartData> shown = shownData();
    _data = data;
    _painter = DonutChartPainter(std::move(shown), data);
    _progress.restart(_duration.value_or(tokens().durations.transition));
    update();
}

QList<DonutChartData> DonutChart::shownData() const
{
    return interpolateDonutData(_painter.oldData(), _painter.newData(), _progress.value());
}

double DonutChart::strokeWidth()
{
    return ap(kStrokeUnits);
}

void DonutChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    _painter.paint(painter, QSizeF(size()), _progress.value(), strokeWidth());
}

} // namespace marigold
