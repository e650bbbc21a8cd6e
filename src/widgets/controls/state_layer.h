#pragma once

#include <QObject>

class QColor;
class QPainter;
class QPainterPath;
class QVariantAnimation;
class QWidget;

namespace marigold {

class FocusRing;

// The tint a control shows while hovered, pressed or focused from the
// keyboard, faded in and out, and its focus ring. Its owner paints them over
// its container. A button owner also gets pressed by Enter and Return.
class StateLayer : public QObject {
    Q_OBJECT
public:
    explicit StateLayer(QWidget *owner);

    [[nodiscard]] double opacity() const;
    [[nodiscard]] const FocusRing &focusRing() const { return *_ring; }
    // The tint, then the focus ring along the same shape.
    void paint(QPainter &painter, const QPainterPath &shape, const QColor &color) const;
    // The tint alone, for a control whose ring follows another shape.
    void paintTint(QPainter &painter, const QPainterPath &shape, const QColor &color) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _retarget();

    QWidget *_owner;
    QVariantAnimation *_animation;
    FocusRing *_ring;
    bool _hovered = false;
    bool _pressed = false;
};

// Sets a control up the way every pressable control of the kit is: hover
// events, the pointing hand, focus by Tab, and a repaint on theme changes.
void setUpPressable(QWidget *control);

} // namespace marigold
