// The charts and the colour wheel: the dashboard's speed line and traffic
// donut, the cases at their edges, and the wheel bound to a colour.

#include "gallery.h"

#include "state/cell.h"
#include "widgets/charts/donut_chart.h"
#include "widgets/charts/line_chart.h"
#include "widgets/controls/palette.h"
#include "widgets/frame/scaffold.h"
#include "widgets/theme/theme_scope.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace marigold::gallery {

namespace {

// A titled surface, as the dashboard's cards will hold the charts; an
// optional widget stands at the right of the title.
class Panel : public QWidget {
public:
    // The title is painted, not held in a label, so the column keeps a header row free for it; the
    // content layout takes what height is left.
    Panel(QString title, QLayout *content, QWidget *trailing = nullptr) : _title(std::move(title))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 12, 16, 16);
        column->setSpacing(8);
        auto *header = new QHBoxLayout;
        header->addStretch(1);
        if (trailing)
            header->addWidget(trailing);
        auto *headerBox = new QWidget;
        // Fixed even without a trailing widget, so the content starts at the same height in every
        // panel: 12 + 24 + 8 = 44.
        headerBox->setFixedHeight(kHeader);
        headerBox->setLayout(header);
        // Drops the style's default margins, which would leave a 24 high trailing widget too
        // little room in a 24 high box.
        header->setContentsMargins(0, 0, 0, 0);
        column->addWidget(headerBox);
        column->addLayout(content, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.colors.surfaceContainer);
        painter.drawRoundedRect(QRectF(rect()), t.radii.medium, t.radii.medium);
        painter.setPen(t.colors.onSurface);
        painter.setFont(t.text.titleMedium.font);
        // Same offsets as the column's left and top margins and the same kHeader, so text and
        // trailing widget share one row; change them together.
        painter.drawText(QRectF(16, 12, width() - 32, kHeader), Qt::AlignLeft | Qt::AlignVCenter, _title);
    }

private:
    static constexpr int kHeader = 24;
    QString _title;
};

