/*
 * Lets the user pick a colour by dragging on a hue ring or in a square of saturation and value. A
 * mouse press decides which of the two is held, moves keep changing that one wherever the pointer
 * goes, and the release lets go. The widget passes the pointer to a PaletteState, which turns it
 * into hue, saturation and value, and then writes the result to the shared colour cell. Painting
 * uses the same geometry as the hit tests, so the thumbs sit where the pointer picks.
 */
#include "widgets/controls/palette.h"

#include "widgets/theme/theme_scope.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace marigold {

namespace {

// The colour model's own ends: saturation runs from white, value down to
// black. They belong to what is picked, not to the theme.
const QColor kModelWhite = QColor::fromRgbF(1, 1, 1);
const QColor kModelBlack = QColor::fromRgbF(0, 0, 0);

constexpr double kSquareThumbRadius = 12;
constexpr double kRingThumbRadius = 14;
constexpr double kThumbOuterWidth = 5;
constexpr double kThumbInnerWidth = 3;
constexpr int kDefaultSide = 250;

QColor pureHue(double hue)
{
    return QColor::fromHsvF(float(hue / 360), 1, 1).toRgb();
}

// A thumb that shows on any colour: a dark ring with a light one inside it.
void paintThumb(QPainter &painter, QPointF centre, double radius)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kModelBlack, kThumbOuterWidth));
    // Both circles share one radius, so the narrower light pen leaves (5 - 3) / 2 = 1 pixel of
    // black on each side of it.
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(kModelWhite, kThumbInnerWidth));
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

// Everything hangs on the shorter side of the box. A side of 250 gives an outer radius of 125, an
// inner one of 105 and a ring centre line at 115.
PaletteGeometry paletteGeometry(QSizeF box)
{
    const double m = std::min(box.width(), box.height());
    PaletteGeometry g;
    g.centre = QPointF(box.width() / 2, box.height() / 2);
    g.outerRadius = m / 2;
    g.innerRadius = m / 2 - PaletteGeometry::kRingWidth;
    g.ringCentreRadius = m / 2 - PaletteGeometry::kRingWidth / 2;
    // The square's corners, not its sides, keep the gap to the ring: half the diagonal is
    // innerRadius - kGap, and dividing by the root of two gives half the side. With an inner
    // radius of 105 that is 97 / 1.414, about 68.6.
    g.halfSquare = (g.innerRadius - PaletteGeometry::kGap) / std::numbers::sqrt2;
    return g;
}

double vectorToHue(QPointF vector)
{
    const double degrees = std::atan2(vector.y(), vector.x()) * 180 / std::numbers::pi;
    // atan2 gives -180 to 180 degrees. Adding a turn before the remainder makes the upper half
    // positive: straight up is -90, which becomes 270.
    return std::fmod(degrees + 360, 360);
}

QPointF hueToVector(QPointF centre, double angle, double radius)
{
    return centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
}

PaletteState PaletteState::fromColor(const QColor &color)
{
    const QColor hsv = color.toHsv();
    PaletteState state;
    // Qt reports a hue of -1 for colours without one, which must not reach the ring's angle.
    state.hue = hsv.hsvHueF() < 0 ? 0.0 : double(hsv.hsvHueF()) * 360;
    state.saturation = std::clamp(double(hsv.hsvSaturationF()), 0.0, 1.0);
    state.value = std::clamp(double(hsv.valueF()), 0.0, 1.0);
    return state;
}

// Maps an offset from the centre to the two axes: x from -s to s becomes saturation 0 to 1, and y,
// which grows downwards, becomes value 1 to 0. The centre gives 0.5 for both, and the clamps pin
// points outside the square to its edge.
void PaletteState::_setSquare(QPointF d, const PaletteGeometry &g)
{
    const double s = g.halfSquare;
    saturation = std::clamp(d.x() / (2 * s) + 0.5, 0.0, 1.0);
    value = std::clamp(0.5 - d.y() / (2 * s), 0.0, 1.0);
}

bool PaletteState::press(QPointF point, QSizeF box)
{
    const PaletteGeometry g = paletteGeometry(box);
    const QPointF d = point - g.centre;
    const double distance = std::hypot(d.x(), d.y());
    // The comparison is strict, so a box too small to have a square cannot be hit there. The gap
    // between the square and the ring's inner edge belongs to neither, and a press in it leaves
    // both flags false.
    draggingSquare = std::abs(d.x()) < g.halfSquare && std::abs(d.y()) < g.halfSquare;
    draggingRing = !draggingSquare && distance >= g.innerRadius && distance <= g.outerRadius;
    if (draggingSquare)
        _setSquare(d, g);
    else if (draggingRing)
        hue = vectorToHue(d);
    return draggingSquare || draggingRing;
}

