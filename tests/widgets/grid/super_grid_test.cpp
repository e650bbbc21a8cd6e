// The editable grid driven by the pointer: hovering reorders after its pause,
// a drop flies the card home and commits, delete and add commit at once.

#include "support/animation_clock.h"
#include "support/fake_scheduler.h"

#include "common/timing.h"
#include "widgets/grid/super_grid.h"
#include "widgets/theme/animation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace marigold;
using namespace std::chrono_literals;

namespace {

// Drives a SuperGrid with synthetic mouse events and with time that moves when a test says so: a
// FakeScheduler behind the hover debouncer and, in one test, an AnimationClock for the flight.
// make() builds the cards and the grid; press(), moveTo() and release() then have to come in that
// order, because press() picks the cell that send() aims at. A hover changes order() once its
// pause has passed, while the children read by committed() change at the drop. The counter updates
// records the calls to the owner.
class SuperGridTest : public ::testing::Test {
protected:
    void SetUp() override { setAnimationFactor(0); }
    void TearDown() override
    {
        // The grid was given a pointer to hover, so it goes while that member still exists. The
        // next line runs deletions put off with deleteLater, which would otherwise wait for an
        // event loop.
        delete grid;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setAnimationFactor(1);
    }

    // Five one-column cards in a 4-column grid 400 wide: a row of four, then one.
    void make(int count = 5)
    {
        QList<GridItem> items;
        for (int i = 0; i < count; ++i) {
            auto *card = new QLabel(QStringLiteral("card %1").arg(i));
            cards.append(card);
            items.append({1, 1, card});
        }
        grid = new SuperGrid({.children = items,
                              .mainAxisSpacing = 16,
                              .crossAxisSpacing = 16,
                              .crossAxisCount = 4,
                              .onUpdate = [this] { ++updates; },
                              .debouncer = &hover});
        // 408 is 400 for the cards plus 8 for the overhang of the buttons: (400 - 3 * 16) / 4
        // gives 88 per column, and columns start every 104.
        grid->resize(408, grid->heightForWidth(408));
        grid->show();
        QCoreApplication::processEvents();
    }

    [[nodiscard]] QPoint centreOf(int index) const
    {
        QWidget *cell = grid->cellAt(index);
        return cell->mapToGlobal(cell->rect().center());
    }

