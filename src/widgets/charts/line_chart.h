#pragma once

// A series drawn as a smooth line over a soft fill, scaled to fill its box.
// The geometry is made by the free functions; the widget only paints it.

#include "widgets/theme/animation.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <optional>

class QPainter;

namespace marigold {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point &) const = default;
};

// The series scaled into the unit square by its own ranges. A coordinate
// whose range is empty (all values equal, one point) or unreadable is 0.
[[nodiscard]] QList<Point> lineChartRenderPoints(const QList<Point> &points);

// Each current point moved from its previous point by `t`. A current point
// without a previous one stands at its place from the start; extra previous
// points are dropped.
[[nodiscard]] QList<Point> interpolateLinePoints(const QList<Point> &previous, const QList<Point> &current, double t);

// The points thinned for a box `columns` pixels wide: each run of points
// that falls into one pixel column keeps its lowest and its highest point,
// in their order, and the series keeps its first and last point. A series
// with no more than two points a column comes back as it is.
[[nodiscard]] QList<Point> thinLinePoints(const QList<Point> &unitPoints, double columns);

// Unit points through a box, larger values higher: quadratic curves through
// the midpoints, straight into the last point. Two points give a straight
// line, and so do more points than the box has pixels across.
[[nodiscard]] QPainterPath lineChartPath(const QList<Point> &unitPoints, QSizeF size);

struct LineChartPaths {
    QPainterPath line;
    QPainterPath fill;
};

// The share of the height the line uses, from the top; the fill runs below it.
inline constexpr double kLineChartLineHeight = 0.7;
// How far the fill reaches below the bottom edge, so no seam shows there.
inline constexpr double kLineChartFillOverhang = 4;

// The line in the top part of the box and the fill closed under it. Empty
// paths for no points.
[[nodiscard]] LineChartPaths lineChartPaths(const QList<Point> &unitPoints, QSizeF size);

// Paints one pair of normalised series at a progress, thinned to the
// device's pixel columns. Keeps its paths while size and progress stay, its
// fill gradient while size and colour stay, and at rest (progress 1) the
// picture itself.
class LineChartPainter {
public:
    LineChartPainter(QList<Point> previous, QList<Point> current);

    [[nodiscard]] const QList<Point> &previous() const { return _previous; }
    [[nodiscard]] const QList<Point> &current() const { return _current; }

    void paint(QPainter &painter, QSizeF size, double progress, const QColor &color);

private:
    void _draw(QPainter &painter, QSizeF size, double progress, const QColor &color, double ratio);

    QList<Point> _previous;
    QList<Point> _current;
    QPixmap _picture;
    QSizeF _pictureSize;
    double _pictureRatio = 0;
    QColor _pictureColor;
    LineChartPaths _paths;
    QSizeF _pathsSize;
    double _pathsProgress = -1;
    double _pathsColumns = 0;
    QBrush _fill;
    QSizeF _fillSize;
    QColor _fillColor;
};

class LineChart : public QWidget {
    Q_OBJECT
public:
    explicit LineChart(QWidget *parent = nullptr);
    ~LineChart() override;

    // A different list moves the line from what is shown now to the new
    // series; the very same list changes nothing.
    void setPoints(const QList<Point> &points);
    [[nodiscard]] const QList<Point> &points() const { return _series; }

    // None: the theme's primary colour.
    void setColor(std::optional<QColor> color);
    [[nodiscard]] QColor color() const;

    // 0 (the default) shows a new series at once.
    void setDuration(std::chrono::milliseconds duration) { _duration = duration; }

    [[nodiscard]] double progress() const { return _progress.value(); }
    // The normalised points drawn at this moment.
    [[nodiscard]] QList<Point> shownPoints() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Point> _series;
    LineChartPainter _painter;
    std::optional<QColor> _color;
    std::chrono::milliseconds _duration{0};
    ProgressAnimation _progress;
};

} // namespace marigold
