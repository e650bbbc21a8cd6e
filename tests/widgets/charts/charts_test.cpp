// The line chart and the donut chart: their geometry, their motion, and what
// they paint.

#include "widgets/charts/donut_chart.h"
#include "widgets/charts/line_chart.h"
#include "widgets/theme/animation.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace marigold;
using namespace std::chrono_literals;

namespace {

constexpr double kPi = std::numbers::pi;
const double kNaN = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

// Sets the animation factor for one scope. It goes back to 1.0, not to the value found before, so
// nested guards would not restore the outer one.
struct FactorGuard {
    explicit FactorGuard(double factor) { setAnimationFactor(factor); }
    ~FactorGuard() { setAnimationFactor(1.0); }
};

// The fill is needed because a new QImage has undefined pixels; without it neither the
// transparency checks nor the comparisons of whole images would mean anything.
QImage blankImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Compares each channel, alpha included, and allows a difference of up to the tolerance, since
// blending and premultiplied storage round the values.
bool near(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// A curve counts as three elements, its two control points and its end, so the list holds more
// than the points the line passes through.
QList<QPointF> elementPoints(const QPainterPath &path)
{
    QList<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out.append(path.elementAt(i));
    return out;
}

// A wave with noise on every point, in unit coordinates.
QList<Point> noisyWave(int count, double shift)
{
    QList<Point> points;
    for (int i = 0; i < count; ++i)
        points.append({double(i), std::sin(i * 0.01 + shift) + 0.3 * std::sin(i * 1.7 + shift)});
    // The slow wave with fast noise makes neighbouring points differ, so a wrong choice while
    // thinning would show up in the pixels.
    return lineChartRenderPoints(points);
}

} // namespace

// Each coordinate becomes (value - lowest) / (highest - lowest) on its own axis. For y values -2,
// 2 and 0 the range is 4, which gives 0, 1 and 0.5. An axis without a range gives 0 for all
// points.
TEST(LineChart, NormalisesEachAxisByItsOwnRange)
{
    struct Row {
        const char *name;
        QList<Point> in;
        QList<Point> out;
    };
    // NaN and infinity are left out of the range as well as set to 0. In the row with infinity the
    // range of y is 0 to 2, so the last point still reaches 1.
    const QList<Row> rows{
        {"empty", {}, {}},
        {"single point", {{5, 7}}, {{0, 0}}},
        {"equal y values", {{0, 3}, {1, 3}, {4, 3}}, {{0, 0}, {0.25, 0}, {1, 0}}},
        {"ranges", {{10, -2}, {20, 2}, {30, 0}}, {{0, 0}, {0.5, 1}, {1, 0.5}}},
        {"NaN -> 0", {{0, 1}, {1, kNaN}, {2, 3}}, {{0, 0}, {0.5, 0}, {1, 1}}},
        // Wherever it stands, an unreadable value costs only its own coordinate.
        {"NaN first -> 0", {{kNaN, 0}, {2, 1}, {4, 2}}, {{0, 0}, {0, 0.5}, {1, 1}}},
        {"infinity -> 0", {{0, 0}, {1, kInf}, {2, 2}}, {{0, 0}, {0.5, 0}, {1, 1}}},
        {"nothing readable", {{kNaN, kNaN}, {kInf, -kInf}}, {{0, 0}, {0, 0}}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(lineChartRenderPoints(row.in), row.out) << row.name;
}

TEST(LineChart, PathCurvesThroughMidpointsAndIsStraightForTwoPoints)
{
    const QSizeF box(200, 100);

    // One point: a line from and to itself, at the bottom-left corner of the line box.
    const LineChartPaths single = lineChartPaths(lineChartRenderPoints({{3, 3}}), {200, 100});
    EXPECT_EQ(single.line.elementAt(0).isMoveTo(), true);
    // lineChartPaths() puts unit height 0 at 70 in a box 100 high, which leaves the lower part of
    // the box to the fill.
    EXPECT_EQ(single.line.currentPosition(), QPointF(0, 70));
    EXPECT_EQ(single.line.boundingRect(), QRectF(0, 70, 0, 0));
    // The fill spans the full width even for a single point. It goes from 70 down to 104, hence
    // the height of 34.
    EXPECT_EQ(single.fill.boundingRect(), QRectF(0, 70, 200, 34));

    // Equal values: straight across at 70 % of the height from the top.
    const LineChartPaths flat = lineChartPaths(lineChartRenderPoints({{0, 5}, {1, 5}, {2, 5}, {3, 5}}), box);
    // Control points are checked too, so a curve that bulges between equal values would fail here.
    for (const QPointF &p : elementPoints(flat.line))
        EXPECT_DOUBLE_EQ(p.y(), 70);
    EXPECT_DOUBLE_EQ(flat.line.boundingRect().width(), 200);

    // Two points: one straight segment, no curve.
    const QPainterPath two = lineChartPath({{0, 0}, {1, 1}}, box);
    ASSERT_EQ(two.elementCount(), 2);
    EXPECT_TRUE(two.elementAt(0).isMoveTo());
    EXPECT_TRUE(two.elementAt(1).isLineTo());
    // lineChartPath() uses the whole box it is given, with y turned round: unit 0 is the bottom at
    // 100 and unit 1 the top at 0. The 70 above comes from lineChartPaths() only.
    EXPECT_EQ(QPointF(two.elementAt(0)), QPointF(0, 100));
    EXPECT_EQ(QPointF(two.elementAt(1)), QPointF(200, 0));

    // More points: curves that end at the midpoints, then a line into the last.
    const QPainterPath curve = lineChartPath({{0, 0}, {0.5, 1}, {1, 0}}, box);
    EXPECT_TRUE(curve.elementAt(1).isCurveTo());
    EXPECT_TRUE(curve.elementAt(curve.elementCount() - 1).isLineTo());
    const QPointF midpoint(150, 50);
    // The element before the last is where the last curve ends: halfway between (100, 0) and (200,
    // 100).
    EXPECT_EQ(QPointF(curve.elementAt(curve.elementCount() - 2)), midpoint);

    // The fill closes the line down to 4 below the bottom edge.
    const LineChartPaths filled = lineChartPaths({{0, 0}, {0.5, 1}, {1, 0}}, box);
    const QRectF bounds = filled.fill.boundingRect();
    EXPECT_EQ(bounds.left(), 0);
    EXPECT_EQ(bounds.right(), 200);
    EXPECT_EQ(bounds.bottom(), 104);
    // Start and end are the same point, so the outline is closed.
    EXPECT_TRUE(filled.fill.isEmpty() == false && filled.fill.elementAt(0) == filled.fill.currentPosition());
    EXPECT_TRUE(lineChartPaths({}, box).line.isEmpty());
}

TEST(LineChart, InterpolationKeepsNewPointsInPlaceAndDropsOldOnes)
{
    const QList<Point> previous{{0, 0}, {1, 1}};
    const QList<Point> current{{0, 1}, {0.5, 0}, {1, 1}};
    // Points are paired by index. The second goes from (1, 1) to (0.5, 0) and is at (0.75, 0.5)
    // halfway; the third has no partner and stands at its target from the start.
    EXPECT_EQ(interpolateLinePoints(previous, current, 0.5), (QList<Point>{{0, 0.5}, {0.75, 0.5}, {1, 1}}));
    EXPECT_EQ(interpolateLinePoints(previous, current, 0), (QList<Point>{{0, 0}, {1, 1}, {1, 1}}));
    // The result has as many points as the target, so going from three points to two drops the
    // third.
    EXPECT_EQ(interpolateLinePoints(current, previous, 1), previous);
    EXPECT_TRUE(interpolateLinePoints(previous, {}, 0.5).isEmpty());
}

TEST(LineChart, ThinningKeepsTheLowestAndHighestPointOfEachPixelColumn)
{
    // Four points on two columns are just at the limit of two a column, so the list comes back
    // unchanged. The rows further down have more points than that and really are thinned.
    const QList<Point> sparse{{0, 0}, {0.1, 1}, {0.6, 0.5}, {1, 0}};
    const struct {
        const char *name;
        QList<Point> in;
        double columns;
        QList<Point> out;
    } rows[] = {
        {"two a column or fewer stay", sparse, 2, sparse},
        {"no whole column thins nothing", sparse, 0.5, sparse},
        {"extremes in their order, ends kept",
         {{0, 0.5}, {0.1, 0.2}, {0.2, 0.9}, {0.3, 0.4}, {0.4, 0.1}, {0.6, 0.5}, {0.7, 0.6}, {0.8, 0.7}, {1, 0.5}},
         2,
         {{0, 0.5}, {0.2, 0.9}, {0.4, 0.1}, {0.6, 0.5}, {0.8, 0.7}, {1, 0.5}}},
        {"a flat run keeps one point",
         {{0, 0}, {0.1, 0.5}, {0.2, 0.5}, {0.3, 0.5}, {0.4, 0.5}, {0.5, 0.5}, {1, 1}},
         2,
         {{0, 0}, {0.1, 0.5}, {0.5, 0.5}, {1, 1}}},
        {"points out of x order are runs of their own",
         {{0, 0}, {0.9, 0.1}, {0.1, 0.2}, {0.9, 0.3}, {0.1, 0.4}, {1, 1}},
         2,
         {{0, 0}, {0.9, 0.1}, {0.1, 0.2}, {0.9, 0.3}, {0.1, 0.4}, {1, 1}}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(thinLinePoints(row.in, row.columns), row.out) << row.name;

    // One spike among 10,000 flat points survives the thinning to 400 columns.
    QList<Point> flat;
    // Every point has the value 1 but one, so in unit coordinates the spike is at height 1 and the
    // rest at 0.
    for (int i = 0; i < 10'000; ++i)
        flat.append({double(i), i == 6'123 ? 50.0 : 1.0});
    const QList<Point> unit = lineChartRenderPoints(flat);
    const QList<Point> thinned = thinLinePoints(unit, 400);
    // Two points for each of the 400 columns, plus the first and the last point of the series.
    EXPECT_LE(thinned.size(), 802);
    // The spike is found by exact equality: thinning picks points out of the list and does not
    // average them.
    EXPECT_TRUE(thinned.contains(unit[6'123]));
    EXPECT_EQ(thinned.first(), unit.first());
    EXPECT_EQ(thinned.last(), unit.last());
}

TEST(LineChart, WhatItKeepsFollowsSizeProgressPixelRatioAndColour)
{
    const QList<Point> previous = noisyWave(3'000, 0);
    const QList<Point> current = noisyWave(3'000, 1);
    // The image is made in device pixels, 240 x 120 for a size of 120 x 60 at ratio 2. The ratio
    // has to be set before the painter begins on the image, and the painter has to end before the
    // image is handed out.
    const auto paint = [&](LineChartPainter &chart, QSize size, double ratio, double progress, QColor color) {
        QImage image = blankImage(int(size.width() * ratio), int(size.height() * ratio));
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        chart.paint(painter, QSizeF(size), progress, color);
        painter.end();
        return image;
    };
    // One painter through a run of frames paints each as a new one would.
    const QColor blue = QColor::fromRgb(30, 90, 200);
    const QColor red = QColor::fromRgb(200, 40, 40);
    // Used for all the frames, so whatever it keeps from one frame is at hand in the next and
    // could wrongly be used there.
    LineChartPainter kept(previous, current);
    // The second frame repeats the first; after that each one changes a single thing: colour,
    // size, progress, pixel ratio, progress again. A failure thus points at the one input that was
    // not followed. Keep the order when adding frames.
    const struct {
        QSize size;
        double ratio;
        double progress;
        QColor color;
    } frames[] = {
        {{200, 100}, 1, 1, blue},   {{200, 100}, 1, 1, blue}, {{200, 100}, 1, 1, red}, {{120, 60}, 1, 1, red},
        {{120, 60}, 1, 0.5, red},   {{120, 60}, 2, 0.5, red}, {{120, 60}, 2, 1, red},
    };
    for (const auto &f : frames) {
        LineChartPainter fresh(previous, current);
        // The images must be equal to the last pixel, without a tolerance, as both painters get
        // the same input.
        EXPECT_EQ(paint(kept, f.size, f.ratio, f.progress, f.color), paint(fresh, f.size, f.ratio, f.progress, f.color))
            << f.size.width() << "x" << f.size.height() << " @" << f.ratio << " progress " << f.progress << " "
            << f.color.name().toStdString();
    }
}

TEST(LineChart, PaintsTheLineAndTheFillBelowIt)
{
    const QColor color = QColor::fromRgb(200, 40, 40);
    QImage image = blankImage(200, 100);
    {
        // In a scope of its own, so painting has ended before the pixels are read.
        QPainter painter(&image);
        LineChartPainter p({}, lineChartRenderPoints({{0, 1}, {1, 1}, {2, 1}}));
        p.paint(painter, image.size(), 1, color);
    }
    // Three equal values have unit height 0, which puts the line at row 70 of 100, as in the path
    // test.
    EXPECT_TRUE(near(image.pixelColor(100, 70), color)) << image.pixelColor(100, 70).name(QColor::HexArgb).toStdString();
    EXPECT_EQ(image.pixelColor(100, 30).alpha(), 0);
    // The fill fades from 38 % to 10 % opacity.
    const int upper = image.pixelColor(100, 74).alpha();
    const int lower = image.pixelColor(100, 99).alpha();
    EXPECT_GT(upper, lower);
    EXPECT_GT(lower, 0);
    // 38 % of 255 is 96.9, so the alpha can be 97 at most.
    EXPECT_LE(upper, 97);

    QImage empty = blankImage(50, 50);
    {
        QPainter painter(&empty);
        LineChartPainter({}, {}).paint(painter, empty.size(), 1, color);
    }
    EXPECT_EQ(empty, blankImage(50, 50));
}

TEST(LineChart, NewSeriesShowsAtOnceWithoutDurationAndMovesFromTheShownShape)
{
    LineChart chart;
    chart.resize(300, 120);
    chart.setPoints({{0, 0}, {1, 2}, {2, 1}});
    // No duration has been set on the chart yet, so the new series is at its end at once.
    EXPECT_EQ(chart.progress(), 1);
    EXPECT_EQ(chart.shownPoints(), (QList<Point>{{0, 0}, {0.5, 1}, {1, 0.5}}));

    // The same list again is no change.
    const QList<Point> series = chart.points();
    chart.setPoints(series);
    EXPECT_EQ(chart.progress(), 1);

    // With a duration the move starts from the shape on screen, also when a
    // series arrives in the middle of a move.
    chart.setDuration(300ms);
    chart.setPoints({{0, 2}, {1, 0}, {2, 1}});
    // No events are processed between the calls, so the move is still at its start and the shown
    // points are exactly the old shape.
    EXPECT_EQ(chart.progress(), 0);
    EXPECT_EQ(chart.shownPoints(), (QList<Point>{{0, 0}, {0.5, 1}, {1, 0.5}}));
    chart.setPoints({{0, 1}, {1, 1}});
    // The new target has two points, so the shape it starts from is cut to two as well: the first
    // two that were on screen, not those of the target the chart was moving to.
    EXPECT_EQ(chart.shownPoints(), (QList<Point>{{0, 0}, {0.5, 1}}));

    // Factor 0 ends every move at once.
    const FactorGuard noMotion(0);
    chart.setPoints({{0, 1}, {1, 3}});
    EXPECT_EQ(chart.progress(), 1);
    EXPECT_EQ(chart.shownPoints(), (QList<Point>{{0, 0}, {1, 1}}));
    // Rendering into a pixmap runs the paint code without the chart ever being shown.
    EXPECT_FALSE(chart.grab().isNull());
}

// The transform is log10(value) + 1, with everything up to 0.1 set to 0: 10 gives 2 and 1000 gives
// 4. The inverse is 10^(x - 1), but 0 for x of 0 or less, so values up to 0.1 come back as 0.
TEST(DonutChart, LogTransformAndItsInverse)
{
    struct Row {
        double in;
        double out;
    };
    for (const Row &r : {Row{0.1, 0}, Row{1, 1}, Row{10, 2}, Row{1000, 4}, Row{0.05, 0}, Row{0, 0}, Row{-5, 0}})
        EXPECT_NEAR(donutLogTransform(r.in), r.out, 1e-12) << r.in;
    for (const Row &r : {Row{0, 0}, Row{-1, 0}, Row{1, 1}, Row{3, 100}, Row{0.5, std::sqrt(0.1)}})
        EXPECT_NEAR(donutLogInverse(r.in), r.out, 1e-12) << r.in;
}

TEST(DonutChart, ValuesMoveInLogSpace)
{
    const QColor up = QColor::fromRgb(10, 20, 30);
    const QColor down = QColor::fromRgb(40, 50, 60);
    const QList<DonutChartData> before{{1000, up}, {10, down}};
    const QList<DonutChartData> after{{10, up}, {1000, down}};

    const QList<DonutChartData> half = interpolateDonutData(before, after, 0.5);
    ASSERT_EQ(half.size(), 2);
    // 1000 and 10 are 4 and 2 in log space; the middle is 3, which is 100. A straight mix of the
    // values would give 505.
    EXPECT_NEAR(half[0].value, 100, 1e-9);
    EXPECT_NEAR(half[1].value, 100, 1e-9);
    EXPECT_EQ(half[1].color, down);
    EXPECT_NEAR(interpolateDonutData(before, after, 0)[0].value, 1000, 1e-9);
    EXPECT_NEAR(interpolateDonutData(before, after, 1)[1].value, 1000, 1e-9);

    // A value below 0.1 is drawn as 0 even at rest; lists of other lengths are drawn as they are.
    const QList<DonutChartData> small{{0.05, up}, {3, down}};
    // Start and end are the same here, yet 0.05 does not survive the way through log space and
    // back.
    EXPECT_EQ(interpolateDonutData(small, small, 1)[0].value, 0);
    const QList<DonutChartData> three{{1, up}, {2, down}, {3, up}};
    // No mixing is tried when the lengths differ: the target comes back untouched, whatever the
    // progress.
    EXPECT_EQ(interpolateDonutData(before, three, 0.5), three);
    EXPECT_TRUE(interpolateDonutData(before, {}, 0.5).isEmpty());

    // The painter keeps what it computed for one progress.
    DonutChartPainter painter(before, after);
    const QList<DonutChartData> &first = painter.interpolated(0.5);
    // Shared storage proves that the second call used the stored list, since a list computed anew
    // would have storage of its own.
    EXPECT_TRUE(painter.interpolated(0.5).isSharedWith(first));
    // Another progress has to be computed afresh: a quarter of the way from 4 to 2 is 3.5, and
    // 10^2.5 is about 316.
    EXPECT_NEAR(painter.interpolated(0.25)[0].value, std::pow(10.0, 2.5), 1e-9);
}

TEST(DonutChart, ArcsShareTheSweepLeftAfterTheGaps)
{
    const QColor a = QColor::fromRgb(1, 2, 3);
    const QColor b = QColor::fromRgb(4, 5, 6);
    const QSizeF box(300, 200);
    const double stroke = 10;
    // Half the smaller side less half the stroke, 100 - 5, so that the outer edge of the stroke
    // just touches the box.
    const double radius = 95;
    // Two rounded ends of half a stroke each meet when the arcs are one stroke apart, which is the
    // angle 2 * asin(stroke / (2 * radius)). The factor 1.2 leaves some air between them; here the
    // gap is about 0.126 radians.
    const double gap = 2 * std::asin(stroke / (2 * radius)) * 1.2;
    // Half a gap past twelve o'clock, which centres the gap between the last arc and the first on
    // the top.
    const double top = gap / 2 - kPi / 2;

    const DonutGeometry g = donutGeometry({{1, a}, {3, b}}, box, stroke);
    // The ring is a square of 190 in the middle of the box: (300 - 190) / 2 = 55 from the left and
    // 5 from the top.
    EXPECT_EQ(g.rect, QRectF(55, 5, 190, 190));
    EXPECT_DOUBLE_EQ(g.gap, gap);
    const double available = 2 * kPi - 2 * gap;
    ASSERT_EQ(g.arcs.size(), 2);
    EXPECT_EQ(g.arcs[0].color, a);
    EXPECT_DOUBLE_EQ(g.arcs[0].start, top);
    EXPECT_DOUBLE_EQ(g.arcs[0].sweep, available / 4);
    // One sweep and one gap further on. Both sweeps and both gaps together make exactly one full
    // turn.
    EXPECT_DOUBLE_EQ(g.arcs[1].start, top + available / 4 + gap);
    EXPECT_DOUBLE_EQ(g.arcs[1].sweep, available * 3 / 4);

    // A zero value is not drawn but keeps its gap: the other arc takes all
    // that is left after two gaps, not after one.
    for (const auto &data : {QList<DonutChartData>{{0, a}, {5, b}}, QList<DonutChartData>{{5, b}, {0, a}}}) {
        const DonutGeometry zero = donutGeometry(data, box, stroke);
        ASSERT_EQ(zero.arcs.size(), 1);
        EXPECT_EQ(zero.arcs[0].color, b);
        // The zero value takes its gap out of the sweep but does not move the start, whether it
        // comes first or last.
        EXPECT_DOUBLE_EQ(zero.arcs[0].start, top);
        EXPECT_DOUBLE_EQ(zero.arcs[0].sweep, 2 * kPi - 2 * gap);
    }
    // A single value still leaves one gap, so the ring does not close.
    EXPECT_DOUBLE_EQ(donutGeometry({{5, b}}, box, stroke).arcs[0].sweep, 2 * kPi - gap);

    // Nothing to draw.
    EXPECT_TRUE(donutGeometry({}, box, stroke).arcs.isEmpty());
    // The values add up to 0, so there are no shares to work out.
    EXPECT_TRUE(donutGeometry({{0, a}, {0, b}}, box, stroke).arcs.isEmpty());
}

TEST(DonutChart, RingTooSmallForItsRoundedEndsDrawsNothing)
{
    const QList<DonutChartData> data{{1, QColor::fromRgb(1, 2, 3)}, {2, QColor::fromRgb(4, 5, 6)}};
    // Radius = half the smaller side less half the stroke: 0, negative, equal
    // to half the stroke: none gives a finite angle for the rounded ends.
    for (const QSizeF box : {QSizeF(10, 10), QSizeF(0, 0), QSizeF(200, 4), QSizeF(20, 20)}) {
        const DonutGeometry g = donutGeometry(data, box, 10);
        EXPECT_TRUE(g.arcs.isEmpty()) << box.width() << "x" << box.height();
        // The gap is reported as 0 too, so no angle that is not a number gets out to the caller.
        EXPECT_EQ(g.gap, 0);
        // An image with a side of 0 is null and can be neither painted on nor read, so each side
        // is at least 1.
        QImage image = blankImage(std::max(1, int(box.width())), std::max(1, int(box.height())));
        {
            QPainter painter(&image);
            DonutChartPainter(data, data).paint(painter, box, 1, 10);
        }
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    }
    // Just above that, a ring with finite arcs.
    const DonutGeometry g = donutGeometry(data, {21, 21}, 10);
    for (const DonutArc &arc : g.arcs)
        EXPECT_TRUE(std::isfinite(arc.start) && std::isfinite(arc.sweep) && arc.sweep > 0);
}

TEST(DonutChart, PaintsArcsClockwiseFromTheTop)
{
    const QColor a = QColor::fromRgb(220, 30, 30);
    const QColor b = QColor::fromRgb(30, 30, 220);
    QImage image = blankImage(200, 200);
    {
        QPainter painter(&image);
        DonutChartPainter({}, {{1, a}, {3, b}}).paint(painter, image.size(), 1, 10);
    }
    const auto at = [&](double angle) {
        // Reads the middle of the stroke, 95 from the centre. The y axis of an image points down,
        // so growing angles run clockwise.
        return image.pixelColor(QPointF(100 + 95 * std::cos(angle), 100 + 95 * std::sin(angle)).toPoint());
    };
    // The first arc runs from about -1.51 to 0, so -0.79 is well inside it. The second begins one
    // gap after 0 and covers the two points below.
    EXPECT_TRUE(near(at(-kPi / 4), a)); // upper right: the first quarter
    EXPECT_TRUE(near(at(kPi / 2), b));  // bottom
    EXPECT_TRUE(near(at(kPi), b));      // left
    // The gap is about 12 pixels long at this radius and the rounded ends take 10 of them, so only
    // a narrow strip at its centre is free.
    EXPECT_EQ(at(-kPi / 2).alpha(), 0); // the gap at the top
    EXPECT_EQ(image.pixelColor(100, 100).alpha(), 0);
}

TEST(DonutChart, DataEqualityHashAndText)
{
    const QColor c = QColor::fromRgb(1, 2, 3);
    const DonutChartData a{12.5, c};
    EXPECT_EQ(a, (DonutChartData{12.5, c}));
    EXPECT_NE(a, (DonutChartData{12.5, QColor::fromRgb(1, 2, 4)}));
    EXPECT_NE(a, (DonutChartData{12, c}));
    // Equal data must have equal hashes, or the set below could keep both copies of `a`.
    EXPECT_EQ(qHash(a), qHash(DonutChartData{12.5, c}));
    EXPECT_EQ(QSet<DonutChartData>({a, a, DonutChartData{1, c}}).size(), 2);
    // The text carries the value only, so data that differ just in colour read the same.
    EXPECT_EQ(a.toString(), QStringLiteral("DonutChartData{_value: 12.5}"));
}

TEST(DonutChart, ChangesMoveFromTheShownArcs)
{
    const QColor a = QColor::fromRgb(1, 2, 3);
    const QColor b = QColor::fromRgb(4, 5, 6);
    DonutChart chart;
    chart.resize(200, 200);
    {
        // The guard ends with this block: the first data stand at once, and the factor is 1 again
        // for the moves that follow.
        const FactorGuard noMotion(0);
        chart.setData({{1000, a}, {10, b}});
        EXPECT_EQ(chart.progress(), 1);
        EXPECT_NEAR(chart.shownData()[0].value, 1000, 1e-9);
    }

    // The theme's 300 ms: the move starts where the arcs stand.
    chart.setData({{10, a}, {1000, b}});
    EXPECT_EQ(chart.progress(), 0);
    EXPECT_NEAR(chart.shownData()[0].value, 1000, 1e-9);
    chart.setData({{1, a}, {1, b}});
    // The second change comes before the first has moved at all, so it starts from 1000 and 10,
    // the arcs on screen, and not from 10 and 1000, where the first was heading.
    EXPECT_NEAR(chart.shownData()[0].value, 1000, 1e-9);
    EXPECT_NEAR(chart.shownData()[1].value, 10, 1e-9);

    const FactorGuard noMotion(0);
    const QList<DonutChartData> last{{2, a}, {3, b}};
    chart.setData(last);
    EXPECT_EQ(chart.progress(), 1);
    EXPECT_NEAR(chart.shownData()[1].value, 3, 1e-9);
    // The very same list is no change.
    chart.setDuration(1s);
    // With the factor back at 1 and a duration of a second, a real change would put the progress
    // at 0. Only so does a progress of 1 show that the same list was ignored.
    setAnimationFactor(1);
    chart.setData(chart.data());
    EXPECT_EQ(chart.progress(), 1);
    EXPECT_FALSE(chart.grab().isNull());
}
