#pragma once

// A grid of equal columns: every child spans whole columns and, when it asks,
// whole rows whose pitch equals the column pitch. Children go one after
// another to the lowest free place, and among equally low places to the
// leftmost one.

#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace marigold {

// One child of a grid with its spans. The grid keeps the item as given and
// hands the same child back, so an owner can tell its cards by their widget.
struct GridItem {
    int crossAxisCellCount = 1;
    // Rows spanned; none lets the child's own height decide.
    std::optional<int> mainAxisCellCount{};
    QWidget *child = nullptr;

    // The same spans around what `builder` makes of the child.
    [[nodiscard]] GridItem wrap(const std::function<QWidget *(QWidget *)> &builder) const;
    bool operator==(const GridItem &) const = default;
};

// Heights closer than this count as equal: one logical pixel, and a little
// more so that a pixel's worth of rounding never splits a row.
inline constexpr double kGridEpsilon = 1.0000000001;

// Where the placement search puts a child: its first column and its top.
struct GridOrigin {
    int column = 0;
    double top = 0;
    bool operator==(const GridOrigin &) const = default;
};

// The lowest top at which `span` adjacent columns are all no higher (within
// the epsilon), and at that top the leftmost such run.
[[nodiscard]] GridOrigin gridOrigin(const QList<double> &columnHeights, int span);

struct GridMetrics {
    int crossAxisCount = 1;
    double mainAxisSpacing = 0;
    double crossAxisSpacing = 0;
    bool operator==(const GridMetrics &) const = default;
};

// One child as the layout sees it: its spans, and for a child without a row
// span its height at a given width.
struct GridCellSpec {
    int crossAxisCellCount = 1;
    std::optional<int> mainAxisCellCount{};
    std::function<double(double width)> heightForWidth{};
};

struct GridPlacement {
    QList<QRectF> cells{};
    // max(column heights) - main-axis spacing: below 0 for an empty grid.
    double height = 0;
};

// The column stride: one column and one gap.
[[nodiscard]] double gridStride(const GridMetrics &metrics, double width);
// Places every child, in order, in a grid `width` wide.
[[nodiscard]] GridPlacement gridPlacement(const GridMetrics &metrics, double width, const QList<GridCellSpec> &cells);

// The grid widget. Its height follows its width; children that do not fit
// the height it is given are clipped to its bounds.
class Grid : public QWidget {
    Q_OBJECT
public:
    explicit Grid(GridMetrics metrics, QList<GridItem> items = {}, QWidget *parent = nullptr);

    [[nodiscard]] const GridMetrics &metrics() const { return _metrics; }
    void setCrossAxisCount(int count);
    void setMainAxisSpacing(double spacing);
    void setCrossAxisSpacing(double spacing);

    // The children in order. Items no longer listed are deleted with their
    // children; the grid owns the children it shows.
    [[nodiscard]] const QList<GridItem> &items() const { return _items; }
    void setItems(QList<GridItem> items);

    // Moves each child by its extra offset on top of its place (an editing
    // grid slides its cards this way); empty for none.
    void setDisplacements(QList<QPointF> displacements);
    // Where the layout puts each child, without displacements.
    [[nodiscard]] const QList<QRectF> &cellRects() const { return _placement.cells; }
    // The height the children want exceeds the height given.
    [[nodiscard]] bool overflows() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void laidOut();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] QList<GridCellSpec> _specs() const;
    void _relayout();
    void _requestLayout();

    GridMetrics _metrics;
    QList<GridItem> _items;
    QList<QPointF> _displacements;
    GridPlacement _placement;
    bool _layoutQueued = false;
};

} // namespace marigold
