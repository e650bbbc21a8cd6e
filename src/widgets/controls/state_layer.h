#pragma once

#include <QObject>

class QColor;
class QPainter;
class QPainterPath;
class QVariantAnimation;
class QWidget;

namespace marigold {

// The tint a control shows while hovered, pressed or focused from the
// keyboard, faded in and out. Its owner paints it over its container.
class StateLayer : public QObject {
    Q_OBJECT
public:
    explicit StateLayer(QWidget *owner);

    [[nodiscard]] double opacity() const;
    void paint(QPainter &painter, const QPainterPath &shape, const QColor &color) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _retarget();

    QWidget *_owner;
    QVariantAnimation *_animation;
    bool _hovered = false;
    bool _pressed = false;
    bool _focused = false;
};

// Sets a control up the way every pressable control of the kit is: hover
// events, the pointing hand, focus by Tab, and a repaint on theme changes.
void setUpPressable(QWidget *control);

} // namespace marigold
