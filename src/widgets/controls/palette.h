#pragma once

// The colour wheel: a hue ring around a saturation and value square, bound
// to an observable colour. Every change the user makes writes the colour,
// with the alpha it had. Geometry and gestures are free functions and a
// plain state the tests drive; the widget only paints and forwards events.

#include "state/cell.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <memory>

namespace marigold {

struct PaletteGeometry {
    static constexpr double kRingWidth = 20;
    static constexpr double kGap = 8; // between the ring and the square

    QPointF centre;
    double innerRadius = 0;      // the ring's inner edge
    double ringCentreRadius = 0; // the ring's centre line
    double outerRadius = 0;      // the ring's outer edge
    double halfSquare = 0;       // half the side of the square
};

[[nodiscard]] PaletteGeometry paletteGeometry(QSizeF box);

// Degrees in [0, 360), from the positive x axis and clockwise on screen.
[[nodiscard]] double vectorToHue(QPointF vector);
// The point at `angle` (radians, clockwise on screen) and `radius` from `centre`.
[[nodiscard]] QPointF hueToVector(QPointF centre, double angle, double radius);

// What the wheel holds between events. Points are in the wheel's box.
struct PaletteState {
    double hue = 0; // degrees
    double saturation = 0;
    double value = 0;
    bool draggingSquare = false;
    bool draggingRing = false;

    // A colour without a hue (a grey) starts at hue 0.
    [[nodiscard]] static PaletteState fromColor(const QColor &color);

    // Each returns whether the colour is to be written. A press in the square
    // sets saturation and value, on the ring the hue; elsewhere it does nothing.
    bool press(QPointF point, QSizeF box);
    // Continues what the press started: the square pinned at its edges, the
    // hue at any distance from the centre.
    bool drag(QPointF point, QSizeF box);
    void release();

    // The state's colour with the given alpha (0..1).
    [[nodiscard]] QColor color(double alpha) const;

private:
    void _setSquare(QPointF d, const PaletteGeometry &g);
};

class Palette : public QWidget {
    Q_OBJECT
public:
    // Reads the colour once, now; writes it on every change the user makes.
    explicit Palette(std::shared_ptr<Cell<QColor>> color, QWidget *parent = nullptr);
    ~Palette() override;

    [[nodiscard]] const PaletteState &state() const { return _state; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _write();
    [[nodiscard]] const QPixmap &_ring();

    std::shared_ptr<Cell<QColor>> _color;
    PaletteState _state;
    Subscription _watch;
    QPixmap _ringCache;
};

} // namespace marigold
