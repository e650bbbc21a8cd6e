// The sliding segmented control: its measures, and taps and drags on it.

#include "widgets/controls/focus_ring.h"
#include "widgets/menus/tab_bar.h"
#include "widgets/menus/tab_bar_geometry.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace marigold;

// Checks a segmented control in two layers: the free functions that compute its geometry, and the
// widget driven by synthetic mouse and key events. All segments share one width and are separated
// by a gap of 1, and the thumb reaches 1 beyond its segment on both sides. In the widget tests
// make() builds the bar, and its callback only records the reported keys in `reported`. The bar's
// group value therefore changes only when a test calls setGroupValue(), which lets the tests tell
// what the bar does itself from what it leaves to its caller.
TEST(SegmentedLayout, EqualSegmentsFromTheWidestLabel)
{
    struct Case {
        const char *name;
        QList<QSizeF> labels;
        double minWidth;
        double maxWidth;
        double segment;
        double height;
        double width;
    };
    const double unbounded = std::numeric_limits<double>::infinity();
    // A segment is the widest label plus 20, and the height is at least 28: 70 + 20 = 90, and two
    // segments with their gap make 181. A minimum or maximum width is shared out after the gaps
    // are taken off: (301 - 1) / 2 = 150 and (121 - 1) / 2 = 60. A single segment has no gap.
    const Case cases[] = {
        {"labels 40 and 70", {{40, 16}, {70, 16}}, 0, unbounded, 90, 28, 181},
        {"a minimum width shared out", {{40, 16}, {70, 16}}, 301, unbounded, 150, 28, 301},
        {"capped by the maximum", {{40, 16}, {70, 16}}, 0, 121, 60, 28, 121},
        {"a tall label", {{30, 40}, {30, 12}, {30, 12}}, 0, unbounded, 50, 40, 152},
        {"one segment", {{50, 10}}, 0, unbounded, 70, 28, 70},
    };
    for (const Case &c : cases) {
        const SegmentedLayout layout = segmentedLayout(c.labels, c.minWidth, c.maxWidth);
        EXPECT_DOUBLE_EQ(layout.segmentWidth, c.segment) << c.name;
        EXPECT_DOUBLE_EQ(layout.height, c.height) << c.name;
        EXPECT_DOUBLE_EQ(layout.width(), c.width) << c.name;
    }
}

TEST(SegmentedLayout, PointsToSegments)
{
    const SegmentedLayout layout = segmentedLayout({{40, 16}, {70, 16}, {10, 16}});
    // Segments 0..90, 91..181, 182..272.
    struct Case {
        double x;
        int index;
    };
    // Points off either end go to the nearest segment, and a point inside a gap, such as 90.5 or
    // 181.5, goes to the segment after it.
    for (const Case &c : {Case{-5, 0}, Case{0, 0}, Case{90, 0}, Case{90.5, 1}, Case{181, 1}, Case{181.5, 2}, Case{500, 2}})
        EXPECT_EQ(layout.closestSegmentIndex(c.x), c.index) << c.x;
}

TEST(SegmentedLayout, DraggedTooFarBeyondFiftyPixels)
{
    const QSizeF size(181, 28);
    struct Case {
        QPointF at;
        bool tooFar;
    };
    // The distance is measured to the nearest point of the control, and exactly 50 is still within
    // reach: 231 - 181 = 50. Off a corner both axes count: (205, 50) is 24 and 22 away, and 24² +
    // 22² = 1060 is under 2500.
    for (const Case &c : {Case{{90, 14}, false}, Case{{-50, 14}, false}, Case{{-50.5, 14}, true}, Case{{231, 14}, false},
                          Case{{205, 50}, false}, Case{{220, 70}, true} /* 39² + 42² > 50² */, Case{{90, -51}, true}})
        EXPECT_EQ(hasDraggedTooFar(size, c.at), c.tooFar) << c.at.x() << "," << c.at.y();
}

