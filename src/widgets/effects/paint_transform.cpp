/*
 * Draws a widget through a faded, scaled, turned and moved picture of itself. setFrame() stores
 * the frame, switches the effect on or off and asks for a repaint; draw() then applies the matrix
 * from transformFor(). The bounds use that same matrix, so what is drawn and what is repainted
 * agree.
 */
#include "widgets/effects/paint_transform.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace marigold {

QTransform PaintFrame::transformFor(const QRectF &rect) const
{
    const QPointF pivot(rect.left() + origin.x() * rect.width(), rect.top() + origin.y() * rect.height());
    QTransform t;
    // The call made last acts on a point first: pivot to the origin, scale, turn, pivot back, then
    // move. For a 100 by 100 rectangle at (0, 0), scale 0.5 about the centre takes the corner (0,
    // 0) to (-50, -50), (-25, -25) and finally (25, 25).
    t.translate(translation.x(), translation.y());
    t.translate(pivot.x(), pivot.y());
    t.rotate(rotation);
    t.scale(scale, scale);
    t.translate(-pivot.x(), -pivot.y());
    return t;
}

PaintTransformEffect::PaintTransformEffect(QObject *parent) : QGraphicsEffect(parent)
{
    setEnabled(false);
}

void PaintTransformEffect::setFrame(const PaintFrame &frame)
{
    if (frame == _frame)
        return;
    _frame = frame;
    setEnabled(!_frame.isIdentity());
    // Qt caches the effect's bounds, so they must be refreshed whenever the frame changes them.
    updateBoundingRect();
    update();
}

QRectF PaintTransformEffect::boundingRectFor(const QRectF &rect) const
{
    return rect.united(_frame.transformFor(rect).mapRect(rect));
}

void PaintTransformEffect::draw(QPainter *painter)
{
    const double opacity = std::clamp(_frame.opacity, 0.0, 1.0);
    if (opacity <= 0 || _frame.scale == 0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplied into the painter's own opacity, so fades set further out still count.
    painter->setOpacity(painter->opacity() * opacity);
    painter->setTransform(_frame.transformFor(source), true);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

PaintTransformEffect *paintTransformOf(QWidget *widget)
{
    if (auto *effect = qobject_cast<PaintTransformEffect *>(widget->graphicsEffect()))
        return effect;
    auto *effect = new PaintTransformEffect;
    // The widget takes ownership of the effect and deletes a previous one of another type.
    widget->setGraphicsEffect(effect);
    return effect;
}

} // namespace marigold
