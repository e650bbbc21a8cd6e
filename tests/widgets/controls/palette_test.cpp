// The colour wheel: its geometry, and what taps and drags write.

#include "widgets/controls/palette.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace marigold;

namespace {

// Its alpha equals that of kHalfRed. The wheel takes the alpha from the colour as it stands when
// it writes, so tests that expect 128 after a tap are in fact reading this one's.
const QColor kUnwritten = QColor::fromRgb(0, 0, 0, 128);

// A 250 by 250 wheel, as its dialog shows it, bound to a colour.
struct Wheel {
    explicit Wheel(QColor start)
        : color(std::make_shared<Cell<QColor>>(QStringLiteral("picked"), start))
        , palette(color)
    {
        // The wheel is not shown, so it gets its size here; the positions in the tests assume a
        // centre at (125, 125).
        palette.resize(250, 250);
        watch = color->watch([this](const QColor &, const QColor &) { ++writes; });
        // The wheel read its colour; from now on anything it writes differs from this.
        color->set(kUnwritten);
        // The watch was already in place when the marker was set, so counting starts again from
        // zero here.
        writes = 0;
    }

    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        // As in real Qt events, a move names no changed button, and the held ones go in the
        // separate button state.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, palette.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&palette, &event);
    }
    void tap(QPointF at)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        // The state passed is the one after the event, so no button is held any more.
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    void drag(QPointF from, QList<QPointF> path)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (const QPointF &p : path)
            send(QEvent::MouseMove, p, Qt::LeftButton);
        // With an empty path the release happens where the press was, which makes the drag a tap.
        send(QEvent::MouseButtonRelease, path.isEmpty() ? from : path.last(), Qt::NoButton);
    }
    // Reads the shared colour, not the wheel's own state; the two can differ, as the marker shows.
    [[nodiscard]] QColor picked() const { return color->get(); }

    // Has to stay ahead of palette: members are initialised in the order they are declared, and
    // palette is constructed from it.
    std::shared_ptr<Cell<QColor>> color;
    Palette palette;
    Subscription watch;
    int writes = 0;
};

const QColor kHalfRed = QColor::fromRgb(255, 0, 0, 128);

} // namespace

TEST(Palette, GeometryOfTheBox)
{
    const PaletteGeometry g = paletteGeometry({250, 250});
    EXPECT_EQ(g.centre, QPointF(125, 125));
    EXPECT_DOUBLE_EQ(g.innerRadius, 105);
    EXPECT_DOUBLE_EQ(g.ringCentreRadius, 115);
    EXPECT_DOUBLE_EQ(g.outerRadius, 125);
    // The square's corners are 97 from the centre, 8 short of the ring's inner radius of 105, and
    // 97 divided by the square root of 2 is 68.589.
    EXPECT_NEAR(g.halfSquare, 68.589, 1e-3);
    // The smaller side rules; the centre is the box's.
    const PaletteGeometry wide = paletteGeometry({400, 250});
    EXPECT_EQ(wide.centre, QPointF(200, 125));
    EXPECT_DOUBLE_EQ(wide.outerRadius, 125);
}

TEST(Palette, HueFromAVectorAndBack)
{
    struct Row {
        QPointF vector;
        double hue;
    };
    // Screen y grows downwards, so hue runs clockwise: (0, 110) points down and is 90. The length
    // does not matter, as the short vectors show.
    for (const Row &r : {Row{{110, 0}, 0}, Row{{0, 110}, 90}, Row{{-3, 0}, 180}, Row{{0, -3}, 270}, Row{{1, 1}, 45},
                         Row{{1, -1}, 315}})
        EXPECT_NEAR(vectorToHue(r.vector), r.hue, 1e-9) << r.vector.x() << "," << r.vector.y();
    // The angle is about -5.7e-14 degrees, roughly the gap between neighbouring doubles near 360.
    // Wrapping it must neither leave it negative nor round it up to 360.
    const double justBelow = vectorToHue({1, -1e-15});
    EXPECT_GE(justBelow, 0);
    EXPECT_LT(justBelow, 360);

    // The angle goes in as radians, unlike the degrees vectorToHue returns. A quarter turn at
    // radius 115 lands straight below the centre, at 125 + 115 = 240.
    const QPointF p = hueToVector({125, 125}, std::numbers::pi / 2, 115);
    EXPECT_NEAR(p.x(), 125, 1e-9);
    EXPECT_NEAR(p.y(), 240, 1e-9);
}