TEST(SegmentedLayout, ThumbStaysInsideAndScalesFromItsEnd)
{
    const SegmentedLayout layout = segmentedLayout({{40, 16}, {70, 16}, {10, 16}});
    // Segment 1 spans 91..181; one more on each side gives x 90 and width 92.
    EXPECT_EQ(thumbTarget(layout, 1), QRectF(90, 0, 92, 28));
    // The edges are clamped one by one to -1 and 273, so the thumb is cut rather than shifted: the
    // right edge stays at -30 + 92 = 62, the left moves to -1, and 63 remains. Top and height are
    // replaced by the full height.
    EXPECT_EQ(moveThumbRectInBound(layout, QRectF(-30, 5, 92, 10)), QRectF(-1, 0, 63, 28));
    // The right edge 250 + 92 = 342 is cut to 273, leaving 23.
    EXPECT_EQ(moveThumbRectInBound(layout, QRectF(250, 0, 92, 28)), QRectF(250, 0, 23, 28));

    // The thumb shrinks towards its outer edge at either end, and towards its centre in between;
    // vertically it stays centred.
    const QRectF thumb(0, 0, 100, 20);
    EXPECT_EQ(scaledThumb(thumb, 0.5, SegmentLocation::leftmost), QRectF(0, 5, 50, 10));
    EXPECT_EQ(scaledThumb(thumb, 0.5, SegmentLocation::rightmost), QRectF(50, 5, 50, 10));
    EXPECT_EQ(scaledThumb(thumb, 0.5, SegmentLocation::inbetween), QRectF(25, 5, 50, 10));
}

namespace {

class TabBarTest : public ::testing::Test {
protected:
    // The factor is global. At 0 the thumb's position and scale can be read right after an event,
    // without waiting; TearDown() puts 1 back for other tests.
    void SetUp() override { setAnimationFactor(0); }
    void TearDown() override
    {
        bar.reset();
        setAnimationFactor(1);
    }

    // "Rule" and "Global", and a third segment when asked, 270 wide.
    CommonTabBar &make(QVariant groupValue, QList<QVariant> disabled = {}, bool three = false)
    {
        QList<TabSegment> segments{{QStringLiteral("rule"), QStringLiteral("Rule")},
                                   {QStringLiteral("global"), QStringLiteral("Global")}};
        if (three)
            segments.append({QStringLiteral("direct"), QStringLiteral("Direct")});
        // Any earlier bar is destroyed here, but `reported` is kept, so keys from before a second
        // make() would still be in it.
        bar = std::make_unique<CommonTabBar>(CommonTabBarProps{
            .children = segments,
            .disabledChildren = disabled,
            .groupValue = groupValue,
            .onValueChanged = [this](const QVariant &key) { reported.append(key.toString()); }});
        // The natural widths for segments of 90, namely 3 * 90 + 2 and 2 * 90 + 1, which the
        // points kRule, kGlobal and kDirect count on.
        bar->resize(three ? 272 : 181, 28);
        bar->show();
        QCoreApplication::processEvents();
        return *bar;
    }

