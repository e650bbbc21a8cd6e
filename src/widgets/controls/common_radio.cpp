/*
 * Draws a radio mark and keeps its selected flag apart from QAbstractButton's own checked state.
 * Nothing here changes the flag on a click, so the mark moves only when setSelected is called,
 * which announces the change and repaints.
 */
#include "widgets/controls/common_radio.h"

#include "widgets/accessibility/kit_accessible.h"
#include "widgets/controls/state_layer.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

namespace marigold {

namespace {

constexpr double kRadioRing = 20;

} // namespace

CommonRadio::CommonRadio(bool selected, QWidget *parent)
    : QAbstractButton(parent), _selected(selected), _layer(new StateLayer(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

void CommonRadio::setSelected(bool selected)
{
    // exchange stores the new value and returns the old one, so a repeated value neither announces
    // nor repaints.
    if (std::exchange(_selected, selected) == selected)
        return;
    announceChecked(this);
    update();
}

QSize CommonRadio::sizeHint() const
{
    return {int(kSize), int(kSize)};
}

void CommonRadio::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SchemeColors &c = tokens().colors;
    const QColor color = _selected ? c.primary : c.onSurfaceVariant;
    QPainterPath halo;
    halo.addEllipse(QRectF(rect()));
    _layer->paint(painter, halo, color);
    const QPointF center = QRectF(rect()).center();
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and straddles its path, so a radius of 20 / 2 - 1 = 9 puts the ring's
    // outer edge at 10.
    painter.drawEllipse(center, kRadioRing / 2 - 1, kRadioRing / 2 - 1);
    if (_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(center, kRadioRing / 4, kRadioRing / 4);
    }
}

} // namespace marigold
