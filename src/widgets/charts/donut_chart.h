#pragma once

// A ring of coloured arcs in proportion to their values, from the top and
// clockwise, with rounded ends and equal gaps. Changes move in log space, so
// values of very different size (byte counts) travel smoothly. The geometry
// is made by the free functions; the widget only paints it.

#include "widgets/theme/animation.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QPainter;

namespace marigold {

struct Theme;

struct DonutChartData {
    double value = 0;
    QColor color;

    bool operator==(const DonutChartData &) const = default;
    // "DonutChartData{_value: 12.5}"
    [[nodiscard]] QString toString() const;
};

[[nodiscard]] size_t qHash(const DonutChartData &data, size_t seed = 0) noexcept;

// log10(v) + 1 for v >= 0.1, else 0; and back: 10^(s - 1) for s > 0, else 0.
[[nodiscard]] double donutLogTransform(double value);
[[nodiscard]] double donutLogInverse(double scaled);

// The entries at progress `t` from `oldData` to `newData`, each value moved in
// log space with the new entry's colour. Lists of different lengths (or an
// empty new list) give the new list itself.
[[nodiscard]] QList<DonutChartData> interpolateDonutData(const QList<DonutChartData> &oldData,
                                                         const QList<DonutChartData> &newData, double t);

// One arc, in radians clockwise on screen from the positive x axis.
struct DonutArc {
    QColor color;
    double start = 0;
    double sweep = 0;
    bool operator==(const DonutArc &) const = default;
};

struct DonutGeometry {
    // The square the arcs' centre line runs on.
    QRectF rect;
    // The gap between neighbouring arcs' rounded ends, as an angle (0 when nothing is drawn).
    double gap = 0;
    QList<DonutArc> arcs;
};

// The arcs for entries in a box with a stroke width. Entries without a
// positive sweep are skipped but keep their gap. Nothing when the values add
// up to nothing, or when the ring is too small for its rounded ends.
[[nodiscard]] DonutGeometry donutGeometry(const QList<DonutChartData> &data, QSizeF size, double strokeWidth);

// Paints one change from an old list to a new one; keeps the interpolated
// entries of the last progress it drew.
class DonutChartPainter {
public:
    DonutChartPainter(QList<DonutChartData> oldData, QList<DonutChartData> newData);

    [[nodiscard]] const QList<DonutChartData> &oldData() const { return _oldData; }
    [[nodiscard]] const QList<DonutChartData> &newData() const { return _newData; }
    [[nodiscard]] const QList<DonutChartData> &interpolated(double progress);
    void paint(QPainter &painter, QSizeF size, double progress, double strokeWidth);

private:
    QList<DonutChartData> _oldData;
    QList<DonutChartData> _newData;
    QList<DonutChartData> _interpolated;
    std::optional<double> _interpolatedAt;
};

class DonutChart : public QWidget {
    Q_OBJECT
public:
    explicit DonutChart(QWidget *parent = nullptr);
    ~DonutChart() override;

    // A different list moves the arcs from what is shown now to the new
    // values; the very same list changes nothing.
    void setData(const QList<DonutChartData> &data);
    [[nodiscard]] const QList<DonutChartData> &data() const { return _data; }
    // Data coloured from the theme: made now, and made again after every
    // theme change, which recolours the arcs where they are without a move.
    using ThemedData = std::function<QList<DonutChartData>(const Theme &)>;
    void setThemedData(ThemedData make);

    // The theme's transition duration unless set.
    void setDuration(std::chrono::milliseconds duration) { _duration = duration; }

    [[nodiscard]] double progress() const { return _progress.value(); }
    // The entries drawn at this moment.
    [[nodiscard]] QList<DonutChartData> shownData() const;
    // Ten units, scaled with the text.
    [[nodiscard]] static double strokeWidth();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _recolour();

    QList<DonutChartData> _data;
    ThemedData _themed;
    DonutChartPainter _painter;
    std::optional<std::chrono::milliseconds> _duration;
    ProgressAnimation _progress;
};

} // namespace marigold
