// The frame of pages: action rows, the scaffold, the navigator and its
// transitions, sheets, and back handling.

#include "support/frame_support.h"

#include "providers/view_providers.h"
#include "state/cell.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/layout/host_child.h"
#include "widgets/frame/pop_scope.h"
#include "widgets/charts/progress_line.h"
#include "widgets/frame/app_bar.h"
#include "widgets/frame/scaffold.h"
#include "widgets/frame/adaptive_sheet_scaffold.h"
#include "widgets/frame/sheets.h"

#include <QVariantAnimation>

using namespace marigold;
using namespace marigold::test;

namespace {

// Writes a row of entries as short text: a gap as its size, a widget as the letter of its index in
// the parts. A widget, a gap of 4, another widget and a gap of 8 read "a 4 b 8".
QString describe(const QList<ActionEntry> &entries, const QList<QWidget *> &parts)
{
    QStringList out;
    for (const ActionEntry &e : entries)
        out << (e.isGap() ? QString::number(e.gap) : QString(QChar('a' + int(parts.indexOf(e.part.data())))));
    return out.join(QLatin1Char(' '));
}

QWidget *page(const QString &name)
{
    return new BaseScaffold(name, {}, new QLabel(name));
}

// Finds the first app bar anywhere below the route, or null when the page has none.
CommonAppBar *barOf(Route *route)
{
    return route->findChild<CommonAppBar *>();
}

} // namespace

TEST(GenActions, SpacesThePartsAndEndsWithEight)
{
    QWidget a, b, c;
    const QList<QWidget *> parts{&a, &b, &c};
    // Even an empty list gets the end gap, so the bar's trailing side never sits flush with the
    // edge.
    EXPECT_EQ(describe(genActions({}), parts), "8");
    EXPECT_EQ(describe(genActions({&a}), parts), "a 8");
    EXPECT_EQ(describe(genActions(parts), parts), "a 4 b 4 c 8");
    // The second argument changes the gap between parts from its default of 4. The end gap is 8 in
    // both cases.
    EXPECT_EQ(describe(genActions(parts, 8), parts), "a 8 b 8 c 8");
}

TEST_F(FrameTest, ScaffoldShowsTheProgressLineWhileLoadingAndKeepsAGivenBar)
{
    auto *scaffold = new CommonScaffold(new QLabel(QStringLiteral("body")), {.title = QStringLiteral("Page")});
    scaffold->resize(600, 400);
    scaffold->show();
    settle();
    ASSERT_NE(scaffold->builtAppBar(), nullptr);
    // No actions: the trailing end holds the 8-pixel gap only.
    EXPECT_EQ(scaffold->builtAppBar()->trailing(), (QList<ActionEntry>{{nullptr, 8}}));
    EXPECT_EQ(scaffold->appBar()->height(), 56);
    EXPECT_FALSE(scaffold->progressLine()->isVisible());
    scaffold->setLoading(true);
    EXPECT_TRUE(scaffold->progressLine()->isVisible());
    EXPECT_FALSE(scaffold->progressLine()->isRunning()); // stands still with the animation factor at 0
    scaffold->setLoading(false);
    EXPECT_FALSE(scaffold->progressLine()->isVisible());
    // The scaffold has no parent, so nothing else deletes it.
    delete scaffold;

    // A bar of the page's own: the title and actions go unused, the line
    // still runs along the bar's bottom edge.
    auto *own = new QWidget;
    own->setFixedHeight(64);
    // Loading is set from the start here, so the line has to be in place without a call to
    // setLoading().
    CommonScaffold given(new QLabel, {.title = QStringLiteral("unused"), .isLoading = true, .appBar = own});
    given.resize(500, 300);
    given.show();
    settle();
    EXPECT_EQ(given.appBar(), own);
    // builtAppBar() is null when the page brings its own bar, so callers have to check it before
    // use; appBar() covers both cases.
    EXPECT_EQ(given.builtAppBar(), nullptr);
    EXPECT_EQ(given.progressLine()->geometry().bottom() + 1, own->geometry().bottom() + 1);
    // The body starts right below the bar of 64. The progress line lies over the bar's lower edge
    // and takes no room from the body.
    EXPECT_EQ(given.body()->y(), 64);
}

