// The sliding segmented control: its measures, and taps and drags on it.

#include "widgets/tab_bar_geometry.h"

#include <gtest/gtest.h>

using namespace marigold;

// A segment is the widest label plus 20, and neighbours are parted by 1 pixel, so two labels give
// 2 x 90 + 1 = 181. The limits apply to the whole control, so the separators come off before
// sharing: (301 - 1) / 2 = 150 and (121 - 1) / 2 = 60. The height is that of the tallest label,
// but at least 28.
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
    // Points outside the control go to the nearest end segment. The middle of a separator, 90.5 or
    // 181.5, already belongs to the segment on its right.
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
    // The distance runs from the nearest point of the control, and exactly 50 is still allowed:
    // 231 - 181 = 50. Beyond a corner both axes count together, so (205, 50) passes with 24² + 22²
    // = 1060 against 2500.
    for (const Case &c : {Case{{90, 14}, false}, Case{{-50, 14}, false}, Case{{-50.5, 14}, true}, Case{{231, 14}, false},
                          Case{{205, 50}, false}, Case{{220, 70}, true} /* 39² + 42² > 50² */, Case{{90, -51}, true}})
        EXPECT_EQ(hasDraggedTooFar(size, c.at), c.tooFar) << c.at.x() << "," << c.at.y();
}

TEST(SegmentedLayout, ThumbStaysInsideAndScalesFromItsEnd)
{
    const SegmentedLayout layout = segmentedLayout({{40, 16}, {70, 16}, {10, 16}});
    // Segment 1 covers 91..181, and the thumb reaches one pixel past it on both sides.
    EXPECT_EQ(thumbTarget(layout, 1), QRectF(90, 0, 92, 28));
    // The thumb may stand out one pixel from the 272 wide control, so its range is -1..273. The
    // overhang is cut off, not pushed back: -30..62 becomes -1..62, which is 63 wide. The vertical
    // position and height are replaced by the full height.
    EXPECT_EQ(moveThumbRectInBound(layout, QRectF(-30, 5, 92, 10)), QRectF(-1, 0, 63, 28));
    EXPECT_EQ(moveThumbRectInBound(layout, QRectF(250, 0, 92, 28)), QRectF(250, 0, 23, 28));

    const QRectF thumb(0, 0, 100, 20);
    // An end thumb keeps its outer edge while it shrinks and a middle one keeps its centre;
    // vertically all three stay centred.
    EXPECT_EQ(scaledThumb(thumb, 0.5, SegmentLocation::leftmost), QRectF(0, 5, 50, 10));
    EXPECT_EQ(scaledThumb(thumb, 0.5, SegmentLocation::rightmost), QRectF(50, 5, 50, 10));
    EXPECT_EQ(scaledThumb(thumb, 0.5, SegmentLocation::inbetween), QRectF(25, 5, 50, 10));
}
