#pragma once

// Marks that tell a list row how to draw itself: where it stands in a
// visually grouped list, and whether it is the floating copy being dragged.
// A mark sits on the root of a subtree; rows find the nearest one above them.

#include "models/enums.h"

#include <QObject>

class QWidget;

namespace marigold {

class AnimationController;

class ItemPositionProvider : public QObject {
    Q_OBJECT
public:
    // Marks the subtree under `root` (replacing a mark already there).
    static ItemPositionProvider *provide(QWidget *root, ItemPosition position);
    // The nearest mark above `widget` (itself included), or none.
    [[nodiscard]] static ItemPositionProvider *of(const QWidget *widget);

    [[nodiscard]] ItemPosition position() const { return _position; }
    // Rows are told only when the position really changes.
    void setPosition(ItemPosition position);

Q_SIGNALS:
    void positionChanged(ItemPosition position);

private:
    ItemPositionProvider(QWidget *root, ItemPosition position);

    ItemPosition _position;
};

// Marks the copy of a row that follows the pointer while a list is reordered.
class ProxyDecoratorProvider : public QObject {
    Q_OBJECT
public:
    static ProxyDecoratorProvider *provide(QWidget *root);
    [[nodiscard]] static ProxyDecoratorProvider *of(const QWidget *widget);

private:
    explicit ProxyDecoratorProvider(QWidget *root);
};

// The lifted copy's scale at a value of the lift: 1.0 to 1.02, ease-in-out.
[[nodiscard]] double proxyDecoratorScale(double lift);

// What every reorderable list does to the copy of the dragged row: marks it
// and grows it slightly with the lift. The index is not used. Returns the row.
QWidget *commonProxyDecorator(QWidget *row, int index, AnimationController *lift);

} // namespace marigold