TEST(ScaffoldGeometry, BarLineBodyAndFloatingButton)
{
    // The line is 4 high and ends with the bar, so it starts at 56 - 4 = 52. The button keeps 16
    // from the right and bottom edges: 800 - 16 - 100 = 684 and 600 - 16 - 40 = 544.
    const ScaffoldGeometry g = scaffoldGeometry({800, 600}, 56, {100, 40});
    EXPECT_EQ(g.bar, QRectF(0, 0, 800, 56));
    EXPECT_EQ(g.progress, QRectF(0, 52, 800, 4));
    EXPECT_EQ(g.body, QRectF(0, 56, 800, 544));
    EXPECT_EQ(g.floatingButton, QRectF(684, 544, 100, 40));
    // A centred title moves aside for the parts at the ends.
    EXPECT_EQ(appBarTitleRect(400, 56, 0, 400, 100, true), QRectF(150, 0, 100, 56));
    // The third and fourth arguments bound the room for the title. Centred, it would run from 100
    // to 300 and pass the end at 260, so it moves left to 260 - 16 - 200 = 44. The call above has
    // free room: (400 - 100) / 2 = 150.
    EXPECT_EQ(appBarTitleRect(400, 56, 0, 260, 200, true), QRectF(44, 0, 200, 56));
    // Not centred, the title starts 16 after the leading part: 56 + 16 = 72.
    EXPECT_EQ(appBarTitleRect(400, 56, 56, 300, 50, false), QRectF(72, 0, 50, 56));
}

TEST_F(FrameTest, PushPicksTheTransitionOnceAtPushTime)
{
    Navigator &nav = open(600, 400);
    // A width of 600 still counts as narrow and 601 does not, so these two pushes test both sides
    // of the limit. The mode is passed in by the caller, not read from the window.
    auto narrow = watch(BaseNavigator::push(home, page(QStringLiteral("narrow")), viewModeOf(600)));
    auto *slide = qobject_cast<CommonRoute *>(nav.topRoute());
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->transitionDuration(), std::chrono::milliseconds(300));

    nav.resize(1000, 400);
    auto wide = watch(BaseNavigator::push(home, page(QStringLiteral("wide")), viewModeOf(601)));
    auto *fade = qobject_cast<CommonDesktopRoute *>(nav.topRoute());
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->transitionDuration(), std::chrono::milliseconds(200));
    // The first page keeps its route after the window grew.
    EXPECT_NE(qobject_cast<CommonRoute *>(nav.routes()[1]), nullptr);
    // Once in place, a page covers the pages below.
    EXPECT_FALSE(nav.routes()[0]->isVisible());
    // Index 0 is the home page and index 1 the narrow page; the wide page on top hides both.
    EXPECT_FALSE(nav.routes()[1]->isVisible());

    EXPECT_TRUE(nav.pop(QStringLiteral("done")));
    settle();
    ASSERT_TRUE(wide->done);
    EXPECT_EQ(wide->value, QVariant(QStringLiteral("done")));
    // Once the top page has gone, the one below has to be shown again.
    EXPECT_TRUE(nav.routes()[1]->isVisible());

    // The back button of the page's bar closes it without a value.
    CommonAppBar *bar = barOf(nav.topRoute());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->showsBackButton());
    // The button is found by its object name, so renaming it in the bar breaks this test.
    click(bar->findChild<CommonIconButton *>(QStringLiteral("backButton")));
    ASSERT_TRUE(narrow->done);
    EXPECT_EQ(narrow->value, std::nullopt);
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(FrameTest, BackOnTheFirstPageDoesNothing)
{
    auto *first = new BaseScaffold(QStringLiteral("Home"), {}, new QLabel);
    // Uses a navigator of its own, because the checks need the first page's app bar.
    Navigator nav(first);
    nav.resize(600, 400);
    nav.show();
    settle();
    EXPECT_FALSE(first->builtAppBar()->showsBackButton());
    // False tells the caller that the back request was not used. This differs from a page that
    // refuses to close, where the answer is true.
    EXPECT_FALSE(nav.maybePop());
    EXPECT_FALSE(nav.pop(QStringLiteral("x")));
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_TRUE(first->isVisible());
    // The exception leaves the call itself: the task is never awaited here, so it does not wait
    // for the result.
    EXPECT_THROW((void)BaseNavigator::push(nullptr, new QLabel, ViewMode::desktop), NoNavigatorError);
}

