/*
 * Turns an icon value into line art and paints it into a box of any size. paintIcon maps the
 * 24-unit grid onto the box, chooses a pen or a brush, and draws the path that pathOf builds.
 * pathOf takes its outline from a step table through addSteps, from direct QPainterPath calls, or
 * from both. On this grid y grows downwards, while Qt's arc angles count anticlockwise from three
 * o'clock, so a negative sweep runs clockwise on screen. No path is cached, so each paint builds
 * its outline again.
 */
#include "widgets/paint/icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <span>

namespace marigold {

namespace {

// A step of an icon's outline on its 24 x 24 grid, as in SVG path data: 'M'
// moves to the point, 'L' draws a line to it, 'Z' closes the shape.
struct IconStep {
    char command;
    // The coordinates default to 0 so that a 'Z' step can be written without a point; addSteps
    // does not read them for it.
    double x = 0;
    double y = 0;
};

// The head is a separate subpath whose middle point is the shaft's end, (5, 12), so both strokes
// meet exactly at the tip.
constexpr IconStep kBackSteps[] = {{'M', 19.5, 12}, {'L', 5, 12}, {'M', 11.5, 5.5}, {'L', 5, 12}, {'L', 11.5, 18.5}};
constexpr IconStep kCloseSteps[] = {{'M', 6.5, 6.5}, {'L', 17.5, 17.5}, {'M', 17.5, 6.5}, {'L', 6.5, 17.5}};
constexpr IconStep kAddSteps[] = {{'M', 12, 5}, {'L', 12, 19}, {'M', 5, 12}, {'L', 19, 12}};
constexpr IconStep kCheckSteps[] = {{'M', 5, 12.5}, {'L', 9.5, 17}, {'L', 19, 7.5}};
constexpr IconStep kEditSteps[] = {{'M', 4.5, 19.5}, {'L', 4.5, 16}, {'L', 15.5, 5}, {'L', 19, 8.5},
                                   {'L', 8, 19.5},   {'Z'},          {'M', 13, 7.5},  {'L', 16.5, 11}};
// The arrow head at the ring's end.
constexpr IconStep kRefreshSteps[] = {{'M', 19, 4.5}, {'L', 19, 9.5}, {'L', 14, 9.5}};
constexpr IconStep kExpandMoreSteps[] = {{'M', 6.5, 9.5}, {'L', 12, 15}, {'L', 17.5, 9.5}};
// A bin: lid, handle and body with two slats.
constexpr IconStep kRemoveSteps[] = {
    {'M', 4.5, 6.5},  {'L', 19.5, 6.5},                                        // lid
    {'M', 9.5, 6.5},  {'L', 9.5, 4.5},  {'L', 14.5, 4.5},  {'L', 14.5, 6.5},   // handle
    {'M', 6.5, 6.5},  {'L', 7.5, 19.5}, {'L', 16.5, 19.5}, {'L', 17.5, 6.5},   // body
    {'M', 10.5, 10},  {'L', 10.5, 16},  {'M', 13.5, 10},   {'L', 13.5, 16}};   // slats
// The arrow head at the ring's start, pointing back.
constexpr IconStep kReplaySteps[] = {{'M', 12.5, 2.5}, {'L', 9, 6}, {'L', 12.5, 9.5}};
// The arrow heads at the two half rings' ends.
constexpr IconStep kSyncSteps[] = {{'M', 5.2, 7},   {'L', 5.3, 11.2},  {'L', 9.3, 10},
                                   {'M', 18.8, 17}, {'L', 18.7, 12.8}, {'L', 14.7, 14}};
// An arrow out of a door.
constexpr IconStep kLogoutSteps[] = {{'M', 11, 4.5}, {'L', 5.5, 4.5},  {'L', 5.5, 19.5}, {'L', 11, 19.5},
                                     {'M', 10, 12},  {'L', 20, 12},    {'M', 16.5, 8.5}, {'L', 20, 12},
                                     {'L', 16.5, 15.5}};
// The stroke, and a short stroke with round caps as the dot.
constexpr IconStep kErrorSteps[] = {{'M', 12, 7.5}, {'L', 12, 12.5}, {'M', 12, 16.2}, {'L', 12, 16.4}};

// Appends to whatever the path already holds, which lets an icon add an arrow head after its ring.
// A table has to start with 'M', because a leading 'L' would draw a line from the path's current
// point. A letter other than the three handled here adds nothing.
void addSteps(QPainterPath &path, std::span<const IconStep> steps)
{
    for (const IconStep &step : steps) {
        switch (step.command) {
        case 'M':
            path.moveTo(step.x, step.y);
            break;
        case 'L':
            path.lineTo(step.x, step.y);
            break;
        case 'Z':
            path.closeSubpath();
            break;
        }
    }
}

// The switch has no default, so a value without a case returns an empty path and paints nothing.
// Each separate stroke needs its own moveTo; without it, lineTo and arcTo would connect it to the
// stroke before.
QPainterPath pathOf(CommonIcon icon)
{
    QPainterPath p;
    switch (icon) {
    case CommonIcon::back:
        addSteps(p, kBackSteps);
        break;
    case CommonIcon::close:
        addSteps(p, kCloseSteps);
        break;
    case CommonIcon::add:
        addSteps(p, kAddSteps);
        break;
    case CommonIcon::check:
        addSteps(p, kCheckSteps);
        break;
    case CommonIcon::edit:
        addSteps(p, kEditSteps);
        break;
    case CommonIcon::more:
        // Three circles of radius 2, with centres 6.5 units apart and the middle one at the grid's
        // centre. They are meant for the brush, not the pen.
        for (double y : {5.5, 12.0, 18.5})
            p.addEllipse(QPointF(12, y), 2, 2);
        break;
    case CommonIcon::refresh: {
        const QRectF ring(5, 5, 14, 14);
        // arcMoveTo places the pen on the ring at 60 degrees, since arcTo would otherwise draw a
        // line there from the path's origin. The sweep of 300 ends at 360 degrees, the point (19,
        // 12), which leaves the upper right open for the arrow head.
        p.arcMoveTo(ring, 60);
        p.arcTo(ring, 60, 300);
        addSteps(p, kRefreshSteps);
        break;
    }
    case CommonIcon::settings: {
        const QRectF hub(9, 9, 6, 6);
        p.addEllipse(hub);
        for (int i = 0; i < 8; ++i) {
            // Eight teeth, 45 degrees apart, run from radius 6 to radius 8.5. They start exactly
            // on the circle of radius 6 added below. For i = 1 the tooth goes from about (16.2,
            // 16.2) to (18.0, 18.0).
            const double a = i * std::numbers::pi / 4;
            p.moveTo(12 + 6 * std::cos(a), 12 + 6 * std::sin(a));
            p.lineTo(12 + 8.5 * std::cos(a), 12 + 8.5 * std::sin(a));
        }
        p.addEllipse(QRectF(6, 6, 12, 12));
        break;
    }
    case CommonIcon::expandMore:
        addSteps(p, kExpandMoreSteps);
        break;
    case CommonIcon::remove:
        addSteps(p, kRemoveSteps);
        break;
    case CommonIcon::replay: {
        // Three quarters of a ring from the top round to the left.
        const QRectF ring(5, 6, 14, 14);
        // The negative sweep runs clockwise from the top point (12, 6) through the right and the
        // bottom to the left point (5, 13). The arrow head's tip at (9, 6) lies level with the
        // start.
        p.arcMoveTo(ring, 90);
        p.arcTo(ring, 90, -270);
        addSteps(p, kReplaySteps);
        break;
    }
    case CommonIcon::dashboard:
        // Four panes, the left tall, the right short over a tall one.
        p.addRoundedRect(QRectF(4, 4, 7, 9), 1.5, 1.5);
        // Both columns span 4 to 20 with a gap of 2.5 between their panes: the left one breaks
        // from 13 to 15.5, the right one from 8.5 to 11. Changing one pane's height means moving
        // its neighbour too.
        p.addRoundedRect(QRectF(4, 15.5, 7, 4.5), 1.5, 1.5);
        p.addRoundedRect(QRectF(13, 4, 7, 4.5), 1.5, 1.5);
        p.addRoundedRect(QRectF(13, 11, 7, 9), 1.5, 1.5);
        break;
    case CommonIcon::account: {
        // A head and shoulders inside a ring.
        p.addEllipse(QRectF(3, 3, 18, 18));
        p.addEllipse(QRectF(9, 6.5, 6, 6));
        const QRectF shoulders(6.5, 14.5, 11, 9);
        // Only the top of the ellipse is drawn, clockwise from 150 to 30 degrees. Both ends sit at
        // y = 16.75, inside the outer ring, so the shoulders do not cross it.
        p.arcMoveTo(shoulders, 150);
        p.arcTo(shoulders, 150, -120);
        break;
    }
    case CommonIcon::menu:
        for (double y : {6.5, 12.0, 17.5}) {
            p.moveTo(4, y);
            p.lineTo(20, y);
        }
        break;
    case CommonIcon::login:
        // An arrow into a door.
        p.moveTo(13, 4.5);
        p.lineTo(18.5, 4.5);
        p.lineTo(18.5, 19.5);
        p.lineTo(13, 19.5);
        p.moveTo(4, 12);
        p.lineTo(14, 12);
        p.moveTo(10.5, 8.5);
        p.lineTo(14, 12);
        p.lineTo(10.5, 15.5);
        break;
    case CommonIcon::power: {
        const QRectF ring(5, 5.5, 14, 14);
        // The arc ends at 115 + 310 = 425 degrees, which is 65. That leaves a gap of 50 degrees
        // centred on the top, where the upright line passes through.
        p.arcMoveTo(ring, 115);
        p.arcTo(ring, 115, 310);
        p.moveTo(12, 3.5);
        p.lineTo(12, 11.5);
        break;
    }
    case CommonIcon::bolt:
        p.moveTo(13.5, 3);
        p.lineTo(6, 13.5);
        p.lineTo(11.5, 13.5);
        p.lineTo(10.5, 21);
        p.lineTo(18, 10.5);
        p.lineTo(12.5, 10.5);
        // Closing the subpath gives the last corner a round join; ending with a lineTo to the
        // start would leave two caps there instead.
        p.closeSubpath();
        break;
    case CommonIcon::save:
        // A floppy disk: body with a cut corner, label slot and shutter.
        p.moveTo(4.5, 4.5);
        p.lineTo(16, 4.5);
        p.lineTo(19.5, 8);
        p.lineTo(19.5, 19.5);
        p.lineTo(4.5, 19.5);
        p.closeSubpath();
        // The slot is left open at the top because the body's upper edge at y = 4.5 already closes
        // it.
        p.moveTo(8, 4.5);
        p.lineTo(8, 9);
        p.lineTo(15, 9);
        p.lineTo(15, 4.5);
        p.addEllipse(QRectF(10, 12.5, 4, 4));
        break;
    case CommonIcon::addCircle:
        p.addEllipse(QRectF(3, 3, 18, 18));
        p.moveTo(12, 8);
        p.lineTo(12, 16);
        p.moveTo(8, 12);
        p.lineTo(16, 12);
        break;
    case CommonIcon::playCircle:
        p.addEllipse(QRectF(3, 3, 18, 18));
        p.moveTo(10, 8.5);
        p.lineTo(15.5, 12);
        p.lineTo(10, 15.5);
        p.closeSubpath();
        break;
    case CommonIcon::language: {
        // A globe: the rim, the equator and two meridians.
        p.addEllipse(QRectF(3, 3, 18, 18));
        // One ellipse serves as both meridians: its left and right halves bulge to x = 8 and x =
        // 16 and meet at the poles on the rim.
        p.addEllipse(QRectF(8, 3, 8, 18));
        p.moveTo(3, 12);
        p.lineTo(21, 12);
        break;
    }
    case CommonIcon::style:
        // Two cards fanned out behind a third.
        p.addRoundedRect(QRectF(9, 4, 10, 16), 2, 2);
        // The card behind is an open line from (9, 6.5) to (9, 17). Both ends touch the front
        // card's left edge, so no stroke of it shows through the unfilled front card.
        p.moveTo(9, 6.5);
        p.lineTo(5, 8);
        p.lineTo(7.5, 17.5);
        p.lineTo(9, 17);
        p.addEllipse(QRectF(12.5, 8, 3, 3));
        break;
    case CommonIcon::download:
        p.moveTo(12, 4);
        p.lineTo(12, 15);
        p.moveTo(7.5, 10.5);
        p.lineTo(12, 15);
        p.lineTo(16.5, 10.5);
        p.moveTo(5, 19.5);
        p.lineTo(19, 19.5);
        break;
    case CommonIcon::document:
        p.moveTo(6, 3.5);
        p.lineTo(14, 3.5);
        p.lineTo(18.5, 8);
        p.lineTo(18.5, 20.5);
        p.lineTo(6, 20.5);
        p.closeSubpath();
        p.moveTo(14, 3.5);
        p.lineTo(14, 8);
        p.lineTo(18.5, 8);
        p.moveTo(9, 12.5);
        p.lineTo(15.5, 12.5);
        p.moveTo(9, 16);
        p.lineTo(15.5, 16);
        break;
    case CommonIcon::info:
        p.addEllipse(QRectF(3.5, 3.5, 17, 17));
        p.moveTo(12, 11);
        p.lineTo(12, 16.5);
        // A line just 0.2 long becomes a dot through the pen's round caps, so the icon needs no
        // filled part.
        p.moveTo(12, 7.7);
        p.lineTo(12, 7.9);
        break;
    case CommonIcon::gavel:
        // A hammer head at a slant over a handle, and the block below.
        p.moveTo(6.5, 8.5);
        p.lineTo(11.5, 3.5);
        p.moveTo(11.5, 13.5);
        p.lineTo(16.5, 8.5);
        p.moveTo(9, 6);
        p.lineTo(14, 11);
        p.moveTo(12.5, 9.5);
        p.lineTo(20, 17);
        p.moveTo(4, 20.5);
        p.lineTo(12, 20.5);
        break;
    case CommonIcon::wrench:
        p.moveTo(14.5, 9.5);
        p.lineTo(5, 19);
        {
            const QRectF head(12, 3, 9, 9);
            p.arcMoveTo(head, 200);
            p.arcTo(head, 200, 250);
        }
        break;
    case CommonIcon::cloudSync: {
        // A cloud with a round trip of arrows inside.
        p.moveTo(7, 18.5);
        // The path already stands at (7, 18.5), the bottom of this ellipse, so the arc begins
        // without a connecting line. The three arcs run clockwise over the left, top and right
        // lobes; arcTo bridges the small gaps between them, and closing the subpath draws the flat
        // base back from (18, 18.5).
        p.arcTo(QRectF(2.5, 10, 9, 8.5), 270, -180);
        p.arcTo(QRectF(6, 4.5, 12, 11), 160, -150);
        p.arcTo(QRectF(14, 10, 8, 8.5), 90, -180);
        p.closeSubpath();
        p.moveTo(9.5, 14);
        p.lineTo(14.5, 14);
        p.lineTo(13, 12.5);
        break;
    }
    case CommonIcon::keyboard:
        p.addRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        // The keys are dots made by the round caps, as in the info icon, and the longer line below
        // is the space bar.
        for (double x : {6.5, 10.0, 13.5, 17.0}) {
            p.moveTo(x, 9.8);
            p.lineTo(x + 0.2, 9.8);
        }
        p.moveTo(8, 14.5);
        p.lineTo(16, 14.5);
        break;
    case CommonIcon::developerBoard:
        // A chip with pins on two sides.
        p.addRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
        p.addRect(QRectF(9.5, 9.5, 5, 5));
        // The same value is used as y for the left and right pins and as x for the top and bottom
        // ones. Each pass thus adds one pin per side, twelve in all, ending on the chip's edges at
        // 6 and 18.
        for (double v : {9.0, 12.0, 15.0}) {
            p.moveTo(3, v);
            p.lineTo(6, v);
            p.moveTo(18, v);
            p.lineTo(21, v);
            p.moveTo(v, 3);
            p.lineTo(v, 6);
            p.moveTo(v, 18);
            p.lineTo(v, 21);
        }
        break;
    case CommonIcon::openInNew:
        p.moveTo(11, 5);
        p.lineTo(5, 5);
        p.lineTo(5, 19);
        p.lineTo(19, 19);
        p.lineTo(19, 13);
        p.moveTo(13.5, 4.5);
        p.lineTo(19.5, 4.5);
        p.lineTo(19.5, 10.5);
        p.moveTo(19.5, 4.5);
        p.lineTo(11, 13);
        break;
    case CommonIcon::chevronRight:
        p.moveTo(9.5, 6.5);
        p.lineTo(15, 12);
        p.lineTo(9.5, 17.5);
        break;
    case CommonIcon::visibility:
    case CommonIcon::visibilityOff:
        // An eye: two lids meeting at the corners round a pupil; crossed out
        // when the thing it stands for is hidden.
        p.moveTo(2.5, 12);
        // A quadratic curve passes midway between its chord and its control point. With the
        // control at y = 1.5 the upper lid peaks at 6.75, and the lower lid mirrors it at 17.25,
        // which leaves room for the pupil from 9 to 15.
        p.quadTo(12, 1.5, 21.5, 12);
        p.quadTo(12, 22.5, 2.5, 12);
        p.closeSubpath();
        p.addEllipse(QRectF(9, 9, 6, 6));
        if (icon == CommonIcon::visibilityOff) {
            p.moveTo(4, 4);
            p.lineTo(20, 20);
        }
        break;
    case CommonIcon::sync: {
        // Two half rings chasing each other.
        const QRectF ring(5, 5, 14, 14);
        p.arcMoveTo(ring, 20);
        // The halves cover 20 to 170 and 200 to 350 degrees, leaving a gap of 30 degrees on each
        // side for the arrow heads.
        p.arcTo(ring, 20, 150);
        p.arcMoveTo(ring, 200);
        p.arcTo(ring, 200, 150);
        addSteps(p, kSyncSteps);
        break;
    }
    case CommonIcon::lock:
        p.addRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        p.moveTo(8, 10.5);
        p.lineTo(8, 7.5);
        // The shackle's arc starts at (8, 7.5), where the line before it ended, and passes
        // clockwise over the top to (16, 7.5). A positive sweep would go through the bottom
        // instead.
        p.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        p.lineTo(16, 10.5);
        p.moveTo(12, 14.5);
        p.lineTo(12, 16.5);
        break;
    case CommonIcon::logout:
        addSteps(p, kLogoutSteps);
        break;
    case CommonIcon::error:
        p.addEllipse(QRectF(3.5, 3.5, 17, 17));
        addSteps(p, kErrorSteps);
        break;
    case CommonIcon::tunnel:
        // An arched portal over the road, and the road's line.
        p.moveTo(4.5, 19.5);
        p.lineTo(4.5, 12);
        // Each arch is an upright, a half circle over the top and a second upright. The half
        // circle begins at the upright's end: y = 12 for the outer arch and y = 14 for the inner
        // one.
        p.arcTo(QRectF(4.5, 4.5, 15, 15), 180, -180);
        p.lineTo(19.5, 19.5);
        p.moveTo(9.5, 19.5);
        p.lineTo(9.5, 14);
        p.arcTo(QRectF(9.5, 11.5, 5, 5), 180, -180);
        p.lineTo(14.5, 19.5);
        p.moveTo(2.5, 19.5);
        p.lineTo(21.5, 19.5);
        break;
    case CommonIcon::swapHoriz:
        // Two arrows, one each way.
        p.moveTo(4, 8.5);
        p.lineTo(19, 8.5);
        p.moveTo(15.5, 5);
        p.lineTo(19, 8.5);
        p.lineTo(15.5, 12);
        p.moveTo(20, 15.5);
        p.lineTo(5, 15.5);
        p.moveTo(8.5, 12);
        p.lineTo(5, 15.5);
        p.lineTo(8.5, 19);
        break;
    }
    return p;
}

// Dots are filled; every other icon is a stroke.
bool filled(CommonIcon icon)
{
    // An icon built from solid shapes has to be named here, or paintIcon draws just its contours.
    return icon == CommonIcon::more;
}

} // namespace

void paintIcon(QPainter &painter, const QRectF &box, CommonIcon icon, const QColor &color)
{
    // Saving and restoring keeps the changed transform, pen, brush and render hint from reaching
    // the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so an icon keeps its proportions in an oblong box. A 48 by
    // 24 box at the origin gives scale 1 and a shift of (12, 0), which centres the grid.
    const double scale = std::min(box.width(), box.height()) / 24.0;
    painter.translate(box.center().x() - 12 * scale, box.center().y() - 12 * scale);
    painter.scale(scale, scale);
    if (filled(icon)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    } else {
        // The width is in grid units and grows with the icon: 2 pixels in a box of 24, 4 pixels in
        // a box of 48.
        painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(pathOf(icon));
    painter.restore();
}

} // namespace marigold
