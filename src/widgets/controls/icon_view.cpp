/*
 * Paints one icon centred in its widget. The colour is held as a pointer to a member of
 * SchemeColors, not as a value, so a theme change needs only a repaint to pick up the new scheme.
 */
#include "widgets/controls/icon_view.h"

#include "widgets/theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace marigold {

CommonIconView::CommonIconView(CommonIcon icon, double extent, QColor SchemeColors::*color, QWidget *parent)
    : QWidget(parent), _icon(icon), _extent(extent), _color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
}

QSize CommonIconView::sizeHint() const
{
    const int side = int(std::ceil(_extent));
    return {side, side};
}

void CommonIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Shrinks to fit but does not grow past the extent: 24 in a 40 by 20 widget gives 20, placed
    // at x = 10.
    const double side = std::min({double(width()), double(height()), _extent});
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    paintIcon(painter, box, _icon, tokens().colors.*_color);
}

} // namespace marigold