TEST(Palette, TapsWriteTheColourWithItsAlpha)
{
    struct Row {
        const char *name;
        QPointF at;
        double hue;
        double saturation;
        double value;
    };
    // Ring taps sit 110 or about 113 from the centre, between the radii 105 and 125. In the
    // square, saturation grows to the right and value upwards. The corner taps stay half a pixel
    // inside, which shifts the result by 0.5 / 137.2, about 0.004, within the tolerance of 0.01.
    const double s = paletteGeometry({250, 250}).halfSquare;
    // Starting from half-transparent red: hue 0, saturation 1, value 1.
    for (const Row &r : {Row{"ring, right: hue 0", {125 + 110, 125}, 0, 1, 1},
                         Row{"ring, below: hue 90", {125, 125 + 110}, 90, 1, 1},
                         Row{"ring, upper left", {125 - 80, 125 - 80}, 225, 1, 1},
                         Row{"square centre", {125, 125}, 0, 0.5, 0.5},
                         Row{"square, top right", {125 + s - 0.5, 125 - s + 0.5}, 0, 1, 1},
                         Row{"square, bottom left", {125 - s + 0.5, 125 + s - 0.5}, 0, 0, 0}}) {
        SCOPED_TRACE(r.name);
        Wheel wheel(kHalfRed);
        wheel.tap(r.at);
        // The press and the release together change the colour once.
        EXPECT_EQ(wheel.writes, 1);
        EXPECT_NEAR(wheel.palette.state().hue, r.hue, 1e-9);
        EXPECT_NEAR(wheel.palette.state().saturation, r.saturation, 0.01);
        EXPECT_NEAR(wheel.palette.state().value, r.value, 0.01);
        const QColor picked = wheel.picked();
        // QColor's equality also compares the spec, so a colour left in HSV would not equal the
        // same one in RGB.
        EXPECT_EQ(picked.spec(), QColor::Rgb);
        EXPECT_EQ(picked.alpha(), 128);
        // Greys and blacks carry no usable hue, and rounding blurs it in dull colours, so it is
        // read back only from vivid ones.
        if (r.saturation > 0.9 && r.value > 0.9) {
            EXPECT_NEAR(picked.hsvHueF() * 360, r.hue, 0.5);
        }
        EXPECT_NEAR(picked.valueF(), r.value, 0.01);
    }
    Wheel hue90(kHalfRed);
    hue90.tap({125, 235});
    // Hue 90 is halfway from yellow at 60 to green at 120, so red is half of 255, about 127.5.
    EXPECT_NEAR(hue90.picked().red(), 128, 1);
    EXPECT_EQ(hue90.picked().green(), 255);
    EXPECT_EQ(hue90.picked().blue(), 0);
}

TEST(Palette, TapsInTheGapOrOutsideWriteNothing)
{
    const double s = paletteGeometry({250, 250}).halfSquare;
    // The first two points are 100 and 104 from the centre, short of the ring at 105. The third is
    // one pixel past the square's corner, about 98 out, and the last two are in the corners of the
    // box, beyond 125.
    for (const QPointF at : {QPointF(125 + 100, 125), QPointF(125, 125 - 104), QPointF(125 + s + 1, 125 + s + 1),
                             QPointF(2, 2), QPointF(249, 249)}) {
        Wheel wheel(kHalfRed);
        wheel.tap(at);
        EXPECT_EQ(wheel.writes, 0) << at.x() << "," << at.y();
        EXPECT_EQ(wheel.picked(), kUnwritten);
        EXPECT_FALSE(wheel.palette.state().draggingRing || wheel.palette.state().draggingSquare);
        // A drag that started there writes nothing either.
        wheel.drag(at, {{125, 125}, {235, 125}});
        // The path crosses the middle of the square and then the ring, so it is the starting point
        // alone that keeps this drag from writing.
        EXPECT_EQ(wheel.writes, 0);
    }
}