// A small caption under an example.
class Captioned : public QWidget {
public:
    Captioned(QWidget *example, QString caption) : _caption(std::move(caption))
    {
        // The caption is painted and belongs to no widget, so it is also given to the example as
        // its accessible name.
        example->setAccessibleName(_caption);
        auto *column = new QVBoxLayout(this);
        // 22 at the bottom holds the 18 high caption strip drawn in paintEvent and a gap of 4
        // above it.
        column->setContentsMargins(0, 0, 0, 22);
        column->addWidget(example, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = tokens();
        QPainter painter(this);
        painter.setPen(t.colors.onSurfaceVariant);
        painter.setFont(t.text.labelMedium.font);
        painter.drawText(QRectF(0, height() - 18, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter, _caption);
    }

private:
    QString _caption;
};

// The picked colour and its code, following the cell the wheel writes.
class Swatch : public QWidget {
public:
    explicit Swatch(std::shared_ptr<Cell<QColor>> color) : _color(std::move(color))
    {
        setFixedSize(120, 24);
        // The callback ignores the values it gets and only asks for a repaint; paintEvent reads
        // the cell itself, so it paints the latest colour.
        _watch = _color->watch([this](const QColor &, const QColor &) { update(); }, this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = tokens();
        const QColor color = _color->get();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(t.colors.outlineVariant, 1));
        painter.setBrush(color);
        // The half pixel offsets put the 1 wide outline on whole pixels: vertically it covers 2 to
        // 22 of the 24, so the square sits centred.
        painter.drawRoundedRect(QRectF(0.5, 2.5, 19, 19), t.radii.extraSmall, t.radii.extraSmall);
        painter.setPen(t.colors.onSurfaceVariant);
        painter.setFont(t.text.labelMedium.font);
        // HexArgb puts alpha first, so the starting colour reads #FF03A9F4.
        painter.drawText(QRectF(28, 0, width() - 28, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         color.name(QColor::HexArgb).toUpper());
    }

private:
    std::shared_ptr<Cell<QColor>> _color;
    Subscription _watch;
};

// Total speeds of the last 30 seconds: quiet, a download, quiet again.
QList<Point> speedSamples()
{
    QList<Point> points;
    for (int i = 0; i < 30; ++i) {
        // A bell centred on sample 17: 1 there, about 0.37 at 13 and 21. The sine term below runs
        // from 0 to 180e3, so the total never falls below 40e3 and peaks near 2.48e6.
        const double burst = std::exp(-std::pow((i - 17) / 4.0, 2));
        points.append({double(i), 40e3 + 2.4e6 * burst + 90e3 * (1 + std::sin(i * 1.7))});
    }
    return points;
}

// A long series, drawn thinned to the chart's pixels: a slow swell with a
// burst on every sample and one spike.
QList<Point> longSamples()
{
    QList<Point> points;
    points.reserve(10'000);
    for (int i = 0; i < 10'000; ++i)
        points.append({double(i), 1e5 * (2 + std::sin(i * 0.002) + 0.4 * std::sin(i * 1.7)) + (i == 7'000 ? 9e5 : 0)});
    return points;
}

LineChart *lineChart(const QList<Point> &points)
{
    auto *chart = new LineChart;
    chart->setPoints(points);
    return chart;
}

// Two entries in the primary and tertiary colours.
DonutChart *donutChart(double primary, double tertiary, int side)
{
    auto *chart = new DonutChart;
    chart->setFixedSize(side, side);
    // The entries are built from the theme handed to the function, not from colours read here, so
    // no theme is fixed when the chart is made.
    chart->setThemedData([primary, tertiary](const Theme &t) {
        return QList<DonutChartData>{{primary, t.colors.primary}, {tertiary, t.colors.tertiary}};
    });
    return chart;
}

// Builds the four panels first and places them last, since mainly the grid differs between the
// narrow and the wide form.
QWidget *charts(const GalleryContext &context)
{
    const bool narrow = context.viewMode == ViewMode::mobile;

    auto *speed = new QVBoxLayout;
    speed->addWidget(lineChart(speedSamples()), 1);
    auto *speedPanel = new Panel(QStringLiteral("Network speed"), speed);

    // Upload and download totals: bytes of very different size.
    auto *traffic = new QHBoxLayout;
    traffic->addWidget(donutChart(3.1e8, 4.6e9, 180), 0, Qt::AlignCenter);
    auto *trafficPanel = new Panel(QStringLiteral("Traffic"), traffic);

    // Wheel and swatch share this cell: what the wheel writes, the swatch repaints from. The
    // shared pointers keep it alive after this function returns.
    const auto picked = std::make_shared<Cell<QColor>>(QStringLiteral("picked"), QColor::fromRgb(0x03, 0xA9, 0xF4));
    auto *colour = new QVBoxLayout;
    auto *palette = new Palette(picked);
    palette->setFixedSize(250, 250);
    palette->setAccessibleName(QStringLiteral("Colour wheel"));
    colour->addWidget(palette, 0, Qt::AlignCenter);
    auto *colourPanel = new Panel(QStringLiteral("Colour wheel"), colour, new Swatch(picked));

    // The edges: one point, equal values, two points; a zero entry, one to three.
    auto *edges = new QHBoxLayout;
    edges->setSpacing(12);
    // Weights are 2 for a line chart and 1 for a donut, 10 in all, so a line chart is given about
    // a fifth of the spare width.
    edges->addWidget(new Captioned(lineChart({{0, 5}}), QStringLiteral("One point")), 2);
    edges->addWidget(new Captioned(lineChart({{0, 3}, {1, 3}, {2, 3}}), QStringLiteral("Equal")), 2);
    edges->addWidget(new Captioned(lineChart({{0, 1}, {1, 4}}), QStringLiteral("Two points")), 2);
    edges->addWidget(new Captioned(lineChart(longSamples()), QStringLiteral("10,000 points")), 2);
    const int side = narrow ? 64 : 96;
    edges->addWidget(new Captioned(donutChart(0, 5, side),
                                   QStringLiteral("0 and 5")),
                     1);
    edges->addWidget(new Captioned(donutChart(1, 3, side),
                                   QStringLiteral("1 and 3")),
                     1);
    auto *edgesPanel = new Panel(QStringLiteral("Edges"), edges);

    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(16, 8, 16, 16);
    grid->setSpacing(12);
    if (narrow) {
        // Speed over traffic and the wheel, the edges last.
        grid->addWidget(speedPanel, 0, 0, 1, 2);
        grid->addWidget(trafficPanel, 1, 0);
        grid->addWidget(colourPanel, 1, 1);
        grid->addWidget(edgesPanel, 2, 0, 1, 2);
        grid->setColumnStretch(0, 1);
        // Rows 0 and 2 share the spare height evenly, and the wheel's row stays at the height its
        // fixed size needs.
        grid->setRowStretch(0, 1);
        grid->setRowStretch(2, 1);
    } else {
        grid->addWidget(speedPanel, 0, 0);
        grid->addWidget(trafficPanel, 0, 1);
        grid->addWidget(edgesPanel, 1, 0);
        grid->addWidget(colourPanel, 1, 1);
        grid->setColumnStretch(0, 1);
        grid->setRowStretch(0, 1);
    }
    ScaffoldProps props;
    props.title = QStringLiteral("Charts");
    return new CommonScaffold(body, props);
}

const GalleryEntry kCharts{QStringLiteral("charts"), 50, &charts};

} // namespace

} // namespace marigold::gallery
