// The animated wrappers: switchers, the cross slide, the entrance, the press
// effect, the expand arrow and the hideable holder, driven by a test clock.

#include "support/animation_clock.h"
#include "support/fake_scheduler.h"
#include "widgets/effects/animation_controller.h"
#include "widgets/effects/cross_slide.h"
#include "widgets/effects/effect_gesture_detector.h"
#include "widgets/controls/expand_icon.h"
#include "widgets/effects/fade_scale_enter.h"
#include "widgets/layout/hideable.h"
#include "widgets/effects/motion.h"
#include "widgets/effects/switchers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace marigold;
using namespace std::chrono_literals;

namespace {

// A fixed 80 by 20 makes the size hints in the tests exact. The label has no parent, so the caller
// must hand it to a widget or layout that takes it in.
QLabel *label(const QString &text)
{
    auto *l = new QLabel(text);
    l->setFixedSize(80, 20);
    return l;
}

TEST(Motion, CurvesEndExactlyAndFlipThroughTheCentre)
{
    for (const QEasingCurve *curve : {&curves::easeInBack(), &curves::easeOutBack(), &curves::fastOutSlowIn()}) {
        // Compared without a tolerance, because an animation at rest must land exactly on 0 or 1
        // for the identity checks elsewhere to hold.
        EXPECT_EQ(curveAt(*curve, 0), 0);
        EXPECT_EQ(curveAt(*curve, 1), 1);
    }
    const QEasingCurve flipped = flippedCurve(curves::fastOutSlowIn());
    // Flipping mirrors the curve through (0.5, 0.5), so the flipped value at 0.1 is one minus the
    // original at 0.9. The curves are solved numerically, hence the wider tolerance.
    for (double t : {0.1, 0.3, 0.5, 0.8})
        EXPECT_NEAR(curveAt(flipped, t), 1 - curveAt(curves::fastOutSlowIn(), 1 - t), 1e-3) << t;
    // Ease-in-back dips below zero before it rises.
    EXPECT_LT(curveAt(curves::easeInBack(), 0.2), 0);
}

// The curve is chosen when a run starts from rest and held until the run ends. A reverse in
// mid-run keeps ease-in; after dismissed, the next reverse is a new run and takes ease-out.
TEST(Motion, CurvedProgressKeepsTheCurveARunBeganWith)
{
    CurvedProgress progress(curves::easeIn(), curves::easeOut());
    progress.setStatus(AnimationStatus::forward);
    const double before = progress.transform(0.4);
    // The direction changes halfway: the value must not jump to the other curve.
    progress.setStatus(AnimationStatus::reverse);
    EXPECT_DOUBLE_EQ(progress.transform(0.4), before);
    // Reports the end of the run, which frees the choice of curve for the next status.
    progress.setStatus(AnimationStatus::dismissed);
    progress.setStatus(AnimationStatus::reverse);
    EXPECT_DOUBLE_EQ(progress.transform(0.4), curveAt(curves::easeOut(), 0.4));
}

// The 200 ms are meant for the whole range from 0 to 1. Going back from 0.5 covers half of it and
// takes 100 ms, so the value is 0.25 after 50 ms and 0 after another 50.
TEST(AnimationControllerTest, AReverseHalfwayContinuesFromTheCurrentValueInHalfTheTime)
{
    test::AnimationClock clock;
    AnimationController controller(200ms);
    QList<AnimationStatus> statuses;
    QObject::connect(&controller, &AnimationController::statusChanged,
                     [&](AnimationStatus s) { statuses.append(s); });
    controller.forward();
    clock.advanceBy(100ms);
    EXPECT_NEAR(controller.value(), 0.5, 1e-9);
    controller.reverse();
    EXPECT_NEAR(controller.value(), 0.5, 1e-9);
    clock.advanceBy(50ms);
    EXPECT_NEAR(controller.value(), 0.25, 1e-9);
    clock.advanceBy(50ms);
    EXPECT_EQ(controller.value(), 0);
    // The turn halfway goes straight from forward to reverse, with no completed in between and no
    // status reported twice.
    EXPECT_EQ(statuses, (QList{AnimationStatus::forward, AnimationStatus::reverse, AnimationStatus::dismissed}));
}

// Each switcher, made by name, so one table covers them all.
struct SwitcherCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and use just
    // letters, digits and underscores, as GoogleTest requires.
    const char *name;
    // Builds the switcher around its first child. The caller owns the result.
    std::function<AnimatedSwitcher *(QWidget *)> make;
    // GoogleTest finds this by argument-dependent lookup and prints the name in messages in place
    // of the raw bytes.
    friend void PrintTo(const SwitcherCase &c, std::ostream *os) { *os << c.name; }
};

