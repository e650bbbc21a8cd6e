// The container transform: a row grows into a page and shrinks back.

#include "support/animation_clock.h"
#include "widgets/layout/hideable.h"
#include "widgets/effects/open_container.h"
#include "widgets/frame/navigator.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;

namespace {

// The first pass runs posted work such as layouts. Deferred deletes are then sent by hand, because
// processEvents() does not deliver them outside a running event loop, and the last pass handles
// whatever the deletions posted.
void flushEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The segments are begin, end and weight. Weights 0.2, 0.2 and 0.6 put the rise between 0.2 and
// 0.4, so 0.3 gives 0.5. Flipping keeps the order of the values but reverses the weights, which
// moves the rise to between 0.6 and 0.8: 0.5 still gives 0 and 0.7 gives 0.5.
TEST(FlippableTweenSequenceTest, SegmentsTakeTheirWeightsShareAndFlipTheWeightsOnly)
{
    const FlippableTweenSequence open({{0, 0, 0.2}, {0, 1, 0.2}, {1, 1, 0.6}});
    EXPECT_EQ(open.valueAt(0), 0);
    EXPECT_EQ(open.valueAt(0.15), 0);
    EXPECT_NEAR(open.valueAt(0.3), 0.5, 1e-12);
    EXPECT_EQ(open.valueAt(0.5), 1);
    EXPECT_EQ(open.valueAt(1), 1);
    const FlippableTweenSequence &flipped = open.flipped();
    EXPECT_EQ(&flipped, &open.flipped()) << "made once and kept";
    EXPECT_EQ(flipped.valueAt(0.5), 0);
    EXPECT_NEAR(flipped.valueAt(0.7), 0.5, 1e-12);
    EXPECT_EQ(flipped.valueAt(0.85), 1);
}

// A navigator whose first page holds a spacer and then the container row.
struct ContainerFixture {
    // Declared before the column, which is built on it.
    QWidget *home = new QWidget;
    QVBoxLayout *column = new QVBoxLayout(home);
    OpenContainer *container = nullptr;
    // Set when the page is built, so it is null until the row has been tapped. It is not cleared
    // when the page is destroyed.
    QLabel *page = nullptr;
    // Handed over by the container when it builds the page. A test has to tap the row before
    // calling it.
    OpenContainerClose closePage;
    QList<RouteResult> closedWith;
    std::unique_ptr<Navigator> navigator;

    ContainerFixture()
    {
        // Without margins or spacing the row's place is exact: 100 down, below the spacer, and as
        // wide as the navigator.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *spacer = new QWidget;
        spacer->setFixedHeight(100);
        column->addWidget(spacer);
        container = new OpenContainer(
            [](std::function<void()>) {
                auto *row = new QLabel(QStringLiteral("Row"));
                row->setFixedHeight(50);
                return row;
            },
            [this](OpenContainerClose close) {
                closePage = std::move(close);
                page = new QLabel(QStringLiteral("Page"));
                return page;
            },
            [this](RouteResult result) { closedWith.append(result); });
        column->addWidget(container);
        // Takes the height left below the row, so the row keeps its 50.
        column->addStretch(1);
        navigator = std::make_unique<Navigator>(home);
        navigator->resize(400, 600);
        navigator->show();
        // The layout must have settled before a tap, since the opening starts from the row's
        // measured rectangle.
        flushEvents();
    }
    ~ContainerFixture()
    {
        // The navigator goes first and the events are flushed while the other members still exist,
        // because the container's callbacks reach them through this.
        navigator.reset();
        flushEvents();
    }