TEST_F(FrameTest, TransitionsDrawAPictureAndEndLive)
{
    Navigator &nav = open(600, 400);
    auto *first = new CommonScaffold(new QLabel(QStringLiteral("one")), {.title = QStringLiteral("One")});
    (void)watch(BaseNavigator::push(home, first, ViewMode::mobile));
    // Switched on after the first push, so that page is already in place and the second push is
    // the one that animates.
    setAnimationFactor(1);
    auto *second = page(QStringLiteral("two"));
    auto result = watch(BaseNavigator::push(home, second, ViewMode::mobile));
    Route *top = nav.topRoute();
    Route *below = nav.routes()[1];
    // Both pages move as pictures: the new one slides in, the old one aside.
    EXPECT_TRUE(top->showsSnapshot());
    // The live page is hidden while its picture moves; it is shown again at the end of the
    // transition.
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(below->showsSnapshot());
    EXPECT_TRUE(below->isVisible());

    // Only direct children are searched, so an animation that belongs to a widget inside the page
    // is not picked up by mistake.
    auto *animation = top->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(animation, nullptr);
    // Placing the animation by hand makes the halfway state independent of real time.
    animation->setCurrentTime(animation->duration() / 2);
    EXPECT_GT(top->progress(), 0.0);
    EXPECT_LT(top->progress(), 1.0);
    EXPECT_GT(below->secondaryProgress(), 0.0);
    // The shift of the incoming page has to lie strictly between its start at 30 and its end at 0.
    const SharedAxisFrame mid = sharedAxisFrame(top->progress(), 0);
    EXPECT_GT(mid.dx, 0);
    EXPECT_LT(mid.dx, 30);

    // A pop half way turns back from where the page is.
    const double at = top->progress();
    nav.pop();
    EXPECT_NEAR(top->progress(), at, 1e-9);
    // The result is ready as soon as the pop is asked for, before the page has finished moving
    // away.
    EXPECT_TRUE(result->done);
    animation->setCurrentTime(animation->duration());
    settle();
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_FALSE(below->showsSnapshot());
    EXPECT_TRUE(first->isVisible());
}

TEST(SheetGeometry, SideAndBottomSheets)
{
    // The progress moves the sheet in from the right: at 1 its left edge is 1000 - 360 = 640, and
    // at 0 it lies at 1000, just outside the window.
    EXPECT_EQ(sideSheetRect({1000, 700}, 360, 1), QRectF(640, 0, 360, 700));
    EXPECT_EQ(sideSheetRect({1000, 700}, 360, 0), QRectF(1000, 0, 360, 700));
    // In a window narrower than the sheet, the width gives way and the sheet fills the window.
    EXPECT_EQ(sideSheetRect({300, 700}, 360, 1), QRectF(0, 0, 300, 700));
    // 9/16 of 640 is 360.
    EXPECT_EQ(bottomSheetRect({600, 640}, 500, false, 1), QRectF(0, 280, 600, 360));
    // The flag lifts the limit of 9/16, so the sheet gets its full 500 and starts at 640 - 500 =
    // 140.
    EXPECT_EQ(bottomSheetRect({600, 640}, 500, true, 1), QRectF(0, 140, 600, 500));
    EXPECT_EQ(bottomSheetRect({600, 640}, 200, false, 0), QRectF(0, 640, 600, 200));
    // In a wide window the sheet is at most 640 across and centred: (1000 - 640) / 2 = 180.
    EXPECT_EQ(bottomSheetRect({1000, 640}, 200, false, 1), QRectF(180, 440, 640, 200));
}

