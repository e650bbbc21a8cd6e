/*
 * Hangs small marker objects on the root widget of a subtree so that widgets further down can find
 * them. A root carries at most one mark of each kind through provide(), which reuses the one
 * already there, and of() leaves the search to nearestMark(). The proxy decorator marks the
 * dragged copy and ties its scale to the lift animation.
 */
#include "widgets/lists/drag_markers.h"

#include "widgets/effects/animation_controller.h"
#include "widgets/effects/motion.h"
#include "widgets/effects/paint_transform.h"
#include "widgets/layout/subtree_mark.h"

#include <QWidget>

namespace marigold {


ItemPositionProvider::ItemPositionProvider(QWidget *root, ItemPosition position)
    : QObject(root)
    , _position(position)
{}

ItemPositionProvider *ItemPositionProvider::provide(QWidget *root, ItemPosition position)
{
    // Only direct children of the root are searched, because a mark deeper down belongs to a
    // smaller subtree. Keeping the same object keeps the connections to its positionChanged
    // signal.
    if (auto *mark = root->findChild<ItemPositionProvider *>(QString(), Qt::FindDirectChildrenOnly)) {
        mark->setPosition(position);
        return mark;
    }
    return new ItemPositionProvider(root, position);
}

ItemPositionProvider *ItemPositionProvider::of(const QWidget *widget)
{
    return nearestMark<ItemPositionProvider>(widget);
}

void ItemPositionProvider::setPosition(ItemPosition position)
{
    if (position == _position)
        return;
    _position = position;
    Q_EMIT positionChanged(position);
}

ProxyDecoratorProvider::ProxyDecoratorProvider(QWidget *root) : QObject(root) {}

ProxyDecoratorProvider *ProxyDecoratorProvider::provide(QWidget *root)
{
    if (auto *mark = root->findChild<ProxyDecoratorProvider *>(QString(), Qt::FindDirectChildrenOnly))
        return mark;
    return new ProxyDecoratorProvider(root);
}

ProxyDecoratorProvider *ProxyDecoratorProvider::of(const QWidget *widget)
{
    return nearestMark<ProxyDecoratorProvider>(widget);
}

double proxyDecoratorScale(double lift)
{
    return lerp(1.0, 1.02, curveAt(curves::easeInOut(), lift));
}

QWidget *commonProxyDecorator(QWidget *row, int, AnimationController *lift)
{
    ProxyDecoratorProvider::provide(row);
    auto apply = [row](double value) { paintTransformOf(row)->setFrame({.scale = proxyDecoratorScale(value)}); };
    // The signal covers later changes; the value the lift has now needs this first call.
    apply(lift->value());
    // With the row as context object the connection ends when the row is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(lift, &AnimationController::valueChanged, row, apply);
    return row;
}

} // namespace marigold
