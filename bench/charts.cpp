// Repainting the dashboard's charts: the line chart of 30 speed samples and
// the traffic donut, each painted into a 400x200 image from fresh data as
// the once-a-second update does, against the cheapest paint there is: one
// rectangle filling the same image.

#include "ratio_reporter.h"
#include "models/color_scheme.h"
#include "models/settings_props.h"
#include "widgets/charts/donut_chart.h"
#include "widgets/charts/line_chart.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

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
    benchmark::Shutdown();
    return 0;
}
