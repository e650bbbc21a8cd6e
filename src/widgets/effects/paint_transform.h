#pragma once

// How an animated wrapper draws its child at one moment: faded, scaled,
// turned and moved about a point of the child. Pure numbers, so the effects'
// geometry can be tested without drawing.

#include <QGraphicsEffect>
#include <QPointF>
#include <QTransform>

namespace marigold {

struct PaintFrame {
    double opacity = 1;
    double scale = 1;
    // Clockwise, in degrees.
    double rotation = 0;
    // In pixels, after scaling and turning.
    QPointF translation{};
    // The fixed point of scale and rotation, as a fraction of the child's size.
    QPointF origin{0.5, 0.5};

    bool operator==(const PaintFrame &) const = default;
    [[nodiscard]] bool isIdentity() const
    {
        return opacity >= 1 && scale == 1 && rotation == 0 && translation.isNull();
    }
    // The transform for a child occupying `rect`.
    [[nodiscard]] QTransform transformFor(const QRectF &rect) const;
};

// Draws the widget it is set on through a PaintFrame. It switches itself off
// while the frame is the identity, so a resting child costs nothing.
class PaintTransformEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit PaintTransformEffect(QObject *parent = nullptr);

    void setFrame(const PaintFrame &frame);
    [[nodiscard]] const PaintFrame &frame() const { return _frame; }

protected:
    [[nodiscard]] QRectF boundingRectFor(const QRectF &rect) const override;
    void draw(QPainter *painter) override;

private:
    PaintFrame _frame;
};

// The effect on `widget`, made on first use.
PaintTransformEffect *paintTransformOf(QWidget *widget);

} // namespace marigold
