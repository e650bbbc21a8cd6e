// Popup placement inside the window, and the popup menu shown from its box.

#include "support/frame_support.h"

#include "common/extensions.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/menus/popup_geometry.h"
#include "widgets/menus/popup_box.h"
#include "widgets/menus/popup_menu.h"
#include "widgets/menus/popup_route.h"
#include "widgets/theme/theme_scope.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

using namespace marigold;
using namespace marigold::test;

// Checks where a popup menu lands, first as plain arithmetic and then on a real menu in a shown
// window. Placement hangs the menu's top-right corner on a target point, then shrinks and shifts
// the menu to keep it inside the window, with a margin of 16 on the right and at the bottom. The
// widget tests start from anchorAt(), which builds the window and the anchor; open() and settle()
// come next, and only then is menuOf() asked for the menu. Results are read from the box's route,
// the entries and the variables that the actions write to.
TEST(PopupPlacement, KeepsTheMenuInsideTheWindow)
{
    // `target` is where the menu's top-right corner should go, so a child 200 wide with a target x
    // of 500 starts at 300.
    struct Case {
        const char *name;
        QSizeF area;
        QSizeF child;
        QPointF target;
        QRectF placed;
    };
    // The furthest left edge is 800 - 16 - 200 = 584, so a target of 830, which asks for 630, is
    // pulled back to it. The lowest top edge is 600 - 16 - 150 = 434. In the last case 10 - 16 is
    // below zero, and the size stops at 0 rather than going negative.
    const Case cases[] = {
        {"right edge on the target", {800, 600}, {200, 150}, {500, 100}, {300, 100, 200, 150}},
        {"near the right edge", {800, 600}, {200, 150}, {830, 100}, {584, 100, 200, 150}},
        {"near the left edge", {800, 600}, {200, 150}, {120, 100}, {0, 100, 200, 150}},
        {"near the bottom", {800, 600}, {200, 150}, {500, 520}, {300, 434, 200, 150}},
        {"above the top", {800, 600}, {200, 150}, {500, -30}, {300, 0, 200, 150}},
        // Smaller than the menu: the menu gets the area less the margin.
        {"window narrower than the menu", {150, 600}, {200, 150}, {500, 100}, {0, 100, 134, 150}},
        {"window lower than the menu", {800, 100}, {200, 150}, {500, 40}, {300, 0, 200, 84}},
        {"window smaller than the margin", {10, 10}, {200, 150}, {500, 40}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(overflowAwarePlacement(c.area, c.child, c.target), c.placed) << c.name;
}

// The upper bound may lie below the lower one, as when a window is smaller than the margin.
// std::clamp has undefined behaviour for such a range, so the result there is pinned to the lower
// bound.
TEST(PopupPlacement, GuardedClampPrefersTheLowerBound)
{
    EXPECT_EQ(guardedClamp(5, 0, 10), 5);
    EXPECT_EQ(guardedClamp(-5, 0, 10), 0);
    EXPECT_EQ(guardedClamp(15, 0, 10), 10);
    EXPECT_EQ(guardedClamp(15, 0, -20), 0); // empty range
    // 48 to the right and 8 up: 100 + 48 and 50 - 8.
    EXPECT_EQ(popupTarget({100, 50}), QPointF(148, 42));
}

namespace {

class PopupTest : public FrameTest {
protected:
    // A page of the size with a 48-square anchor whose top-left corner is at `at`.
    CommonPopupBox *anchorAt(int width, int height, QPoint at, QList<PopupMenuItemData> items)
    {
        auto *page = new QWidget;
        // Replaces the navigator of an earlier call, so a box or menu obtained from that call must
        // not be used any more.
        navigator = std::make_unique<Navigator>(page);
        navigator->resize(width, height);
        auto *box = new CommonPopupBox(
            [](const CommonPopupBox::Open &open) {
                auto *button = new CommonIconButton(CommonIcon::more);
                button->setFixedSize(48, 48);
                // `open` is captured by copy because the click comes long after this builder has
                // returned and its reference parameter has gone.
                QObject::connect(button, &QAbstractButton::clicked, button, [open] { open({}); });
                return button;
            },
            [items] { return new CommonPopupMenu(items); }, page);
        // The page has no layout, so the box stays exactly where it is put and the tests can
        // compute positions from `at`.
        box->setGeometry(QRect(at, QSize(48, 48)));
        navigator->show();
        settle();
        return box;
    }

    // Null while the box has no route. The cast is unchecked and relies on anchorAt(), whose
    // builder creates nothing but a CommonPopupMenu.
    static CommonPopupMenu *menuOf(CommonPopupBox *box)
    {
        return box->route() ? static_cast<CommonPopupMenu *>(box->route()->content()) : nullptr;
    }
};

} // namespace

TEST_F(PopupTest, APlainEntryClosesTheMenuBeforeItsActionRuns)
{
    bool closedFirst = false;
    int runs = 0;
    // The action below captures this variable by reference and reads it when clicked, by which
    // time anchorAt() has assigned it.
    CommonPopupBox *box = nullptr;
    box = anchorAt(800, 600, {400, 100},
                   {{.label = QStringLiteral("Search"),
                     .onPressed =
                         [&] {
                             ++runs;
                             // A popped route counts as closed too, since the box may still hold
                             // it while the action runs.
                             closedFirst = box->route() == nullptr || box->route()->isPopped();
                         },
                     .icon = CommonIcon::refresh},
                    {.label = QStringLiteral("Undo")}});
    box->open();
    settle();
    ASSERT_TRUE(box->isOpen());
    CommonPopupMenu *menu = menuOf(box);
    ASSERT_NE(menu, nullptr);
    // The menu's top-right corner lands 48 right of and 8 above the anchor.
    EXPECT_EQ(menu->geometry().topRight(), QPoint(400 + 48 - 1, 92));
    EXPECT_FALSE(box->route()->barrierLabel().isEmpty());

    const QList<PopupMenuEntry *> entries = menu->entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0]->hasDividerBelow());
    EXPECT_FALSE(entries[1]->hasDividerBelow()); // the last one has none
    // Without an action the entry is faded to 30 % and does not react.
    EXPECT_FALSE(entries[1]->isEnabled());
    EXPECT_EQ(entries[1]->contentColor(), opacity30(tokens().colors.onSurface));
    // 30 % of 255 is 76.5, rounded up to 77.
    EXPECT_EQ(entries[1]->contentColor().alpha(), 77);
    click(entries[1]);
    EXPECT_TRUE(box->isOpen());

    click(entries[0]);
    // Checked ahead of settle(): the action has to have run by the time click() returns.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(closedFirst);
    settle();
    EXPECT_FALSE(box->isOpen());
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(PopupTest, SubMenusSlideInAndBackWithoutClosing)
{
    int fetched = 0;
    CommonPopupBox *box = anchorAt(
        800, 600, {400, 100},
        {{.label = QStringLiteral("Undo"), .onPressed = [] {}},
         {.label = QStringLiteral("Fetch"),
          .subItems = {{.label = QStringLiteral("From a URL"), .onPressed = [&] { ++fetched; }},
                       {.label = QStringLiteral("From a file"), .onPressed = [&] { ++fetched; }}}}});
    box->open();
    settle();
    CommonPopupMenu *menu = menuOf(box);
    ASSERT_NE(menu, nullptr);
    PopupMenuEntry *fetch = menu->entries()[1];
    EXPECT_TRUE(fetch->isEnabled()); // sub-items make it react without an action
    // Taken before the click, as the same menu widget is resized in place when it shows the
    // sub-menu.
    const int listHeight = menu->height();
    click(fetch);
    // The menu takes the sub-menu's size: a header over two rows.
    EXPECT_NE(menu->height(), listHeight);
    EXPECT_EQ(menu->height(), menu->sizeHint().height());
    EXPECT_TRUE(box->isOpen());
    ASSERT_TRUE(menu->showsSubMenu());
    ASSERT_EQ(menu->entries().size(), 2);
    EXPECT_EQ(menu->entries()[0]->text(), QStringLiteral("From a URL"));

    click(menu->backButton());
    EXPECT_FALSE(menu->showsSubMenu());
    EXPECT_EQ(menu->entries().size(), 2);

    // entries() is asked again for each click because it returns the level on show: the first
    // click opens "Fetch", the second hits "From a file". A count of 1 therefore also shows that
    // opening a sub-menu runs no action.
    click(menu->entries()[1]);
    click(menu->entries()[1]);
    EXPECT_EQ(fetched, 1);
    settle();
    EXPECT_FALSE(box->isOpen());
}

TEST_F(PopupTest, MenusKeepTheirMarginFromTheWindowEdges)
{
    const QList<PopupMenuItemData> items{{.label = QStringLiteral("Search"), .onPressed = [] {}},
                                         {.label = QStringLiteral("Undo"), .onPressed = [] {}},
                                         {.label = QStringLiteral("Redo"), .onPressed = [] {}}};
    struct Case {
        const char *name;
        QSize window;
        QPoint anchor;
    };
    // The first two anchors push the menu past one edge each: 780 + 48 = 828 is beyond the limit
    // of 784, and a top edge of 580 - 8 = 572 leaves only 12 above the bottom limit of 584. In the
    // last window at most 134 by 104 is left for the menu.
    for (const Case &c : {Case{"near the right edge", {800, 600}, {780, 100}},
                          Case{"near the bottom", {800, 600}, {400, 580}},
                          Case{"window smaller than the menu", {150, 120}, {100, 60}}}) {
        CommonPopupBox *box = anchorAt(c.window.width(), c.window.height(), c.anchor, items);
        box->open();
        settle();
        CommonPopupMenu *menu = menuOf(box);
        ASSERT_NE(menu, nullptr) << c.name;
        const QRect placed = menu->geometry();
        EXPECT_GE(placed.left(), 0) << c.name;
        EXPECT_GE(placed.top(), 0) << c.name;
        // QRect::right() is left + width - 1, so 1 is added to get the true edge; bottom() works
        // the same way.
        EXPECT_LE(placed.right() + 1, c.window.width() - 16) << c.name;
        EXPECT_LE(placed.bottom() + 1, c.window.height() - 16) << c.name;
        EXPECT_GT(placed.width(), 0) << c.name;
        // Takes this case's window down before the next one is built; `box` and `menu` are not to
        // be touched after this.
        navigator.reset();
        settle();
    }
}

TEST_F(PopupTest, ArrowsWalkTheEnabledEntriesRoundAndEnterPresses)
{
    QStringList ran;
    // An entry is disabled by leaving onPressed empty. `label` is kept as a bare pointer, which
    // holds because the callers pass string literals.
    auto entry = [&](const char *label, bool enabled) {
        PopupMenuItemData item{.label = QString::fromLatin1(label)};
        if (enabled)
            item.onPressed = [&ran, label] { ran.append(QString::fromLatin1(label)); };
        return item;
    };
    CommonPopupBox *box = anchorAt(800, 600, {400, 100},
                                   {entry("Search", true), entry("Undo", false), entry("Copy", true), entry("Paste", true)});
    box->open();
    settle();
    CommonPopupMenu *menu = menuOf(box);
    ASSERT_NE(menu, nullptr);
    // Qt gives keyboard focus only to widgets in the active window, so this has to come before
    // setFocus().
    QApplication::setActiveWindow(navigator.get());
    const QList<PopupMenuEntry *> entries = menu->entries();
    entries[0]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(entries[0]->hasFocus());

    struct Step {
        Qt::Key key;
        int focused;
    };
    // Entry 1 has no action, so Down goes from 0 straight to 2, then to 3 and round to 0; Up from
    // 0 goes back round to 3. Each step starts where the one before ended, and the last leaves the
    // focus on "Paste" for the Return below.
    const Step steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Down, 0}, {Qt::Key_Up, 3},
                          {Qt::Key_Home, 0}, {Qt::Key_End, 3}};
    for (const Step &step : steps) {
        // Each entry takes the focus itself, so the key goes to whichever widget holds it now and
        // not to a fixed one.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_TRUE(entries[step.focused]->hasFocus()) << step.key << " to " << step.focused;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(ran, QStringList{QStringLiteral("Paste")});
    EXPECT_FALSE(box->isOpen());
}