    void send(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // Moves and releases go to the cell that took the press, as Qt's mouse grab delivers them,
        // even when the pointer is over another card. The local position is worked out afresh
        // because that cell may have slid.
        QWidget *target = grid->cellAt(pressed);
        const QPointF local = target->mapFromGlobal(global);
        QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    void press(int index)
    {
        pressed = index;
        send(QEvent::MouseButtonPress, centreOf(index), Qt::LeftButton, Qt::LeftButton);
    }
    // A move names no button of its own but keeps the held one in the buttons; a release is the
    // reverse, since the buttons give the state after the event.
    void moveTo(QPoint global) { send(QEvent::MouseMove, global, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint global) { send(QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton); }

    [[nodiscard]] QList<QWidget *> committed() const
    {
        QList<QWidget *> out;
        for (const GridItem &item : grid->currentChildren())
            out.append(item.child);
        return out;
    }
    [[nodiscard]] QList<QWidget *> cardsIn(const QList<int> &order) const
    {
        QList<QWidget *> out;
        for (int i : order)
            out.append(cards[i]);
        return out;
    }

    test::FakeScheduler clock;
    Debouncer hover{clock};
    SuperGrid *grid = nullptr;
    QList<QLabel *> cards;
    int updates = 0;
    int pressed = -1;
};

} // namespace

TEST_F(SuperGridTest, CreationCallsTheOwnerOnceWithTheSameCards)
{
    make();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(grid->length(), 5);
    EXPECT_EQ(grid->crossCount(), 4);
    EXPECT_EQ(committed(), cardsIn({0, 1, 2, 3, 4}));
    // The cards sit below and left of the room kept for the delete buttons.
    EXPECT_EQ(grid->cellAt(1)->geometry(), QRect(104, 0, 88, 88));
    EXPECT_EQ(grid->deleteButtonAt(1)->geometry(), QRect(104 + 88 + 8 - 24, 0, 24, 24));
    EXPECT_TRUE(grid->deleteButtonAt(1)->isVisible());
}

TEST_F(SuperGridTest, OnlyTheLastHoveredCardReordersAfterThePause)
{
    make();
    press(3);
    moveTo(centreOf(2));
    EXPECT_EQ(grid->dragIndex(), 3);
    clock.advance(200ms);
    moveTo(centreOf(0)); // replaces the pending hover over card 2
    // Now 350ms after the hover over card 2 and 150ms after the one over card 0: the first would
    // have fired had it survived, the second is still waiting.
    clock.advance(150ms);
    EXPECT_EQ(grid->order(), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(grid->targetPosition(), 3);
    clock.advance(150ms);
    // Entry i is the card now at place i, so card 3 leads. cellAt() still takes the old index
    // until the drop, which is why cell 3 sits at x = 0 below.
    EXPECT_EQ(grid->order(), (QList<int>{3, 0, 1, 2, 4}));
    EXPECT_EQ(grid->targetPosition(), 0);
    // The others slid one place on; the left-behind card waits at the front.
    EXPECT_EQ(grid->cellAt(0)->geometry().topLeft(), QPoint(104, 0));
    EXPECT_EQ(grid->cellAt(2)->geometry().topLeft(), QPoint(312, 0));
    EXPECT_EQ(grid->cellAt(3)->geometry().topLeft(), QPoint(0, 0));

    // Card 1 is under the pointer at the drop, but no pause has passed over it, so the order
    // already reached is what gets committed.
    release(centreOf(1));
    EXPECT_EQ(committed(), cardsIn({3, 0, 1, 2, 4}));
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(grid->order(), (QList<int>{0, 1, 2, 3, 4})); // a new grid in the new order
    EXPECT_EQ(grid->dragIndex(), -1);
    EXPECT_EQ(grid->cellAt(0)->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(grid->grid()->items()[0].child, grid->cellAt(0));
}

TEST_F(SuperGridTest, ADropWithoutAReorderStillCommits)
{
    make();
    press(2);
    moveTo(centreOf(2) + QPoint(3, 0));
    moveTo(centreOf(1)); // the pause never passes
    release(centreOf(1));
    clock.advance(1s);
    EXPECT_EQ(committed(), cardsIn({0, 1, 2, 3, 4}));
    EXPECT_EQ(updates, 2);
    // The drop also has to take back the waiting hover, or it would fire later against a grid that
    // was already committed.
    EXPECT_FALSE(hover.isPending(QStringLiteral("handleWill")));
}

TEST_F(SuperGridTest, ACardInFlightStopsEditingUntilItLands)
{
    make();
    test::AnimationClock motion;
    press(0);
    moveTo(centreOf(3));
    clock.advance(300ms);
    EXPECT_EQ(grid->order(), (QList<int>{1, 2, 3, 0, 4}));
    motion.advanceBy(400ms); // the others slide
    release(centreOf(3));
    ASSERT_TRUE(grid->isFlying());
    Completer<bool> landed = grid->isTransformCompleter();
    EXPECT_FALSE(landed.isCompleted());
    EXPECT_EQ(committed(), cardsIn({1, 2, 3, 0, 4})); // committed before the flight
    // Still the call from creation: the owner hears of the new order after the landing.
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(grid->grid()->testAttribute(Qt::WA_TransparentForMouseEvents));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(grid->deleteButtonAt(i)->isVisible()) << i;

    motion.advanceBy(1000ms);
    EXPECT_FALSE(grid->isFlying());
    EXPECT_TRUE(landed.isCompleted());
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(grid->grid()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(grid->deleteButtonAt(0)->isVisible());
    // Index 3 now follows the new order, and the cell there holds the same card widget, not a
    // fresh one.
    EXPECT_TRUE(grid->cellAt(3)->isAncestorOf(cards[0]));
}

TEST_F(SuperGridTest, DeleteAndAddCommitAndCallTheOwner)
{
    make(3);
    QPointer<QLabel> second = cards[1];
    grid->deleteButtonAt(1)->click();
    EXPECT_EQ(committed(), cardsIn({0, 2}));
    EXPECT_EQ(updates, 2);
    // The removed card is deleted later and not during the click, so the pointer clears once the
    // posted deletions run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(grid->cellAt(1)->geometry().topLeft(), QPoint(104, 0));

    auto *extra = new QLabel(QStringLiteral("extra"));
    grid->handleAdd({2, 1, extra});
    EXPECT_EQ(updates, 3);
    ASSERT_EQ(grid->currentChildren().size(), 3);
    EXPECT_EQ(grid->currentChildren().last(), (GridItem{2, 1, extra}));
    // Two columns and the gap between them make 2 * 88 + 16 = 192, starting at 2 * 104 = 208 after
    // the two remaining cards.
    EXPECT_EQ(grid->cellAt(2)->geometry(), QRect(208, 0, 192, 88));

    // Deleting renumbers what is left, so index 0 stays valid until the grid is empty; three
    // commits take updates from 3 to 6.
    for (int left = 3; left > 0; --left)
        grid->deleteButtonAt(0)->click();
    EXPECT_TRUE(grid->currentChildren().isEmpty());
    EXPECT_EQ(updates, 6);
    EXPECT_EQ(grid->heightForWidth(408), 8); // the overhang alone
}

TEST_F(SuperGridTest, TransformCompleterWithoutADropCompletesOnTheNextTurn)
{
    make(1);
    // With nothing in flight the completer still waits for the event loop, so a caller has time to
    // attach to it.
    Completer<bool> ready = grid->isTransformCompleter();
    EXPECT_FALSE(ready.isCompleted());
    QCoreApplication::processEvents();
    ASSERT_TRUE(ready.isCompleted());
    EXPECT_TRUE(ready.result());
}