    // `button` is the one that changed and `buttons` those held after the event, so a move has no
    // `button` and a release no `buttons`. sendEvent() delivers at once, and the outcome can be
    // checked on the next line.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, at, bar->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar.get(), &event);
    }
    void press(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void move(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    void tap(QPointF at)
    {
        press(at);
        release(at);
    }
    // The thumb as painted just now.
    QRectF thumb()
    {
        (void)bar->grab();
        return bar->thumbRect();
    }

    std::unique_ptr<CommonTabBar> bar;
    QStringList reported;
};

// Points at mid-height within the segments 0..90, 91..181 and 182..272 as drawn left to right;
// kDirect needs the bar with three segments.
const QPointF kRule(45, 14);
const QPointF kGlobal(135, 14);
const QPointF kDirect(226, 14);

} // namespace

TEST_F(TabBarTest, NoThumbWithoutAChosenKey)
{
    make(QStringLiteral("nope"));
    EXPECT_TRUE(thumb().isEmpty());
    make(QVariant());
    EXPECT_TRUE(thumb().isEmpty());
    make(QStringLiteral("global"));
    EXPECT_EQ(thumb(), QRectF(90, 0, 92, 28));
    EXPECT_EQ(bar->sizeHint().height(), 28);
}

TEST_F(TabBarTest, TapsReportAndWaitForTheCaller)
{
    make(QStringLiteral("rule"));
    tap(kRule); // the chosen segment
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_DOUBLE_EQ(bar->thumbScale(), 1.0);

    tap(kGlobal);
    EXPECT_EQ(reported, QStringList{QStringLiteral("global")});
    EXPECT_EQ(bar->highlightedKey(), QVariant(QStringLiteral("rule"))); // moves once the caller says
    // Still on segment 0, whose left edge at 0 is widened to -1.
    EXPECT_EQ(thumb(), QRectF(-1, 0, 92, 28));
    bar->setGroupValue(QStringLiteral("global"));
    EXPECT_EQ(thumb(), QRectF(90, 0, 92, 28));
    EXPECT_FALSE(bar->pressedKey().isValid());
}

TEST_F(TabBarTest, DraggingTheThumbCarriesItAcross)
{
    make(QStringLiteral("rule"), {}, true);
    press(kRule);
    EXPECT_DOUBLE_EQ(bar->thumbScale(), 0.95); // shrinks under the finger
    move(kGlobal);
    EXPECT_EQ(bar->highlightedKey(), QVariant(QStringLiteral("global")));
    move(kDirect);
    EXPECT_EQ(bar->highlightedKey(), QVariant(QStringLiteral("direct")));
    // Passing over segments moves the highlight but reports nothing; the report comes with the
    // release.
    EXPECT_TRUE(reported.isEmpty());
    release(kDirect);
    EXPECT_EQ(reported, QStringList{QStringLiteral("direct")});
    EXPECT_DOUBLE_EQ(bar->thumbScale(), 1.0);

    // Carried back to where it started: nothing to report.
    bar->setGroupValue(QStringLiteral("direct"));
    // Drops the key from the first drag, so that the check below sees the second drag alone.
    reported.clear();
    press(kDirect);
    move(kRule);
    move(kDirect);
    release(kDirect);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(TabBarTest, SlidingFarOutsideCancelsThePress)
{
    make(QStringLiteral("rule"), {}, true);
    // This press starts off the thumb, so the slide moves pressedKey() from segment to segment
    // while the thumb stays on "rule".
    press(kGlobal);
    move(kDirect);
    EXPECT_EQ(bar->pressedKey(), QVariant(QStringLiteral("direct")));
    // y is 79: from the middle, 14 down to the bottom edge at 28 and 51 more, one past the reach
    // of 50.
    move({226, 14 + 14 + 51}); // 51 below the control
    EXPECT_FALSE(bar->pressedKey().isValid());
    release({226, 79});
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(bar->highlightedKey(), QVariant(QStringLiteral("rule")));

    // Released within reach: the segment under the pointer is chosen.
    press(kGlobal);
    move(kDirect);
    move({226, 14 + 14 + 49});
    release({226, 77});
    EXPECT_EQ(reported, QStringList{QStringLiteral("direct")});
    // After a slide the highlight has moved without setGroupValue(), unlike after the plain tap in
    // TapsReportAndWaitForTheCaller.
    EXPECT_EQ(bar->highlightedKey(), QVariant(QStringLiteral("direct")));
}

TEST_F(TabBarTest, DisabledSegmentsNeitherReactNorTakeTheThumb)
{
    make(QStringLiteral("rule"), {QStringLiteral("global")}, true);
    tap(kGlobal);
    EXPECT_TRUE(reported.isEmpty());
    press(kRule);
    // The thumb is held but does not stop on a disabled segment; it waits on "rule" until the
    // pointer gets to "direct".
    move(kGlobal);
    EXPECT_EQ(bar->highlightedKey(), QVariant(QStringLiteral("rule")));
    move(kDirect);
    release(kDirect);
    EXPECT_EQ(reported, QStringList{QStringLiteral("direct")});
}

TEST_F(TabBarTest, RightToLeftMirrorsTheSegments)
{
    make(QStringLiteral("rule"));
    bar->setLayoutDirection(Qt::RightToLeft);
    // kGlobal and kRule name places on the left-to-right bar. Mirrored, x 135 belongs to the first
    // key and x 45 to the second, which is why the tap on kRule below reports "global".
    EXPECT_EQ(bar->segmentForXPosition(kGlobal.x()), QVariant(QStringLiteral("rule")));
    EXPECT_EQ(thumb(), QRectF(90, 0, 92, 28)); // the first key on the right
    tap(kRule);
    EXPECT_EQ(reported, QStringList{QStringLiteral("global")});
}

TEST_F(TabBarTest, KeysMoveTheFocusOverEnabledSegmentsAndChoose)
{
    make(QStringLiteral("rule"), {QStringLiteral("global")}, true);
    QApplication::setActiveWindow(bar.get());
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->hasFocus());
    EXPECT_EQ(bar->focusedKey(), QVariant(QStringLiteral("rule"))) << "starts on the chosen segment";
    // F13 is a key that leaves the focused segment alone, so the ring is tested apart from any
    // movement.
    QTest::keyClick(bar.get(), Qt::Key_F13);
    EXPECT_TRUE(bar->focusRing().isShown()) << "a key shows where the keyboard is";

    struct Step {
        Qt::Key key;
        const char *focused;
    };
    // "global" is disabled and passed over; the ends wrap round.
    const Step steps[] = {{Qt::Key_Right, "direct"}, {Qt::Key_Right, "rule"}, {Qt::Key_Left, "direct"},
                          {Qt::Key_Up, "rule"},      {Qt::Key_Down, "direct"}, {Qt::Key_Home, "rule"},
                          {Qt::Key_End, "direct"}};
    // The focus carries over from step to step, so the order of the table matters. With only
    // "rule" and "direct" enabled, an arrow lands on the other of the two whichever way it goes.
    for (const Step &step : steps) {
        QTest::keyClick(bar.get(), step.key);
        EXPECT_EQ(bar->focusedKey().toString(), QLatin1String(step.focused)) << step.key;
    }
    EXPECT_TRUE(reported.isEmpty()) << "moving the focus chooses nothing";

    // The ring sits on the focused segment only.
    const QImage image = bar->grab().toImage();
    const SegmentedLayout layout = bar->currentLayout();
    auto ringIn = [&](int index) {
        // Clipped to the image so that pixelColor() is never asked for a point outside it.
        const QRect box = layout.segmentRect(index).toRect() & image.rect();
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                count += image.pixelColor(x, y) == tokens().colors.secondary ? 1 : 0;
        }
        return count;
    };
    // Key_End left the focus on segment 2. Segment 0 is still the chosen one, so this also tells
    // the focus ring from the mark of the choice.
    EXPECT_GT(ringIn(2), 60);
    EXPECT_EQ(ringIn(0), 0);

