/*
 * Sizes and paints one menu row: a state layer, an optional icon, an elided label and an optional
 * divider. The constructor decides whether the row is enabled, and contentColor() turns that into
 * the colour shared by the layer, icon and label. sizeHint() and paintEvent() use the same
 * paddings, icon size and entryFont(), so a change to one must be made in the other or labels will
 * elide early.
 */
#include "widgets/menus/popup_menu_entry.h"

#include "common/extensions.h"
#include "widgets/controls/state_layer.h"
#include "widgets/theme/theme_scope.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace marigold {

namespace {

constexpr double kMinEntryWidth = 200;
constexpr double kEntryPadding = 16;
constexpr double kEntryTrailing = 64; // room at the end of every row
constexpr double kLabelSize = 15;
constexpr double kIconSize = 19;
constexpr double kIconGap = 16;

// Built on each call, so a changed theme or text scale is picked up. The size is rounded to whole
// pixels: at a scale of 1.25, 15 becomes 18.75 and then 19.
QFont entryFont()
{
    QFont font = tokens().text.bodyMedium.font;
    font.setPixelSize(int(std::round(kLabelSize * tokens().textScale)));
    return font;
}

} // namespace

PopupMenuEntry::PopupMenuEntry(const PopupMenuItemData &item, bool dividerBelow, QWidget *parent)
    : QAbstractButton(parent)
    , _item(item)
    , _divider(dividerBelow)
    , _layer(new StateLayer(this))
{
    // The base class gets the label as its button text, while painting and measuring read
    // _item.label.
    setText(item.label);
    // An entry with sub-items reacts even without an action of its own.
    setEnabled(item.onPressed || !item.subItems.isEmpty());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor PopupMenuEntry::contentColor() const
{
    const QColor color = tokens().colors.onSurface;
    return isEnabled() ? color : opacity30(color);
}

QSize PopupMenuEntry::sizeHint() const
{
    const QFontMetricsF metrics(entryFont());
    // A 100 px label needs 16 + 100 + 64 = 180, which the minimum lifts to 200; with an icon it
    // needs 180 + 19 + 16 = 215.
    double width = kEntryPadding + metrics.horizontalAdvance(_item.label) + kEntryTrailing;
    if (_item.icon)
        width += kIconSize + kIconGap;
    const double height = 2 * kEntryPadding + std::max(metrics.height(), _item.icon ? kIconSize : 0.0);
    return {int(std::ceil(std::max(width, kMinEntryWidth))), int(std::ceil(height))};
}

void PopupMenuEntry::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The card behind gives the background, rounded at its corners.
    const QColor color = contentColor();
    QPainterPath shape;
    shape.addRect(box);
    _layer->paint(painter, shape, color);
    double x = kEntryPadding;
    if (_item.icon) {
        paintIcon(painter, QRectF(x, (height() - kIconSize) / 2, kIconSize, kIconSize), *_item.icon, color);
        x += kIconSize + kIconGap;
    }
    painter.setFont(entryFont());
    painter.setPen(color);
    // The label stops kEntryTrailing short of the right edge, and longer text is elided to that
    // width.
    const QRectF label(x, 0, width() - x - kEntryTrailing, height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(entryFont()).elidedText(_item.label, Qt::ElideRight, label.width()));
    if (_divider) {
        painter.setPen(QPen(tokens().colors.outlineVariant, 1));
        // The half-pixel offset centres the 1 px line on the last pixel row, so it stays inside
        // the widget.
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

} // namespace marigold