class Switchers : public ::testing::TestWithParam<SwitcherCase> {};

// The key decides what setChild() does. An equal key swaps the child at once and lets the old one
// go; a new key keeps both present, the newcomer last, until the transition has finished and the
// old child is dropped.
TEST_P(Switchers, TheSameKeyReplacesAtOnceAndANewKeyPlaysBothChildren)
{
    test::AnimationClock clock;
    std::unique_ptr<AnimatedSwitcher> box(GetParam().make(label("a")));
    box->resize(200, 100);
    box->show();
    EXPECT_FALSE(box->isAnimating()) << "the first child is simply there";

    // A QPointer turns null when its widget is destroyed, so the release can be checked without
    // touching a dead pointer.
    QPointer<QWidget> first = box->child();
    // The empty key matches the one the first child got by default, so this counts as the same
    // content.
    box->setChild(label("same"), {});
    EXPECT_FALSE(box->isAnimating());
    EXPECT_EQ(box->presentChildren().size(), 1);
    // deleteLater() just posts an event, and no event loop runs here to deliver it. Sending the
    // deferred deletes by hand destroys the old child now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the replaced child is released";

    QWidget *next = label("b");
    box->setChild(next, QStringLiteral("b"));
    EXPECT_TRUE(box->isAnimating());
    EXPECT_EQ(box->presentChildren().size(), 2);
    EXPECT_EQ(box->presentChildren().last(), next);
    // Still inside the transition, so both children must be there. The next step brings the total
    // to 350 ms, past the end for each switcher in the table.
    clock.advanceBy(150ms);
    EXPECT_EQ(box->presentChildren().size(), 2);
    clock.advanceBy(200ms);
    EXPECT_FALSE(box->isAnimating());
    EXPECT_EQ(box->presentChildren(), QList<QWidget *>{next});
    // Once settled, the child must carry no leftover fade, scale or rotation.
    EXPECT_TRUE(paintTransformOf(next)->frame().isIdentity());
}