bool PaletteState::drag(QPointF point, QSizeF box)
{
    const PaletteGeometry g = paletteGeometry(box);
    const QPointF d = point - g.centre;
    // No new hit test here: the flag set by the press decides, so a drag begun in the square does
    // not jump to the ring when it crosses it.
    if (draggingSquare) {
        draggingRing = false;
        _setSquare(d, g);
        return true;
    }
    if (draggingRing) {
        draggingSquare = false;
        // At the very centre there is no direction: keep the hue.
        if (!d.isNull())
            hue = vectorToHue(d);
        return true;
    }
    return false;
}

void PaletteState::release()
{
    draggingSquare = false;
    draggingRing = false;
}

QColor PaletteState::color(double alpha) const
{
    return QColor::fromHsvF(float(hue / 360), float(saturation), float(value), float(alpha)).toRgb();
}

Palette::Palette(std::shared_ptr<Cell<QColor>> color, QWidget *parent)
    : QWidget(parent)
    , _color(std::move(color))
    , _state(PaletteState::fromColor(_color->get()))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    _watch = _color->watch([this](const QColor &, const QColor &) { update(); }, this);
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
}

Palette::~Palette() = default;

QSize Palette::sizeHint() const
{
    return {kDefaultSide, kDefaultSide};
}

void Palette::_write()
{
    // The state has no alpha of its own, so the cell's present one is carried over.
    const double alpha = _color->get().alphaF();
    _color->set(_state.color(alpha));
}

void Palette::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (_state.press(event->position(), QSizeF(size())))
        _write();
    // The thumb moves even when the colour stays the same, as when the hue is turned on a grey, so
    // the repaint does not rely on the cell's watcher.
    update();
}

void Palette::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    if (_state.drag(event->position(), QSizeF(size())))
        _write();
    update();
}

void Palette::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    _state.release();
}

const QPixmap &Palette::_ring()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The ring depends only on size and pixel ratio, so moving a thumb or changing the theme
    // reuses the pixmap. The ratio is compared too, because a window can move to a screen with
    // another one.
    if (_ringCache.size() == pixels && _ringCache.devicePixelRatio() == ratio)
        return _ringCache;
    _ringCache = QPixmap(pixels);
    _ringCache.setDevicePixelRatio(ratio);
    _ringCache.fill(Qt::transparent);
    const PaletteGeometry g = paletteGeometry(QSizeF(size()));
    const double r = g.ringCentreRadius;
    const QRectF circle(g.centre.x() - r, g.centre.y() - r, 2 * r, 2 * r);
    QPainter painter(&_ringCache);
    painter.setRenderHint(QPainter::Antialiasing);
    // One degree at a time, each arc a little longer than a degree so that
    // neighbours overlap and no seam shows. Qt counts angles counter-clockwise
    // in sixteenths of a degree.
    for (int i = 0; i < 360; ++i) {
        // Flat caps keep each arc to its own angle; other caps would reach half the pen's width,
        // 10 pixels, into the neighbouring hues.
        painter.setPen(QPen(pureHue(i), PaletteGeometry::kRingWidth, Qt::SolidLine, Qt::FlatCap));
        // The start is half a degree before i and the span 1.5 degrees, both negated to run
        // clockwise. For i = 90 the start is -179 * 8 = -1432, or -89.5 degrees, and the arc ends
        // at -91.
        painter.drawArc(circle, -(2 * i - 1) * 8, -24);
    }
    return _ringCache;
}

void Palette::paintEvent(QPaintEvent *)
{
    const PaletteGeometry g = paletteGeometry(QSizeF(size()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const double s = g.halfSquare;
    // Half a side is positive only when the shorter side of the widget exceeds 56, twice the
    // ring's width and gap together.
    if (s > 0) {
        const QRectF square(g.centre.x() - s, g.centre.y() - s, 2 * s, 2 * s);
        QPainterPath shape;
        const double radius = tokens().radii.extraSmall;
        shape.addRoundedRect(square, radius, radius);
        QLinearGradient across(square.topLeft(), square.topRight());
        across.setColorAt(0, kModelWhite);
        across.setColorAt(1, pureHue(_state.hue));
        painter.fillPath(shape, across);
        // Black fading in downwards over the white to hue gradient darkens each column in
        // proportion to its value, which gives the colours of the HSV model for the current hue.
        QLinearGradient down(square.topLeft(), square.bottomLeft());
        down.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0));
        down.setColorAt(1, kModelBlack);
        painter.fillPath(shape, down);
        paintThumb(painter,
                   {g.centre.x() + (_state.saturation - 0.5) * 2 * s, g.centre.y() + (0.5 - _state.value) * 2 * s},
                   kSquareThumbRadius);
    }

    painter.drawPixmap(0, 0, _ring());
    // The extra full turn leaves the point unchanged. Hue and angle both run clockwise from the
    // positive x axis, as in the cached ring.
    paintThumb(painter, hueToVector(g.centre, (_state.hue + 360) * std::numbers::pi / 180, g.ringCentreRadius),
               kRingThumbRadius);
}

} // namespace marigold
