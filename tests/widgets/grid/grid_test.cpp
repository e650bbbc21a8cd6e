// The grid's placement rule, the skyline packing that editing slides cards
// with, and the grid widget laying out real children.

#include "widgets/grid/grid.h"
#include "widgets/grid/skyline.h"
#include "widgets/theme/animation.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace marigold;

namespace {

QList<GridCellSpec> fixedCells(const QList<std::pair<int, int>> &spans)
{
    QList<GridCellSpec> out;
    for (auto [columns, rows] : spans)
        out.append({columns, rows, {}});
    return out;
}

} // namespace

TEST(GridOrigin, LowestThenLeftmostWithinEpsilon)
{
    struct Case {
        QList<double> heights;
        int span;
        GridOrigin origin;
    };
    const Case cases[] = {
        {{5, 0, 3}, 2, {1, 3}}, // two columns fit lowest at 3, not at 0 over 5
        {{3, 0, 0}, 2, {1, 0}},
        {{0, 0, 0}, 1, {0, 0}},
        {{4, 2, 2, 7}, 1, {1, 2}},   // equally low: the leftmost
        {{9.5, 10}, 2, {0, 9.5}},    // less than the epsilon apart: equal
        {{10, 9.5}, 2, {0, 10}},     // the first candidate stays
        {{10, 11.0000000002}, 2, {0, 11.0000000002}}, // just beyond the epsilon: too high
        {{2, 2.5, 9}, 3, {0, 9}},
        {{1, 8, 1, 1}, 2, {2, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gridOrigin(c.heights, c.span), c.origin) << QStringList([&] {
            QStringList h;
            for (double v : c.heights)
                h << QString::number(v);
            return h;
        }()).join(u',').toStdString() << " span " << c.span;
}

TEST(GridPlacement, CellsAndHeight)
{
    // 400 wide, 4 columns, both gaps 16: stride 104, a column 88 wide.
    const GridMetrics metrics{4, 16, 16};
    EXPECT_DOUBLE_EQ(gridStride(metrics, 400), 104);
    GridPlacement two = gridPlacement(metrics, 400, fixedCells({{1, 2}}));
    EXPECT_EQ(two.cells[0], QRectF(0, 0, 88, 192));
    EXPECT_DOUBLE_EQ(two.height, 192);

    // A span beyond the column count fills the whole width.
    GridPlacement wide = gridPlacement(metrics, 400, fixedCells({{9, 1}}));
    EXPECT_EQ(wide.cells[0], QRectF(0, 0, 400, 88));

    // Equal heights fill row by row, left to right; small cards fill the
    // columns beside a 2x2 card before the next row starts.
    GridPlacement rows = gridPlacement(metrics, 400, fixedCells({{2, 2}, {1, 1}, {1, 1}, {2, 1}, {1, 1}, {1, 1}}));
    const QList<QPointF> tops{{0, 0}, {208, 0}, {312, 0}, {208, 104}, {0, 208}, {104, 208}};
    for (qsizetype i = 0; i < tops.size(); ++i)
        EXPECT_EQ(rows.cells[i].topLeft(), tops[i]) << i;
    EXPECT_DOUBLE_EQ(rows.height, 296);

    // Rows follow the column stride even when the row gap differs.
    GridPlacement square = gridPlacement({2, 4, 20}, 220, fixedCells({{1, 1}, {1, 2}}));
    EXPECT_EQ(square.cells[0], QRectF(0, 0, 100, 116));
    EXPECT_EQ(square.cells[1], QRectF(120, 0, 100, 236));

    // A child without a row span takes its own height at its width.
    GridPlacement own = gridPlacement(metrics, 400, {{2, std::nullopt, [](double w) { return w / 4; }}, {}});
    EXPECT_EQ(own.cells[0], QRectF(0, 0, 192, 48));
    EXPECT_EQ(own.cells[1], QRectF(208, 0, 88, 0)); // no spec: one column, no height

    // Nothing to place: the height is minus the gap.
    EXPECT_DOUBLE_EQ(gridPlacement(metrics, 400, {}).height, -16);
}

TEST(Skyline, NextOffsetIsLowestThenLeftmost)
{
    struct Case {
        QList<SkylineSegment> skyline;
        QSizeF size;
        QPointF place;
    };
    const Case cases[] = {
        {{{400, 0}}, {88, 88}, {0, 0}},
        {{{104, 104}, {400, 0}}, {88, 88}, {104, 0}},
        {{{104, 50}, {208, 0}, {400, 30}}, {192, 88}, {104, 30}}, // the run at 0 is higher
        {{{104, 9.5}, {208, 10}, {400, 40}}, {192, 88}, {0, 9.5}},  // equal within the epsilon
        {{{100, 20}, {200, 60}, {300, 10}}, {300, 50}, {0, 60}},    // a full-width card: on top, at 0
        {{{100, 20}, {300, 10}}, {250, 50}, {0, 20}},               // a run must stay inside the grid
    };
    for (const Case &c : cases)
        EXPECT_EQ(skylineNextOffset(c.skyline, c.size, c.skyline.last().right), c.place)
            << c.size.width() << "x" << c.size.height();
    // Wider than the grid: no run holds it, it goes on top at x = 0.
    EXPECT_EQ(skylineNextOffset({{100, 20}, {300, 10}}, {500, 10}, 300), QPointF(0, 20));
}

TEST(Skyline, PackingMatchesTheGrid)
{
    // The cards measured from a laid-out grid pack back to the same places,
    // whatever order they come in.
    const GridMetrics metrics{4, 16, 16};
    const QList<std::pair<int, int>> spans{{2, 2}, {1, 1}, {1, 1}, {2, 1}, {1, 1}, {4, 1}, {1, 2}, {3, 1}};
    for (const QList<int> &order : {QList<int>{0, 1, 2, 3, 4, 5, 6, 7}, QList<int>{7, 6, 5, 4, 3, 2, 1, 0},
                                    QList<int>{3, 0, 1, 2, 4, 5, 6, 7}, QList<int>{1, 6, 0, 7, 2, 5, 3, 4}}) {
        QList<std::pair<int, int>> ordered;
        for (int i : order)
            ordered.append(spans[i]);
        const GridPlacement grid = gridPlacement(metrics, 400, fixedCells(ordered));
        QList<QSizeF> sizes;
        for (const QRectF &cell : grid.cells)
            sizes.append(cell.size());
        const QList<QPointF> places = skylinePack(sizes, {{400, grid.height}, 16, 16});
        ASSERT_EQ(places.size(), grid.cells.size());
        for (qsizetype i = 0; i < places.size(); ++i) {
            EXPECT_NEAR(places[i].x(), grid.cells[i].x(), 1e-6) << "order position " << i;
            EXPECT_NEAR(places[i].y(), grid.cells[i].y(), 1e-6) << "order position " << i;
        }
    }
}

TEST(Skyline, MovedOrder)
{
    const QList<int> five{0, 1, 2, 3, 4};
    EXPECT_EQ(movedOrder(five, 3, 0), (QList<int>{3, 0, 1, 2, 4}));
    EXPECT_EQ(movedOrder(five, 0, 3), (QList<int>{1, 2, 3, 0, 4}));
    EXPECT_EQ(movedOrder(five, 2, 2), five);
    EXPECT_EQ(movedOrder(five, 1, 9), five); // out of range: unchanged
}

class GridWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { setAnimationFactor(0); }
    void TearDown() override { setAnimationFactor(1); }
};

TEST_F(GridWidgetTest, LaysOutChildrenAndHandsBackTheSameOnes)
{
    auto *a = new QLabel(QStringLiteral("a"));
    auto *b = new QLabel(QStringLiteral("b"));
    auto *c = new QLabel(QStringLiteral("c"));
    c->setFixedHeight(40); // its own height decides
    Grid grid({4, 16, 16}, {{2, 2, a}, {1, 1, b}, {2, std::nullopt, c}});
    grid.resize(400, grid.heightForWidth(400));
    grid.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(a->geometry(), QRect(0, 0, 192, 192));
    EXPECT_EQ(b->geometry(), QRect(208, 0, 88, 88));
    EXPECT_EQ(c->geometry(), QRect(208, 104, 192, 40));
    EXPECT_EQ(grid.heightForWidth(400), 192);
    EXPECT_FALSE(grid.overflows());

    ASSERT_EQ(grid.items().size(), 3);
    EXPECT_EQ(grid.items()[0].child, a);
    EXPECT_EQ(grid.items()[2].child, c);

    // A new order changes the packing; the dropped child goes with its item.
    QPointer<QLabel> gone = b;
    grid.setItems({{2, std::nullopt, c}, {2, 2, a}});
    EXPECT_EQ(c->geometry(), QRect(0, 0, 192, 40));
    EXPECT_EQ(a->geometry(), QRect(208, 0, 192, 192));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());

    // A smaller height than wanted: the children are clipped to the grid.
    grid.resize(400, 100);
    EXPECT_TRUE(grid.overflows());
    grid.setCrossAxisCount(1);
    EXPECT_EQ(a->geometry(), QRect(0, 56, 400, 816)); // two rows of the 416 stride
}

TEST(GridItemWrap, KeepsTheSpans)
{
    auto inner = std::make_unique<QLabel>();
    auto outer = std::make_unique<QWidget>();
    const GridItem item{3, 2, inner.get()};
    const GridItem wrapped = item.wrap([&](QWidget *child) {
        EXPECT_EQ(child, inner.get());
        return outer.get();
    });
    EXPECT_EQ(wrapped, (GridItem{3, 2, outer.get()}));
}