    [[nodiscard]] OpenContainerRoute *route() const
    {
        // Null when the top route is of another kind, for example when no page is open.
        return qobject_cast<OpenContainerRoute *>(navigator->topRoute());
    }
    void tapRow()
    {
        // Clicks the row label inside the holder, then flushes so that the route is in place when
        // this returns.
        QTest::mouseClick(container->hideable()->child(), Qt::LeftButton);
        flushEvents();
    }
};

TEST(OpenContainerTest, OpensOverTheRowAndAValueGivenToCloseReachesOnClosed)
{
    // With no animation time the page is already at rest when tapRow() returns, and closing needs
    // just a flush.
    setAnimationFactor(0);
    ContainerFixture f;
    f.tapRow();
    ASSERT_NE(f.route(), nullptr);
    EXPECT_EQ(f.route()->beginRect(), QRectF(0, 100, 400, 50));
    Hideable *hideable = f.container->hideable();
    EXPECT_FALSE(hideable->placeholderSize());
    EXPECT_FALSE(hideable->isChildVisible()) << "hidden, its state kept, while the page is open";
    EXPECT_TRUE(f.page->isVisible()) << "at rest the page itself is shown";
    // Follows the page's lifetime, which the fixture's plain pointer cannot do, to check that
    // closing destroys it.
    QPointer<QLabel> page = f.page;

    f.closePage(QVariant(QStringLiteral("saved")));
    flushEvents();
    ASSERT_EQ(f.closedWith.size(), 1);
    EXPECT_EQ(f.closedWith.first(), RouteResult(QVariant(QStringLiteral("saved"))));
    EXPECT_TRUE(hideable->isChildVisible());
    EXPECT_FALSE(hideable->placeholderSize());
    EXPECT_TRUE(page.isNull());
    setAnimationFactor(1);
}

TEST(OpenContainerTest, ClosingWithTheBackButtonGivesOnClosedNothing)
{
    setAnimationFactor(0);
    ContainerFixture f;
    f.tapRow();
    EXPECT_TRUE(f.navigator->maybePop());
    flushEvents();
    ASSERT_EQ(f.closedWith.size(), 1);
    // The callback still runs once, and an empty result tells a plain back from a close that
    // carried a value.
    EXPECT_EQ(f.closedWith.first(), std::nullopt);
    setAnimationFactor(1);
}

// The opening takes 300 ms. The page's opacity stays 0 for the first fifth, rises over the second
// and is full after that: 30 ms gives 0 and 90 ms gives 0.5. The surface meanwhile grows from the
// row's rectangle to the whole 400 by 600.
TEST(OpenContainerTest, TheSurfaceGrowsAlongTheCurveAndThePageFadesInEarly)
{
    test::AnimationClock clock;
    ContainerFixture f;
    f.tapRow();
    OpenContainerRoute *route = f.route();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->surfaceRect(), QRectF(0, 100, 400, 50));
    EXPECT_TRUE(f.container->hideable()->placeholderSize()) << "an empty box stands in for the row";
    clock.advanceBy(30ms); // a tenth: the page is not shown yet
    EXPECT_EQ(route->openOpacity(), 0);
    EXPECT_EQ(route->closedOpacity(), 1);
    clock.advanceBy(60ms); // three tenths: halfway through its fade
    EXPECT_NEAR(route->openOpacity(), 0.5, 1e-9);
    const QRectF growing = route->surfaceRect();
    EXPECT_LT(growing.top(), 100);
    EXPECT_GT(growing.height(), 50);
    clock.advanceBy(300ms);
    EXPECT_EQ(route->surfaceRect(), QRectF(0, 0, 400, 600));
    // The snapshot belongs to the movement; at rest the live page takes over.
    EXPECT_FALSE(route->showsSnapshot());
}

TEST(OpenContainerTest, AnUninterruptedCloseKeepsThePageForAFifthThenFadesIt)
{
    test::AnimationClock clock;
    ContainerFixture f;
    f.tapRow();
    // Longer than the opening, so the close starts from rest and does not count as interrupted.
    clock.advanceBy(400ms);
    OpenContainerRoute *route = f.route();
    f.closePage(std::nullopt);
    EXPECT_FALSE(route->interrupted());
    clock.advanceBy(30ms);
    EXPECT_EQ(route->openOpacity(), 1);
    clock.advanceBy(60ms);
    // After 90 of 300 ms the run is back at 0.7, where weights in reverse order give 0.5. The
    // opening's own order would still give 1 there.
    EXPECT_NEAR(route->openOpacity(), 0.5, 1e-9);
    clock.advanceBy(300ms);
    flushEvents();
    EXPECT_EQ(f.closedWith.size(), 1);
    EXPECT_TRUE(f.container->hideable()->isChildVisible());
}

TEST(OpenContainerTest, AnInterruptedCloseReversesWithoutAJumpAndDeliversItsValue)
{
    test::AnimationClock clock;
    ContainerFixture f;
    f.tapRow();
    OpenContainerRoute *route = f.route();
    // Halfway through the opening the page is fully opaque. With the weights reversed it would
    // have opacity 0 at this same point, so an interrupted close has to keep the opening's
    // schedule to avoid a jump.
    clock.advanceBy(150ms);
    const QRectF before = route->surfaceRect();
    const double opacityBefore = route->openOpacity();
    EXPECT_EQ(opacityBefore, 1);

    f.closePage(QVariant(7));
    EXPECT_TRUE(route->interrupted());
    EXPECT_EQ(route->surfaceRect(), before);
    EXPECT_EQ(route->openOpacity(), opacityBefore) << "the unflipped schedule runs back";
    flushEvents(); // the row is measured again
    // Measuring the row again must not shift the surface while the row itself has not moved.
    EXPECT_EQ(route->surfaceRect(), before);
    clock.advanceBy(20ms);
    const QRectF shrinking = route->surfaceRect();
    EXPECT_GT(shrinking.top(), before.top());
    EXPECT_LT(shrinking.top() - before.top(), 30) << "a small step, not a jump";
    // More than the 150 ms the opening had run, so the way back is surely finished.
    clock.advanceBy(200ms);
    flushEvents();
    ASSERT_EQ(f.closedWith.size(), 1);
    EXPECT_EQ(f.closedWith.first(), RouteResult(QVariant(7)));
    EXPECT_TRUE(f.container->hideable()->isChildVisible());
}

TEST(OpenContainerTest, TheSurfaceShrinksIntoWhereTheRowIsNow)
{
    test::AnimationClock clock;
    ContainerFixture f;
    f.tapRow();
    clock.advanceBy(400ms);
    auto *above = new QWidget;
    above->setFixedHeight(40);
    // Pushes the row 40 pixels down while the page covers it, so the rectangle from the opening is
    // out of date.
    f.column->insertWidget(0, above);
    OpenContainerRoute *route = f.route();
    f.closePage(std::nullopt);
    // Lets the new layout settle and the row be measured again, which moves the target's top from
    // 100 to 140.
    flushEvents();
    EXPECT_EQ(route->beginRect(), QRectF(0, 140, 400, 50));
    // Runs the close to its end, so the fixture is not taken down in mid-animation.
    clock.advanceBy(400ms);
}

} // namespace