    QTest::keyClick(bar.get(), Qt::Key_Space);
    EXPECT_EQ(reported, QStringList{QStringLiteral("direct")});
    bar->setGroupValue(QStringLiteral("direct"));
    // The focus and the group value are both "direct" now, so Return has nothing new to report.
    QTest::keyClick(bar.get(), Qt::Key_Return);
    EXPECT_EQ(reported.size(), 1) << "the chosen segment is not reported again";
    QTest::keyClick(bar.get(), Qt::Key_Home);
    QTest::keyClick(bar.get(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(reported.last(), QStringLiteral("rule"));

    // Right to left, the arrows follow the drawn order.
    bar->setLayoutDirection(Qt::RightToLeft);
    // The drawn order from the left is now "direct", "global", "rule", so Left from "rule" passes
    // the disabled "global" and stops on "direct".
    QTest::keyClick(bar.get(), Qt::Key_Left);
    EXPECT_EQ(bar->focusedKey(), QVariant(QStringLiteral("direct")));
    QTest::keyClick(bar.get(), Qt::Key_Right);
    EXPECT_EQ(bar->focusedKey(), QVariant(QStringLiteral("rule")));
}

TEST_F(TabBarTest, TheKeyboardStartsOnTheFirstEnabledSegmentWithoutAChoice)
{
    // With no group value there is no chosen segment to start from, and "rule" is disabled, so the
    // focus falls to "global". Right then wraps round to the same segment.
    make(QVariant(), {QStringLiteral("rule")});
    QApplication::setActiveWindow(bar.get());
    bar->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(bar->focusedKey(), QVariant(QStringLiteral("global")));
    QTest::keyClick(bar.get(), Qt::Key_Right);
    EXPECT_EQ(bar->focusedKey(), QVariant(QStringLiteral("global"))) << "the only enabled segment";
}
