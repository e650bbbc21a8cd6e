#include "widgets/controls/common_check_box.h"

#include "common/extensions.h"
#include "widgets/controls/state_layer.h"
#include "widgets/paint/icons.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

namespace marigold {

namespace {

constexpr double kCheckBoxTarget = 48;
constexpr double kCheckBoxLayer = 40;
constexpr double kCheckBoxSide = 18;

} // namespace

CommonCheckBox::CommonCheckBox(bool value, QWidget *parent)
    : ValueToggle(value, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CommonCheckBox::sizeHint() const
{
    return {int(kCheckBoxTarget), int(kCheckBoxTarget)};
}

void CommonCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SchemeColors &c = tokens().colors;
    const QPointF centre = QRectF(rect()).center();
    QPainterPath layer;
    layer.addEllipse(centre, kCheckBoxLayer / 2, kCheckBoxLayer / 2);
    _stateLayer()->paint(painter, layer, value() ? c.primary : c.onSurface);
    const QRectF circle(centre.x() - kCheckBoxSide / 2, centre.y() - kCheckBoxSide / 2, kCheckBoxSide, kCheckBoxSide);
    const bool enabled = isEnabled();
    if (value()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? c.primary : withAlpha(c.onSurface, 97));
        painter.drawEllipse(circle);
        paintIcon(painter, circle.adjusted(2, 2, -2, -2), CommonIcon::check, enabled ? c.onPrimary : c.surface);
        return;
    }
    painter.setPen(QPen(enabled ? c.onSurfaceVariant : withAlpha(c.onSurface, 97), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
}

} // namespace marigold
