/*
 * Draws a pill button from the theme's colours and metrics, and puts a spinner child in place of
 * its icon or label while busy. The spinner's own hidden flag is the busy state, so there is no
 * second field to keep in step. Painting and the spinner's placement share the padding and
 * icon-box helpers, which is what makes the spinner land where the icon would be drawn. A resize
 * places it again.
 */
#include "widgets/controls/common_button.h"

#include "common/extensions.h"
#include "widgets/controls/circle_loading.h"
#include "widgets/controls/state_layer.h"
#include "widgets/theme/button_themes.h"
#include "widgets/theme/theme_scope.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace marigold {

namespace {

constexpr double kButtonIconGap = 8;

struct ButtonColors {
    QColor container; // transparent for text and outlined buttons
    QColor content;
    QColor border;    // transparent unless outlined
};

ButtonColors buttonColorsOf(ButtonStyle style, bool enabled)
{
    const SchemeColors &c = tokens().colors;
    // Fully transparent; paintEvent tests the alpha of the border colour and skips the outline
    // when it gets this one.
    const QColor none = opacity0(c.surface);
    if (!enabled) {
        const bool filled = style == ButtonStyle::filled || style == ButtonStyle::tonal;
        return {filled ? opacity12(c.onSurface) : none, opacity38(c.onSurface),
                style == ButtonStyle::outlined ? opacity12(c.onSurface) : none};
    }
    switch (style) {
    case ButtonStyle::filled:
        return {c.primary, c.onPrimary, none};
    case ButtonStyle::tonal:
        return {c.secondaryContainer, c.onSecondaryContainer, none};
    case ButtonStyle::outlined:
        return {none, c.primary, c.outline};
    case ButtonStyle::text:
        break;
    }
    return {none, c.primary, none};
}

double horizontalPadding(const QWidget *button, ButtonStyle style, bool withIcon)
{
    const double padding = style == ButtonStyle::text ? 12 : filledButtonMetrics(button).paddingHorizontal;
    // An icon takes 8 off each side, except in the text style, which keeps its 12: a metric of 24
    // becomes 16.
    return withIcon && style != ButtonStyle::text ? padding - 8 : padding;
}

} // namespace

CommonButton::CommonButton(const QString &text, ButtonStyle style, QWidget *parent)
    : QAbstractButton(parent), _style(style), _layer(new StateLayer(this))
{
    setText(text);
    setUpPressable(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CommonButton::setLeadingIcon(std::optional<CommonIcon> icon)
{
    _icon = icon;
    updateGeometry();
    update();
}

void CommonButton::setBusy(bool busy)
{
    // A first call with false ends here, so the spinner is made only once it is needed, and then
    // kept for reuse.
    if (busy == isBusy())
        return;
    if (!_spinner) {
        _spinner = new CommonCircleLoading(filledButtonMetrics(this).iconSize, this);
        _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    _spinner->setVisible(busy);
    _placeSpinner();
    update();
}

bool CommonButton::isBusy() const
{
    // Asks whether the spinner itself was hidden, not whether it is on screen, so a button in a
    // window not yet shown still reports busy.
    return _spinner && !_spinner->isHidden();
}

QRectF CommonButton::_iconBox(const QRectF &textBox) const
{
    // With an icon the box sits at the left edge of the padded area; without one it is centred
    // there, over the middle of the label.
    const double size = filledButtonMetrics(this).iconSize;
    if (_icon)
        return {textBox.left(), (height() - size) / 2, size, size};
    return {textBox.center().x() - size / 2, (height() - size) / 2, size, size};
}

void CommonButton::_placeSpinner()
{
    if (!_spinner)
        return;
    const double padding = horizontalPadding(this, _style, _icon.has_value());
    // The padded area must match the one in paintEvent. Rounding goes outward to whole pixels, so
    // the spinner never gets less room than its box.
    _spinner->setGeometry(_iconBox(QRectF(rect()).adjusted(padding, 0, -padding, 0)).toAlignedRect());
}

void CommonButton::resizeEvent(QResizeEvent *)
{
    _placeSpinner();
}

QSize CommonButton::sizeHint() const
{
    const ButtonMetrics metrics = filledButtonMetrics(this);
    const QFontMetricsF fm(tokens().text.labelLarge.font);
    // Text style, label 50 wide, no icon: 50 + 2 * 12 = 74.
    double width = fm.horizontalAdvance(text()) + 2 * horizontalPadding(this, _style, _icon.has_value());
    if (_icon)
        width += metrics.iconSize + kButtonIconGap;
    return {int(std::ceil(width)), int(std::ceil(metrics.minHeight))};
}

void CommonButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ButtonColors colors = buttonColorsOf(_style, isEnabled());
    // Half a pixel in, the border of width 1 falls on whole pixels and is not cut off at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(shape, colors.container);
    if (colors.border.alpha() > 0) {
        painter.setPen(QPen(colors.border, 1));
        painter.drawPath(shape);
    }
    _layer->paint(painter, shape, colors.content);

    const TextStyle &label = tokens().text.labelLarge;
    const double padding = horizontalPadding(this, _style, _icon.has_value());
    QRectF textBox = QRectF(rect()).adjusted(padding, 0, -padding, 0);
    const bool busy = isBusy();
    if (_icon) {
        const QRectF iconBox = _iconBox(textBox);
        if (!busy)
            paintIcon(painter, iconBox, *_icon, colors.content);
        // The label is centred and elided in what is left beside the icon, also while the spinner
        // stands there.
        textBox.setLeft(iconBox.right() + kButtonIconGap);
    } else if (busy) {
        return; // the spinner stands for the text
    }
    painter.setFont(label.font);
    painter.setPen(colors.content);
    painter.drawText(textBox, Qt::AlignCenter, QFontMetricsF(label.font).elidedText(text(), Qt::ElideRight, textBox.width()));
}

} // namespace marigold