TEST(Palette, DragsKeepToWhatTheyStartedOn)
{
    // From the square out past its corner: saturation and value pinned, hue untouched.
    Wheel square(QColor::fromHsvF(0.5f, 0.5f, 0.5f, 1.0f));
    square.drag({125, 125}, {{300, -40}});
    EXPECT_NEAR(square.palette.state().hue, 180, 0.5);
    // Exact comparison works because a position beyond the square is clamped to its edge, giving
    // precisely 1 here and 0 after the next drag.
    EXPECT_EQ(square.palette.state().saturation, 1);
    EXPECT_EQ(square.palette.state().value, 1);
    square.drag({125, 125}, {{-10, 400}});
    EXPECT_EQ(square.palette.state().saturation, 0);
    EXPECT_EQ(square.palette.state().value, 0);
    EXPECT_NEAR(square.palette.state().hue, 180, 0.5);
    // Each drag writes on the press and again on its one move.
    EXPECT_EQ(square.writes, 4);

    // From the ring into the square: the hue follows, saturation and value stay.
    Wheel ring(QColor::fromHsvF(0.0f, 0.3f, 0.7f, 1.0f));
    ring.drag({235, 125}, {{130, 135}, {125, 140}});
    // The vectors from the centre are (5, 10), hue about 63, and then (0, 15), hue 90. Both ends
    // are well inside the square, where only the angle counts for a drag begun on the ring.
    EXPECT_NEAR(ring.palette.state().hue, 90, 1e-9);
    EXPECT_NEAR(ring.palette.state().saturation, 0.3, 0.01);
    EXPECT_NEAR(ring.palette.state().value, 0.7, 0.01);
    EXPECT_EQ(ring.writes, 3);
    EXPECT_FALSE(ring.palette.state().draggingRing);

    // Moves with no button held are not drags.
    ring.send(QEvent::MouseMove, {15, 125}, Qt::NoButton);
    // The move went to (15, 125), which is on the ring at hue 180, so taking it for a drag would
    // show here.
    EXPECT_NEAR(ring.palette.state().hue, 90, 1e-9);
}

TEST(Palette, StartsFromTheColourAndReadsItOnlyOnce)
{
    const QColor grey = QColor::fromRgb(90, 90, 90, 40);
    const PaletteState fromGrey = PaletteState::fromColor(grey);
    // QColor reports a hue of -1 for greys, which the wheel has to turn into a usable 0.
    EXPECT_EQ(fromGrey.hue, 0);
    EXPECT_EQ(fromGrey.saturation, 0);
    EXPECT_NEAR(fromGrey.value, 90 / 255.0, 1e-4);

    Wheel wheel(grey);
    EXPECT_EQ(wheel.palette.state().hue, 0);
    // Changes made by others do not move the thumbs.
    wheel.color->set(QColor::fromRgb(0, 0, 255));
    EXPECT_EQ(wheel.palette.state().hue, 0);
    // The wheel's own changes keep the alpha the colour has now.
    wheel.color->set(QColor::fromRgb(0, 0, 255, 200));
    wheel.tap({125, 235});
    EXPECT_EQ(wheel.palette.state().hue, 90);
    // With saturation 0 the new hue leaves the grey at 90, 90, 90. The alpha is the 200 set just
    // before, not the 40 the wheel started from.
    EXPECT_EQ(wheel.picked(), QColor::fromRgb(90, 90, 90, 200));

    const QImage shown = wheel.palette.grab().toImage();
    EXPECT_EQ(shown.size(), QSize(250, 250));
    // The ring at hue 0 on the right is red, the square's top left is white.
    const QColor right = shown.pixelColor(125 + 115, 125);
    EXPECT_GT(right.red(), 240);
    EXPECT_LT(right.green(), 20);
    // The square begins at about 56.4, so this pixel is about 0.04 in from both edges: saturation
    // 0.04 and value 0.96, a lightness near 240.
    const QColor topLeft = shown.pixelColor(62, 62);
    EXPECT_GT(topLeft.lightness(), 230);
}
