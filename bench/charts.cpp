// Repainting the dashboard's charts: the line chart of 30 speed samples and
// the traffic donut, each painted into a 400x200 image from fresh data as
// the once-a-second update does, against the cheapest paint there is: one
// rectangle filling the same image. And a line chart of 10,000 points, at
// rest and from a fresh series, against Qt drawing the same points thinned
// to the image's width as one polyline.

#include "ratio_reporter.h"
#include "models/color_scheme.h"
#include "models/settings_props.h"
#include "widgets/charts/donut_chart.h"
#include "widgets/charts/line_chart.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <cstdio>

using namespace marigold;

namespace {

const QSize kSize(400, 200);

const ColorScheme &scheme()
{
    static const ColorScheme s = generateColorScheme(0xFF03A9F4u, DynamicSchemeVariant::content, false);
    return s;
}

QImage &image()
{
    static QImage i(kSize, QImage::Format_ARGB32_Premultiplied);
    return i;
}

// Speeds that wander over several orders of magnitude, as real ones do.
QList<Point> speedSamples(int shift)
{
    QList<Point> points;
    for (int i = 0; i < 30; ++i) {
        const double t = i + shift;
        points.append({double(i), 2e5 * (1.2 + std::sin(t * 0.7)) * (1 + 0.5 * std::cos(t * 2.3))});
    }
    return points;
}

void lineChart(benchmark::State &st)
{
    const QColor color = QColor::fromRgba(scheme().primary);
    const QList<Point> previous = lineChartRenderPoints(speedSamples(0));
    const QList<Point> series = speedSamples(1);
    for (auto _ : st) {
        LineChartPainter chart(previous, lineChartRenderPoints(series));
        QPainter painter(&image());
        chart.paint(painter, kSize, 1, color);
    }
}
BENCHMARK(lineChart)->Unit(benchmark::kMicrosecond);

void donutChart(benchmark::State &st)
{
    const QColor up = QColor::fromRgba(scheme().primary);
    const QColor down = QColor::fromRgba(scheme().tertiary);
    const QList<DonutChartData> before{{3.2e9, up}, {4.1e7, down}};
    const QList<DonutChartData> after{{3.3e9, up}, {4.4e7, down}};
    for (auto _ : st) {
        // Half way through a change: the log-space step is part of the frame.
        DonutChartPainter chart(before, after);
        QPainter painter(&image());
        chart.paint(painter, kSize, 0.5, 10);
    }
}
BENCHMARK(donutChart)->Unit(benchmark::kMicrosecond);

// A long series: a slow wave with noise on every point, so each pixel column
// holds a real spread.
QList<Point> longSeries(int count)
{
    QList<Point> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append({double(i), 1e5 * (2 + std::sin(i * 0.003) + 0.3 * std::sin(i * 1.7) * std::cos(i * 0.37))});
    return points;
}

constexpr int kLongSeries = 10'000;

// The same widget paint again with nothing changed: a window uncovered, a
// neighbour's hover.
void lineChart10kAtRest(benchmark::State &st)
{
    const QColor color = QColor::fromRgba(scheme().primary);
    LineChartPainter chart({}, lineChartRenderPoints(longSeries(kLongSeries)));
    {
        QPainter painter(&image());
        chart.paint(painter, kSize, 1, color);
    }
    for (auto _ : st) {
        QPainter painter(&image());
        chart.paint(painter, kSize, 1, color);
    }
}
BENCHMARK(lineChart10kAtRest)->Unit(benchmark::kMicrosecond);

// A new series: normalising, thinning and the paths are part of the frame.
void lineChart10kFresh(benchmark::State &st)
{
    const QColor color = QColor::fromRgba(scheme().primary);
    const QList<Point> series = longSeries(kLongSeries);
    for (auto _ : st) {
        LineChartPainter chart({}, lineChartRenderPoints(series));
        QPainter painter(&image());
        chart.paint(painter, kSize, 1, color);
    }
}
BENCHMARK(lineChart10kFresh)->Unit(benchmark::kMicrosecond);

// The floor: the same points in the same box, thinned to the width, drawn by
// Qt as one antialiased polyline with the chart's pen.
void drawPolyline10k(benchmark::State &st)
{
    const QColor color = QColor::fromRgba(scheme().primary);
    const QList<Point> thinned = thinLinePoints(lineChartRenderPoints(longSeries(kLongSeries)), kSize.width());
    QPolygonF polyline;
    const double h = kSize.height() * kLineChartLineHeight;
    for (const Point &p : thinned)
        polyline.append(QPointF(p.x * kSize.width(), (1 - p.y) * h));
    const QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (auto _ : st) {
        QPainter painter(&image());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.drawPolyline(polyline);
    }
}
BENCHMARK(drawPolyline10k)->Unit(benchmark::kMicrosecond);

// The yardstick: one rectangle over the whole image.
void drawRect(benchmark::State &st)
{
    const QColor fill = QColor::fromRgba(scheme().surface);
    for (auto _ : st) {
        QPainter painter(&image());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRect(QRect(QPoint(0, 0), kSize));
    }
}
BENCHMARK(drawRect)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    image().fill(Qt::transparent);
    benchmark::Initialize(&argc, argv);
    marigold::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("line chart of 30 samples / one drawRect", "lineChart", "drawRect");
    reporter.printRatio("donut chart / one drawRect", "donutChart", "drawRect");
    // At rest the chart is a copy of its picture: far below the floor, so more digits.
    if (const double floor = reporter.time("drawPolyline10k"); floor > 0)
        std::printf("line chart of 10,000 points at rest / drawPolyline: %.4f (goal: at most 2.0)\n",
                    reporter.time("lineChart10kAtRest") / floor);
    reporter.printRatio("line chart of 10,000 points, new series / drawPolyline", "lineChart10kFresh",
                        "drawPolyline10k", 2);
    benchmark::Shutdown();
    return 0;
}
