/*
 * Paints an icon button as a circle, in layers: the style's fill, then the state layer, then the
 * icon in the content colour. Theme metrics give the button's size and the default icon size,
 * while style and enabled state choose the colours.
 */
#include "widgets/controls/common_icon_button.h"

#include "common/extensions.h"
#include "widgets/controls/state_layer.h"
#include "widgets/theme/button_themes.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace marigold {

CommonIconButton::CommonIconButton(CommonIcon icon, IconButtonStyle style, QWidget *parent)
    : QAbstractButton(parent), _icon(icon), _style(style), _layer(new StateLayer(this))
{
    setUpPressable(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CommonIconButton::setCommonIcon(CommonIcon icon)
{
    if (_icon == icon)
        return;
    _icon = icon;
    update();
}

void CommonIconButton::setIconExtent(double size)
{
    // Changes just the drawn icon; sizeHint goes on using the theme's icon size, so the layout is
    // left alone.
    _iconSize = size;
    update();
}

QSize CommonIconButton::sizeHint() const
{
    const ButtonMetrics metrics = iconButtonMetrics(this);
    // With a minimum of 40 and an icon of 24, padding 8 gives 40 and padding 12 gives 48.
    const int side = int(std::ceil(std::max(metrics.minHeight, metrics.iconSize + 2 * metrics.paddingVertical)));
    return {side, side};
}

void CommonIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SchemeColors &c = tokens().colors;
    const bool tonal = _style == IconButtonStyle::filledTonal;
    const bool filled = _style == IconButtonStyle::filled;
    QColor content = tonal ? c.onSecondaryContainer : filled ? c.onPrimary : c.onSurfaceVariant;
    const double side = std::min(width(), height());
    // The largest circle that fits, centred, so a stretched button does not become an ellipse.
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    QPainterPath shape;
    shape.addEllipse(circle);
    if (!isEnabled()) {
        // Disabled replaces the colours of each style, but a button without a fill still gets
        // none.
        content = opacity38(c.onSurface);
        if (tonal || filled)
            painter.fillPath(shape, opacity12(c.onSurface));
    } else if (tonal) {
        painter.fillPath(shape, c.secondaryContainer);
    } else if (filled) {
        painter.fillPath(shape, c.primary);
    }
    _layer->paint(painter, shape, content);
    const double size = _iconSize.value_or(iconButtonMetrics(this).iconSize);
    paintIcon(painter, QRectF(circle.center().x() - size / 2, circle.center().y() - size / 2, size, size), _icon,
              content);
}

} // namespace marigold
