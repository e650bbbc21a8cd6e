/*
 * Places a popup inside its route and paints its shadow and its transition. layoutContent() sets
 * the popup's geometry from the anchor box, and both painting methods read that geometry back, so
 * it has to run before them. At rest the shadow comes from paintBackdrop(); during a transition
 * paintSnapshot() draws shadow and picture together under one transform.
 */
#include "widgets/menus/popup_route.h"

#include "common/utils.h"
#include "widgets/effects/motion.h"
#include "widgets/frame/navigator.h"
#include "widgets/menus/popup_box.h"
#include "widgets/menus/popup_geometry.h"
#include "widgets/paint/shapes.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>

namespace marigold {

namespace {

constexpr double kMenuElevation = 12;

} // namespace

CommonPopupRoute::CommonPopupRoute(QWidget *popup, CommonPopupBox *box)
    : Route(popup)
    , _box(box)
    , _barrierLabel(utils().id())
{
    // A box that moves while the popup is open takes the popup along. Without a box there is
    // nothing to follow.
    if (box)
        connect(box, &CommonPopupBox::positionChanged, this, [this] { layoutContent(); });
}

std::chrono::milliseconds CommonPopupRoute::transitionDuration() const
{
    return kPopupTransition;
}

void CommonPopupRoute::layoutContent()
{
    QWidget *popup = content();
    // _box is a QPointer and turns null when the box is destroyed; the anchor is then the route's
    // top-right corner.
    const QPointF anchor = _box ? _box->position() : QPointF(width(), 0);
    const QRectF placed = overflowAwarePlacement(size(), popup->sizeHint(), popupTarget(anchor));
    popup->setGeometry(placed.toRect());
    update();
}

void CommonPopupRoute::paintBackdrop(QPainter &painter)
{
    // paintSnapshot() draws its own scaled shadow, so a second one here would show at full size
    // behind it.
    if (showsSnapshot())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    paintSoftShadow(painter, content()->geometry(), kPopupRadius, kMenuElevation, tokens().colors.shadow);
}

void CommonPopupRoute::paintSnapshot(QPainter &painter, const QPixmap &snapshot)
{
    // Ease-out-back overshoots past 1 before it settles.
    const double c = curveAt(curves::easeOutBack(), std::clamp(progress(), 0.0, 1.0));
    const QRectF box = content()->geometry();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Opacity is clamped to 1, but the scale below may pass it, which gives the overshoot. For a
    // 300 px high box the offset runs from -6 px at c = 0 to 0 at c = 1, and is +0.6 px at c =
    // 1.1.
    painter.setOpacity(std::clamp(c, 0.0, 1.0));
    // Grows out of its top-right corner, sliding down from 2 % of its height above.
    painter.translate(0, -0.02 * box.height() * (1 - c));
    // Moving the corner to the origin, scaling and moving back keeps the top-right corner fixed
    // under the scale.
    painter.translate(box.topRight());
    painter.scale(std::max(c, 0.0), std::max(c, 0.0));
    painter.translate(-box.topRight());
    paintSoftShadow(painter, box, kPopupRadius, kMenuElevation, tokens().colors.shadow);
    painter.drawPixmap(box.topLeft(), snapshot);
    painter.restore();
}

} // namespace marigold