TEST_F(FrameTest, SheetsFollowTheViewMode)
{
    Navigator &nav = open(600, 640);
    AdaptiveSheetScaffold *scaffold = nullptr;
    // Runs once for each sheet shown, so the captured pointer refers to the scaffold of the latest
    // sheet; earlier ones must not be used through it.
    const SheetBuilder builder = [&scaffold](QWidget *) {
        scaffold = new AdaptiveSheetScaffold(QStringLiteral("Details"), new QLabel(QStringLiteral("body")));
        return scaffold;
    };

    auto bottom = watch(showSheet(home, builder, viewModeOf(600)));
    ASSERT_NE(qobject_cast<ModalBottomSheetRoute *>(nav.topRoute()), nullptr);
    // The same builder serves all modes: the scaffold takes its type from the place it is shown
    // in, not from an argument.
    EXPECT_EQ(scaffold->sheetType(), SheetType::bottomSheet);
    EXPECT_NE(scaffold->findChild<QWidget *>(QStringLiteral("dragHandle")), nullptr);
    auto *close = qobject_cast<CommonIconButton *>(scaffold->closeButton());
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->iconButtonStyle(), IconButtonStyle::filledTonal);
    click(close);
    ASSERT_TRUE(bottom->done);
    EXPECT_EQ(bottom->value, std::nullopt);

    nav.resize(601, 640);
    auto side = watch(showSheet(home, builder, viewModeOf(601)));
    auto *route = qobject_cast<ModalSideSheetRoute *>(nav.topRoute());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(scaffold->sheetType(), SheetType::sideSheet);
    EXPECT_TRUE(route->blursBackdrop());
    // The sheet keeps its 360 at the right edge: 601 - 360 = 241. The tap at x = 100 below
    // therefore lands on the barrier.
    EXPECT_EQ(route->content()->geometry(), QRect(241, 0, 360, 640));
    EXPECT_FALSE(scaffold->scaffold()->builtAppBar()->showsBackButton());
    // The page behind stays visible under the barrier.
    EXPECT_TRUE(nav.routes()[0]->isVisible());
    // A tap on the dimmed area closes it with nothing.
    click(route, QPoint(100, 300));
    ASSERT_TRUE(side->done);
    EXPECT_EQ(side->value, std::nullopt);
    settle();
    EXPECT_EQ(nav.depth(), 1);

    // Escape closes a sheet as well; a value popped from inside comes back.
    auto escaped = watch(showSheet(home, builder, ViewMode::desktop));
    QTest::keyClick(nav.topRoute(), Qt::Key_Escape);
    EXPECT_TRUE(escaped->done);
    auto valued = watch(showSheet(home, builder, ViewMode::desktop));
    // Called from a widget inside the sheet, it closes the enclosing route and hands over the
    // value, so the content needs no pointer to the navigator.
    EXPECT_TRUE(safeNestedPop(scaffold->body(), 7));
    EXPECT_EQ(valued->value, QVariant(7));
}

TEST_F(FrameTest, ExtendOpensAPageWhenAskedAndASheetWithoutAProviderIsAPage)
{
    Navigator &nav = open(1000, 640);
    AdaptiveSheetScaffold *scaffold = nullptr;
    const SheetBuilder builder = [&scaffold](QWidget *) {
        scaffold = new AdaptiveSheetScaffold(QStringLiteral("Sub-page"), new QLabel);
        return scaffold;
    };
    // forcePage wins over the view mode, so both modes have to give the same opaque page with a
    // back button.
    for (const ViewMode mode : {ViewMode::mobile, ViewMode::desktop}) {
        auto result = watch(showExtend(home, builder, mode, {.forcePage = true}));
        EXPECT_EQ(scaffold->sheetType(), SheetType::page);
        EXPECT_TRUE(nav.topRoute()->opaque());
        EXPECT_TRUE(scaffold->scaffold()->builtAppBar()->showsBackButton());
        nav.maybePop();
        EXPECT_TRUE(result->done);
    }
    // Without forcePage the desktop mode gives a side sheet. Here the caller sets the width, and
    // the backdrop is not blurred, unlike with showSheet().
    auto side = watch(showExtend(home, builder, ViewMode::desktop, {.maxWidth = 420}));
    EXPECT_EQ(nav.topRoute()->content()->width(), 420);
    EXPECT_FALSE(nav.topRoute()->blursBackdrop());
    nav.pop();

    // Shown outside any navigator, the scaffold falls back to a page and has no close button, so
    // closeButton() can be null.
    AdaptiveSheetScaffold alone(QStringLiteral("Alone"), new QLabel);
    alone.show();
    EXPECT_EQ(alone.sheetType(), SheetType::page);
    EXPECT_NE(alone.scaffold(), nullptr);
    EXPECT_EQ(alone.closeButton(), nullptr);
}

TEST(SheetGeometry, ALetGoSheetMovesOnFromWhereThePointerLeftIt)
{
    // Never held: the opening curve, which runs ahead of the progress.
    EXPECT_DOUBLE_EQ(bottomSheetShown(0, std::nullopt), 0);
    EXPECT_DOUBLE_EQ(bottomSheetShown(1, std::nullopt), 1);
    EXPECT_GT(bottomSheetShown(0.3, std::nullopt), 0.5);
    // Held: straight, so the sheet stays under the pointer.
    EXPECT_DOUBLE_EQ(bottomSheetShown(0.3, 1.0), 0.3);
    // Let go at 0.6: no jump there, straight on the way down, the rest of
    // the curve on the way back up.
    EXPECT_DOUBLE_EQ(bottomSheetShown(0.6, 0.6), 0.6);
    // The second argument is where the pointer let go. Below it the shown part equals the
    // progress; above it the remaining curve is fitted between 0.6 and 1, so both halves meet at
    // 0.6 and the sheet does not jump.
    EXPECT_DOUBLE_EQ(bottomSheetShown(0.4, 0.6), 0.4);
    EXPECT_GT(bottomSheetShown(0.7, 0.6), 0.7);
    EXPECT_DOUBLE_EQ(bottomSheetShown(1, 0.6), 1);
}