// One row per switcher. A further one needs just its own row here, and its name then appears at
// the end of the test name.
INSTANTIATE_TEST_SUITE_P(
    All, Switchers,
    ::testing::Values(SwitcherCase{"fade", [](QWidget *c) -> AnimatedSwitcher * { return new FadeBox(c); }},
                      SwitcherCase{"fadeScale", [](QWidget *c) -> AnimatedSwitcher * { return new FadeScaleBox(c); }},
                      SwitcherCase{"fadeThrough",
                                   [](QWidget *c) -> AnimatedSwitcher * { return new FadeThroughBox(c); }},
                      SwitcherCase{"fadeRotationScale",
                                   [](QWidget *c) -> AnimatedSwitcher * { return new FadeRotationScaleBox(c); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SwitcherFrames, EachTransitionRunsFromItsStartToRest)
{
    EXPECT_EQ(fadeScaleFrame(0).scale, 0.4);
    EXPECT_EQ(fadeScaleFrame(0).opacity, 0);
    const PaintFrame turning = fadeRotationScaleFrame(0);
    EXPECT_EQ(turning.rotation, -72);
    EXPECT_EQ(turning.scale, 0);
    EXPECT_EQ(turning.opacity, 0.6);
    // Progress 1 has to give the identity frame for all of these, otherwise a settled child would
    // still be painted through a transform.
    for (const PaintFrame &rest : {fadeFrame(1), fadeScaleFrame(1), fadeRotationScaleFrame(1), fadeThroughFrame(1, 0)})
        EXPECT_TRUE(rest.isIdentity());
    // Fade-through: the incoming child waits while the old one goes.
    EXPECT_EQ(fadeThroughFrame(0.2, 0.2).opacity, 0);
    // The second argument hides a child too: at 1 the opacity is 0. With it at 0, as below, the
    // first argument alone moves the child towards rest.
    EXPECT_EQ(fadeThroughFrame(0, 1).opacity, 0);
    EXPECT_LT(fadeThroughFrame(0.5, 0).scale, 1);
}

TEST(SwitcherFrames, ARotatedChildTurnsAboutItsCentre)
{
    // The centre is at (30, 20), away from both the origin and the corner, so turning about either
    // of those would move it and fail the check.
    const QRectF rect(10, 10, 40, 20);
    const QTransform t = fadeRotationScaleFrame(0.5).transformFor(rect);
    EXPECT_EQ(t.map(rect.center()), rect.center());
}

// A leaving child's key is still remembered while it fades. Setting that key again starts the new
// widget at the opacity the old one had reached, so the content does not blink out or jump to
// full.
TEST(SwitcherRevival, AChildComingBackRunsInFromWhereItIs)
{
    test::AnimationClock clock;
    FadeBox box(label("a"));
    box.resize(200, 100);
    box.setChild(label("b"), QStringLiteral("b"));
    clock.advanceBy(150ms);
    // The newest child is last in the list, so the first is the one on its way out.
    QWidget *a = box.presentChildren().first();
    const double shown = paintTransformOf(a)->frame().opacity;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 1);
    // Back to the first key: the leaving child returns from its opacity now.
    box.setChild(label("a again"), {});
    // Reads the widget the box holds now, because the key came back with a new label and the
    // earlier pointer may no longer be valid.
    EXPECT_NEAR(paintTransformOf(box.child())->frame().opacity, shown, 1e-9);
    clock.advanceBy(400ms);
    EXPECT_EQ(box.presentChildren().size(), 1);
}

// The last two arguments are the distances for the first and the second child. At 0 the second
// waits its full 50 to the right; at 0.5 on a linear curve the first has gone half of its 100 to
// the left.
TEST(CrossSlide, FramesSlideTheFirstOutLeftAndTheSecondInFromTheRight)
{
    const auto linear = curves::linear();
    const CrossSlideFrames start = crossSlideFrames(0, linear, linear, 100, 50);
    EXPECT_EQ(start.first.opacity, 1);
    EXPECT_EQ(start.first.translation, QPointF(0, 0));
    EXPECT_EQ(start.second.opacity, 0);
    EXPECT_EQ(start.second.translation, QPointF(50, 0));
    const CrossSlideFrames half = crossSlideFrames(0.5, linear, curves::easeOut(), 100, 50);
    EXPECT_EQ(half.first.translation, QPointF(-50, 0));
    // Ease-out runs ahead of linear, so at half time the second child is already more than half
    // opaque.
    EXPECT_GT(half.second.opacity, 0.5);
}

TEST(CrossSlide, MadeShowingTheSecondShowsItAtOnce)
{
    AnimatedCrossSlide slide(label("first"), label("second"), CrossSlideState::showSecond);
    EXPECT_EQ(slide.value(), 1);
    EXPECT_FALSE(slide.isAnimating());
    EXPECT_EQ(slide.topChild(), slide.second());
    EXPECT_EQ(slide.sizeHint(), QSize(80, 20));
}

// The target child comes to the top and takes the mouse as soon as the state is set, not when the
// slide ends. The value and the height carry on from where they are, so turning back halfway shows
// no jump.
TEST(CrossSlide, SwitchingBackHalfwayReversesFromTheCurrentValue)
{
    test::AnimationClock clock;
    auto *first = new QLabel(QStringLiteral("short"));
    first->setFixedSize(60, 20);
    auto *second = new QLabel(QStringLiteral("taller"));
    second->setFixedSize(60, 80);
    AnimatedCrossSlide slide(first, second, CrossSlideState::showFirst, {.duration = 200ms});
    slide.show();
    slide.setState(CrossSlideState::showSecond);
    EXPECT_EQ(slide.topChild(), second);
    EXPECT_TRUE(second->isVisible());
    // The child underneath is still painted during the slide, so it must let clicks pass and not
    // react to them.
    EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advanceBy(100ms);
    EXPECT_NEAR(slide.value(), 0.5, 1e-9);
    // The two children are 20 and 80 high, and the slide's own height moves between them along
    // with the value.
    const int heightHalfway = slide.sizeHint().height();
    EXPECT_GT(heightHalfway, 20);
    EXPECT_LT(heightHalfway, 80);

    slide.setState(CrossSlideState::showFirst);
    EXPECT_NEAR(slide.value(), 0.5, 1e-9) << "no jump";
    EXPECT_EQ(slide.topChild(), first);
    EXPECT_FALSE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advanceBy(50ms);
    EXPECT_NEAR(slide.value(), 0.25, 1e-9);
    // Far more than the 50 ms still to go, so the slide is surely at rest.
    clock.advanceBy(300ms);
    EXPECT_EQ(slide.value(), 0);
    EXPECT_FALSE(second->isVisible()) << "the faded child underneath rests hidden";
    EXPECT_EQ(slide.sizeHint(), QSize(60, 20));
}

TEST(CrossSlide, TheChildUnderneathGivesUpTheFocus)
{
    auto *field = new QLineEdit;
    AnimatedCrossSlide slide(field, label("second"), CrossSlideState::showFirst);
    slide.show();
    // Qt gives keyboard focus to a widget only in the active window, so the slide is made active
    // before the field asks for it.
    QApplication::setActiveWindow(&slide);
    field->setFocus();
    // Without real focus here the last check would pass for the wrong reason, so the test stops if
    // it was not gained.
    ASSERT_TRUE(field->hasFocus());
    slide.setState(CrossSlideState::showSecond);
    EXPECT_FALSE(field->hasFocus());
}

// The fade uses just the first 30% of the run: 0.15 / 0.3 = 0.5 opacity, full at 0.3 and held
// there. The scale starts at 0.7 and reaches 1 by the end.
TEST(FadeScaleEnter, TheEntranceIsOpaqueFromThirtyPercentAndGrowsFromSeventy)
{
    EXPECT_EQ(fadeScaleEnterFrame(0).opacity, 0);
    EXPECT_EQ(fadeScaleEnterFrame(0).scale, 0.7);
    EXPECT_NEAR(fadeScaleEnterFrame(0.15).opacity, 0.5, 1e-12);
    EXPECT_EQ(fadeScaleEnterFrame(0.3).opacity, 1);
    EXPECT_EQ(fadeScaleEnterFrame(0.6).opacity, 1);
    EXPECT_TRUE(fadeScaleEnterFrame(1).isIdentity());
}

TEST(FadeScaleEnter, PlaysOnceWhenShownAndNotAgain)
{
    test::AnimationClock clock;
    FadeScaleEnterBox box(label("card"));
    // The box waits at the start of its entrance until it is shown, so nothing is missed between
    // construction and display.
    EXPECT_EQ(box.transition()->value(), 0);
    box.show();
    clock.advanceBy(150ms);
    const double halfway = box.transition()->value();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 1);
    clock.advanceBy(200ms);
    EXPECT_EQ(box.transition()->value(), 1);
    box.hide();
    box.show();
    // No time passes after the second show, so an entrance that had started over would read near 0
    // here and not 1.
    clock.advanceBy(0ms);
    EXPECT_EQ(box.transition()->value(), 1);
}

// A half turn, 0.5, is the expanded position and 0 the collapsed one. An icon made expanded starts
// at 0.5 without a run; just a changed flag starts one.
TEST(ExpandIcon, MadeExpandedPointsUpAtOnceAndTurnsDownIn200ms)
{
    test::AnimationClock clock;
    CommonExpandIcon icon(true);
    EXPECT_EQ(icon.turns(), 0.5);
    EXPECT_FALSE(icon.isAnimating());
    icon.setExpanded(true);
    EXPECT_FALSE(icon.isAnimating()) << "an unchanged flag does nothing";
    icon.setExpanded(false);
    EXPECT_TRUE(icon.isAnimating());
    clock.advanceBy(100ms);
    EXPECT_GT(icon.turns(), 0);
    EXPECT_LT(icon.turns(), 0.5);
    clock.advanceBy(100ms);
    EXPECT_EQ(icon.turns(), 0);
    EXPECT_FALSE(icon.isAnimating());
}

// Members are built in the order they are declared, and each uses earlier ones: the detector needs
// the child and the scheduler, the spy needs the detector. Destruction goes the other way, so the
// scheduler outlives the detector that waits on it.
struct PressFixture {
    test::FakeScheduler scheduler;
    QWidget *child = label("press me");
    EffectGestureDetector detector{child, nullptr, &scheduler};
    QSignalSpy longPressed{&detector, &EffectGestureDetector::longPressed};
    PressFixture()
    {
        // The factor is shared by all animations. At 0 they end at once, so scale() can be
        // compared right after a press without a clock.
        setAnimationFactor(0);
        detector.show();
    }
    // Runs even when a fatal assertion leaves the test early, so the factor does not leak into
    // later tests.
    ~PressFixture() { setAnimationFactor(1); }
};

TEST(EffectGesture, ALongPressShrinksTheChildAndTheReleaseRestoresIt)
{
    PressFixture f;
    QTest::mousePress(f.child, Qt::LeftButton, {}, QPoint(5, 5));
    // The press counts as long at 500 ms: nothing may happen at 499, and one more millisecond
    // triggers it.
    f.scheduler.advance(499ms);
    EXPECT_EQ(f.longPressed.count(), 0);
    f.scheduler.advance(1ms);
    EXPECT_EQ(f.longPressed.count(), 1);
    EXPECT_EQ(f.detector.targetScale(), EffectGestureDetector::kPressedScale);
    // The target and the current scale agree straight away because animations take no time in this
    // fixture.
    EXPECT_EQ(f.detector.scale(), EffectGestureDetector::kPressedScale);
    QTest::mouseRelease(f.child, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.detector.scale(), 1.0);
}

TEST(EffectGesture, AShortPressOrADragAwayIsNoLongPress)
{
    PressFixture f;
    QTest::mousePress(f.child, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(f.child, Qt::LeftButton, {}, QPoint(5, 5));
    // The release has to cancel the pending long press; otherwise it would fire in this second.
    f.scheduler.advance(1s);
    QTest::mousePress(f.child, Qt::LeftButton, {}, QPoint(5, 5));
    // A move of 55 pixels from the press point, with the button still down, has to cancel the wait
    // just as a release does.
    QTest::mouseMove(f.child, QPoint(60, 5));
    f.scheduler.advance(1s);
    EXPECT_EQ(f.longPressed.count(), 0);
    EXPECT_EQ(f.detector.scale(), 1.0);
}

// There are two ways to hide. Without a placeholder the child stays visible to Qt but is painted
// at opacity 0 and ignores the mouse, so the layout does not move. With a placeholder the child is
// really hidden and the holder takes the given size.
TEST(HideableTest, HiddenItKeepsItsPlaceAndAPlaceholderTakesTheChildsPlace)
{
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *hideable = new Hideable(label("row"));
    auto *below = label("below");
    column->addWidget(hideable);
    column->addWidget(below);
    host.show();
    // Lets the first layout finish, so the geometry saved next is the settled one.
    QCoreApplication::processEvents();
    const QRect placed = below->geometry();

    hideable->setChildVisible(false);
    // Applies any pending layout change before the comparison; an unprocessed one could make the
    // positions look equal by accident.
    host.layout()->activate();
    EXPECT_EQ(below->geometry(), placed);
    EXPECT_TRUE(hideable->child()->isVisible()) << "its state and animations live on";
    EXPECT_EQ(paintTransformOf(hideable->child())->frame().opacity, 0);
    EXPECT_TRUE(hideable->child()->testAttribute(Qt::WA_TransparentForMouseEvents));

    hideable->setPlaceholderSize(QSize(80, 50));
    EXPECT_FALSE(hideable->child()->isVisible());
    EXPECT_EQ(hideable->sizeHint(), QSize(80, 50));

    hideable->setPlaceholderSize(std::nullopt);
    hideable->setChildVisible(true);
    EXPECT_TRUE(hideable->child()->isVisible());
    EXPECT_EQ(paintTransformOf(hideable->child())->frame().opacity, 1);
    EXPECT_FALSE(hideable->child()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
