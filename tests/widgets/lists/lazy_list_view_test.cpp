// Long lists: only the rows in view exist, whatever the length, and the
// keyboard still reaches every row.

#include "support/frame_support.h"

#include "widgets/lists/lazy_list_view.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"
#include "widgets/lists/list_tile.h"
#include "widgets/lists/reorderable_list.h"

#include <QPointer>
#include <QScrollBar>

using namespace marigold;
using namespace marigold::test;

namespace {

class LazyListTest : public FrameTest {
protected:
    // A list of `count` plain rows shown 400 by 300, counting what it builds.
    LazyListView *show(int count)
    {
        auto *view = generateListView(count, [this](int index) {
            ++built;
            return new ListItem({.title = QStringLiteral("Row %1").arg(index), .singleLine = true, .onTap = [] {}});
        });
        window.reset(view);
        view->resize(400, 300);
        view->show();
        settle();
        return view;
    }

    [[nodiscard]] static int liveRows(const LazyListView &view)
    {
        return int(view.viewport()->findChildren<ListItem *>(Qt::FindDirectChildrenOnly).size());
    }

    std::unique_ptr<QWidget> window;
    int built = 0;
};

} // namespace

TEST(LazyListGeometry, RowsInBandAreThoseThatMeetTheView)
{
    struct Case {
        int count;
        double top, viewTop, viewHeight;
        RowSpan span;
    };
    // Rows 50 tall.
    for (const Case &c : {Case{100, 0, 0, 300, {0, 5}}, Case{100, 0, 10, 300, {0, 6}},
                          Case{100, 16, 0, 300, {0, 5}}, Case{100, 0, 4900, 300, {98, 99}},
                          Case{100, 0, 6000, 300, {}}, Case{3, 0, 0, 300, {0, 2}}, Case{0, 0, 0, 300, {}},
                          Case{100, 0, 0, 0, {}}, Case{100, 16, 0, 16, {}}})
        EXPECT_EQ(rowsInBand(c.count, 50, c.top, c.viewTop, c.viewHeight), c.span)
            << c.count << " rows, view at " << c.viewTop << " of " << c.viewHeight;
    EXPECT_EQ(lazyListHeight(100'000, 50, {0, 8, 0, 16}), 5'000'024);
}

TEST_F(LazyListTest, AHundredThousandRowsBuildOnlyWhatIsInView)
{
    LazyListView *view = show(100'000);
    const double extent = view->rowExtent();
    ASSERT_GT(extent, 0);
    const int inView = int(std::ceil(300 / extent));
    // The rows in view, two more below, and a few made before the list had its size.
    EXPECT_LE(built, inView + 6);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), int(std::ceil(100'000 * extent + 16)) - 300);

    // Far down: the rows there exist and sit where they belong, the first ones are gone.
    view->setFocus(); // a row holding the focus would stay
    view->verticalScrollBar()->setValue(int(50'000 * extent));
    settle();
    ASSERT_NE(view->rowAt(50'000), nullptr);
    EXPECT_EQ(view->rowAt(50'000)->y(), 0);
    EXPECT_EQ(static_cast<ListItem *>(view->rowAt(50'001))->tile()->title(), QStringLiteral("Row 50001"));
    EXPECT_EQ(view->rowAt(0), nullptr);
    EXPECT_LE(liveRows(*view), inView + 4);

    // A long title is cut short rather than making its row taller.
    ListItem longRow({.title = QString(200, QLatin1Char('x')), .singleLine = true});
    EXPECT_EQ(longRow.heightForWidth(120), int(extent));
}

TEST_F(LazyListTest, ANewCountOrBuildAgainReplacesOnlyTheRowsInView)
{
    LazyListView *view = show(1000);
    QPointer<QWidget> first = view->rowAt(0);
    const int before = built;
    view->rebuildRow(0);
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(built, before + 1);
    view->setCount(2);
    settle();
    EXPECT_EQ(liveRows(*view), 2);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    view->setCount(0);
    settle();
    EXPECT_EQ(liveRows(*view), 0);
}

TEST_F(LazyListTest, TabGoesOnToRowsNotBuiltYet)
{
    LazyListView *view = show(1000);
    const int last = view->builtRows().last;
    auto tileOf = [&](int index) { return static_cast<ListItem *>(view->rowAt(index))->tile(); };
    tileOf(last)->setFocus();
    for (int i = 1; i <= 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        ASSERT_NE(view->rowAt(last + i), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), tileOf(last + i));
        // Scrolled into view.
        EXPECT_LE(view->rowAt(last + i)->geometry().bottom(), view->viewport()->height());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), tileOf(last + 2));
}

TEST(ReorderSlot, CountsTheOtherRowsWhoseMiddleIsAboveTheDraggedOnes)
{
    struct Case {
        double draggedTop;
        int slot;
    };
    // Three other rows 50 tall from 10.
    for (const Case &c : {Case{10, 0}, Case{-40, 0}, Case{11, 1}, Case{60, 1}, Case{61, 2}, Case{500, 3}})
        EXPECT_EQ(reorderSlot(3, 50, 10, c.draggedTop), c.slot) << c.draggedTop;
    EXPECT_EQ(reorderSlot(0, 50, 10, 300), 0);
}