TEST(SheetGeometry, DragSpeedAndWhatAReleaseDoes)
{
    // Samples hold a time in milliseconds and a position, and the result is in pixels per second:
    // 100 pixels in 50 ms is 2000. In the fifth row the last 100 ms cover 20 pixels, which gives
    // 200. In the last row a single sample falls into that time, so the speed is 0.
    const struct {
        const char *name;
        QList<DragSample> samples;
        double velocity;
    } speeds[] = {
        {"no samples", {}, 0},
        {"a press alone", {{5, 40}}, 0},
        {"down", {{0, 0}, {50, 100}}, 2000},
        {"up", {{0, 100}, {25, 50}, {50, 0}}, -2000},
        {"only the last 100 ms count", {{0, 0}, {400, 300}, {450, 310}, {500, 320}}, 200},
        {"held still at the end", {{0, 0}, {100, 300}, {400, 300}}, 0},
    };
    for (const auto &row : speeds)
        EXPECT_DOUBLE_EQ(dragVelocity(row.samples), row.velocity) << row.name;

    // Both limits are exclusive: exactly half stays open, and a speed of exactly 700 leaves the
    // decision to the position. A fling overrides the position, so 0.9 closes at 800 and 0.2 stays
    // open at -800.
    const struct {
        double shown, velocity;
        bool closes;
    } releases[] = {
        {0.6, 0, false}, {0.4, 0, true}, {0.5, 0, false},   // below half closes
        {0.9, 800, true}, {0.2, -800, false},                // a fling decides by its direction
        {0.6, 700, false}, {0.4, -700, true},                // at the threshold it is no fling
    };
    for (const auto &row : releases)
        EXPECT_EQ(bottomSheetReleaseCloses(row.shown, row.velocity), row.closes) << row.shown << " " << row.velocity;
}

TEST_F(FrameTest, ABottomSheetFollowsThePointerAndClosesBelowHalfOrWhenFlung)
{
    struct Step {
        int dy;
        int ms; // since the event before
    };
    // Slow steps and a release 300 ms after the pointer stopped carry no speed.
    const struct {
        const char *name;
        QList<Step> steps;
        int releaseMs;
        bool closes;
    } rows[] = {
        {"20 px", {{20, 40}}, 300, false},
        {"100 px", {{100, 200}}, 300, false},
        {"200 px", {{200, 400}}, 300, false},
        {"above the top it stays in place", {{-30, 100}}, 300, false},
        {"below half", {{260, 500}}, 300, true},
        {"flung down", {{40, 10}}, 1, true},
        {"flung back up from below half", {{300, 500}, {-40, 10}}, 1, false},
    };
    // At this height the limit is 9/16 of 1000, about 562, so the body of 500 is not cut and the
    // sheet's top is at 500.
    Navigator &nav = open(600, 1000);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto result = watch(showSheet(
            home,
            [](QWidget *) {
                auto *body = new QLabel(QStringLiteral("body"));
                body->setFixedHeight(500);
                return body;
            },
            ViewMode::mobile));
        settle();
        QWidget *panel = nav.topRoute()->content();
        // The distances in the rows are chosen for this height, so the test ends here if the sheet
        // has another one.
        ASSERT_EQ(panel->height(), 500);
        const int top = panel->y();
        ASSERT_EQ(top, 500);
        // Kept in screen coordinates because the panel moves under the pointer. A fixed local
        // point would shift along with the panel, so each event maps it back to the panel's
        // current place.
        const QPoint start = panel->mapToGlobal(QPoint(panel->width() / 2, 10));
        QTest::mousePress(panel, Qt::LeftButton, {}, panel->mapFromGlobal(start));
        int moved = 0;
        for (const Step &step : row.steps) {
            moved += step.dy;
            // The last argument is the wait before the event; it sets the speed that the sheet
            // measures.
            QTest::mouseMove(panel, panel->mapFromGlobal(start + QPoint(0, moved)), step.ms);
            // Dragging above the resting place has no effect, so a negative distance counts as 0.
            EXPECT_EQ(panel->y(), top + std::max(moved, 0)) << "after " << moved << " px";
        }
        QTest::mouseRelease(panel, Qt::LeftButton, {}, panel->mapFromGlobal(start + QPoint(0, moved)), row.releaseMs);
        settle();
        EXPECT_EQ(result->done, row.closes);
        // A sheet that stayed open has to return to its full height. It is then popped by hand, so
        // that the next row starts again with the home page alone.
        if (!row.closes) {
            EXPECT_EQ(panel->y(), top);
            nav.pop();
            settle();
        }
        EXPECT_EQ(nav.depth(), 1);
    }
}

