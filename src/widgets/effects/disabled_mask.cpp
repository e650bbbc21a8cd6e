/*
 * Paints a child in lightened grey through a graphics effect that is switched on and off. The
 * effect sits on a layer between the mask and the child, takes the layer's rendered pixels and
 * passes each through disabledMaskPixel.
 */
#include "widgets/effects/disabled_mask.h"

#include "widgets/layout/host_child.h"

#include <QGraphicsEffect>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marigold {

namespace {

class GreyMaskEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        // Without premultiplied alpha the luminance comes from the real colours, and adding 30
        // cannot push a channel above its alpha.
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = disabledMaskPixel(line[x]);
        }
        const QTransform world = painter->worldTransform();
        // The pixmap and its offset are already in device coordinates, so the painter's transform
        // would be applied twice.
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, image);
        painter->setWorldTransform(world);
    }
};

} // namespace

QRgb disabledMaskPixel(QRgb pixel)
{
    // Pure red gives 54.2 + 30, rounded to 84; black gives 30, and white gives 285, which is
    // clamped to 255.
    const double luminance = 0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel) + 30;
    const int grey = std::clamp(int(std::lround(luminance)), 0, 255);
    return qRgba(grey, grey, grey, qAlpha(pixel));
}

DisabledMask::DisabledMask(QWidget *child, bool disabled, QWidget *parent) : QWidget(parent), _child(child)
{
    // The effect goes on a layer of its own: wrappers above may put theirs
    // on this widget.
    auto *layer = new QWidget;
    hostChild(layer, child);
    hostChild(this, layer);
    layer->setGraphicsEffect(new GreyMaskEffect(layer));
    layer->graphicsEffect()->setEnabled(false);
    setMasked(disabled);
}

void DisabledMask::setMasked(bool disabled)
{
    _disabled = disabled;
    // Finds the layer as the child's parent, so the child must not be moved elsewhere.
    _child->parentWidget()->graphicsEffect()->setEnabled(disabled);
}

} // namespace marigold