TEST_F(FrameTest, PopScopeAnswersBackRequests)
{
    Navigator &nav = open(600, 400);
    int asked = 0;
    Completer<bool> answer;
    auto *scope = new CommonPopScope(page(QStringLiteral("guarded")), [&](QWidget *context) -> QCoro::Task<bool> {
        ++asked;
        EXPECT_NE(context, nullptr);
        // The callback waits on its own copy, which is completed through the original. Replacing
        // the outer variable for a later round therefore does not disturb a wait in progress.
        auto pending = answer;
        co_return co_await pending;
    });
    auto result = watch(BaseNavigator::push(home, scope, ViewMode::desktop));

    // No: the page stays.
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(asked, 1);
    answer.complete(false);
    settle();
    EXPECT_EQ(nav.depth(), 2);

    // Yes: it closes once, without a value.
    answer = Completer<bool>();
    nav.maybePop();
    answer.complete(true);
    settle();
    EXPECT_EQ(nav.depth(), 1);
    ASSERT_TRUE(result->done);
    EXPECT_EQ(result->value, std::nullopt);

    // Removed while the answer is awaited: nothing is popped.
    answer = Completer<bool>();
    // The scope is put inside a holder so that it can be deleted alone, while the route and its
    // page stay.
    auto *inner = new QWidget;
    auto *guarded = new CommonPopScope(inner, [&](QWidget *) -> QCoro::Task<bool> {
        auto pending = answer;
        co_return co_await pending;
    });
    auto *holder = new QWidget;
    hostChild(holder, guarded);
    (void)watch(BaseNavigator::push(home, holder, ViewMode::desktop));
    nav.maybePop();
    // The callback is suspended at this point. When the answer arrives, the scope is gone, and the
    // yes must not close the page that held it.
    delete guarded;
    answer.complete(true);
    settle();
    EXPECT_EQ(nav.depth(), 2);

    // A pop by code does not ask.
    asked = 0;
    // The callback would refuse, so the page can close only if pop() skips it. maybePop() is the
    // call that asks.
    auto forced = watch(BaseNavigator::push(home, new CommonPopScope(new QLabel, [&](QWidget *) -> QCoro::Task<bool> {
                                                 ++asked;
                                                 co_return false;
                                             }),
                                             ViewMode::desktop));
    EXPECT_TRUE(nav.pop());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(forced->done);
}

TEST_F(FrameTest, BackBlockIsSetAFrameAfterShowingAndClearedAfterRemoval)
{
    // Shared and captured by value, because the callback still runs after the block is deleted and
    // needs a flag that is alive.
    auto flag = std::make_shared<Cell<bool>>(QStringLiteral("backBlock"), false);
    auto *block = new SystemBackBlock(new QLabel(QStringLiteral("editing")), [flag](bool blocked) { flag->set(blocked); });
    EXPECT_FALSE(flag->get());
    block->show();
    EXPECT_FALSE(flag->get()); // not within the frame it appears in
    settle();
    EXPECT_TRUE(flag->get());
    delete block;
    // Clearing is put off in the same way as setting, so the flag still holds right after the
    // delete.
    EXPECT_TRUE(flag->get());
    settle();
    EXPECT_FALSE(flag->get());

    // Removed before its first frame: the flag ends cleared.
    auto *brief = new SystemBackBlock(new QLabel, [flag](bool blocked) { flag->set(blocked); });
    brief->show();
    // Deleted before the delayed setting has run. That setting must not arrive after the clearing,
    // or back would stay blocked with no block left.
    delete brief;
    settle();
    EXPECT_FALSE(flag->get());
}
