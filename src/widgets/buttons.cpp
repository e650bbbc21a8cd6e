/*
 * Paints a labelled button and a round icon button from the theme's tokens, and fades a tint over
 * them as the pointer, a press or keyboard focus comes and goes. Each button owns a StateLayer
 * that filters its events, turns them into flags and animates one opacity; every animation step
 * repaints the button. Painting runs in a fixed order: container, tint, then icon and label, so
 * the tint never covers the content. Colours and metrics are looked up on each paint or size
 * request, not cached in the buttons.
 */
#include "widgets/buttons.h"

#include "common/extensions.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/button_themes.h"
#include "widgets/theme/theme_scope.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace marigold {

namespace {

constexpr double kHoverOpacity = 0.08;
constexpr double kPressOpacity = 0.10;
constexpr double kFocusOpacity = 0.10;
constexpr double kButtonIconGap = 8;

// WA_Hover makes Qt send the hover events that StateLayer listens for. TabFocus lets the keyboard
// reach the button, while a click leaves focus where it was.
void followTheme(QWidget *widget)
{
    widget->setAttribute(Qt::WA_Hover);
    widget->setCursor(Qt::PointingHandCursor);
    widget->setFocusPolicy(Qt::TabFocus);
    followThemeChanges(widget);
}

struct ButtonColors {
    QColor container; // transparent for text and outlined buttons
    QColor content;
    QColor border;    // transparent unless outlined
};

// A part that a style lacks gets a fully transparent colour, so the painter can fill the container
// regardless and test only the border's alpha.
ButtonColors buttonColorsOf(ButtonStyle style, bool enabled)
{
    const SchemeColors &c = tokens().colors;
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

// Shared by sizeHint() and paintEvent(), which must agree or the label would be cut short. An icon
// takes 8 off each side except in text buttons: a padding of 24 becomes 16.
double horizontalPadding(const QWidget *button, ButtonStyle style, bool withIcon)
{
    const double padding = style == ButtonStyle::text ? 12 : filledButtonMetrics(button).paddingHorizontal;
    return withIcon && style != ButtonStyle::text ? padding - 8 : padding;
}

} // namespace

StateLayer::StateLayer(QWidget *owner) : QObject(owner), _owner(owner), _animation(new QVariantAnimation(this))
{
    _animation->setStartValue(0.0);
    _animation->setEndValue(0.0);
    connect(_animation, &QVariantAnimation::valueChanged, owner, qOverload<>(&QWidget::update));
    owner->installEventFilter(this);
}

double StateLayer::opacity() const
{
    // Disabling hides the tint at once without touching the flags or the animation.
    return _owner->isEnabled() ? _animation->currentValue().toDouble() : 0.0;
}

void StateLayer::paint(QPainter &painter, const QPainterPath &shape, const QColor &color) const
{
    const double o = opacity();
    if (o <= 0)
        return;
    QColor tint = color;
    tint.setAlphaF(float(o * color.alphaF()));
    painter.fillPath(shape, tint);
}

bool StateLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _owner)
        return false;
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::Enter:
        _hovered = true;
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        // Leaving ends a press too, so only keyboard focus can still hold a tint.
        _hovered = _pressed = false;
        break;
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so it has to count as one.
    case QEvent::MouseButtonDblClick:
        _pressed = true;
        break;
    case QEvent::MouseButtonRelease:
        _pressed = false;
        break;
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Only focus that arrives by Tab or Backtab is tinted; focus from a click, from code or
        // from the window becoming active again is not.
        _focused = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        break;
    }
    case QEvent::FocusOut:
        _focused = false;
        break;
    default:
        return false;
    }
    _retarget();
    // The event is never consumed, so the button still handles its own clicks and focus.
    return false;
}

void StateLayer::_retarget()
{
    // The states don't add up; the first that holds wins. Releasing a hovered button without focus
    // goes from 0.10 back to 0.08.
    const double target = _pressed ? kPressOpacity : _focused ? kFocusOpacity : _hovered ? kHoverOpacity : 0.0;
    // Enter and HoverEnter can both report one arrival, and this keeps the second from restarting
    // the fade. The 1 is added because qFuzzyCompare is unreliable when a value is 0.
    if (qFuzzyCompare(1 + _animation->endValue().toDouble(), 1 + target) &&
        _animation->state() == QAbstractAnimation::Running)
        return;
    const Durations &d = tokens().durations;
    animateTo(*_animation, target, target > opacity() ? d.enter : d.exit);
}

CommonButton::CommonButton(const QString &text, ButtonStyle style, QWidget *parent)
    : QAbstractButton(parent), _style(style), _layer(new StateLayer(this))
{
    setText(text);
    followTheme(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CommonButton::setLeadingIcon(std::optional<CommonIcon> icon)
{
    _icon = icon;
    // The icon changes the width in sizeHint(), so the layout must ask again.
    updateGeometry();
    update();
}

QSize CommonButton::sizeHint() const
{
    const ButtonMetrics metrics = filledButtonMetrics(this);
    const QFontMetricsF fm(tokens().text.labelLarge.font);
    // For example, a filled button with text 50 wide, padding 24 and an icon of 18 needs 50 + 2 *
    // 16 + 18 + 8 = 108.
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
    // The half-pixel inset centres the 1-wide border on whole pixels and keeps it inside the
    // widget. A height of 40 gives a box of 39 and fully round ends of radius 19.5.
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
    if (_icon) {
        const double size = filledButtonMetrics(this).iconSize;
        paintIcon(painter, QRectF(textBox.left(), (height() - size) / 2, size, size), *_icon, colors.content);
        textBox.setLeft(textBox.left() + size + kButtonIconGap);
    }
    painter.setFont(label.font);
    painter.setPen(colors.content);
    painter.drawText(textBox, Qt::AlignCenter, QFontMetricsF(label.font).elidedText(text(), Qt::ElideRight, textBox.width()));
}

CommonIconButton::CommonIconButton(CommonIcon icon, IconButtonStyle style, QWidget *parent)
    : QAbstractButton(parent), _icon(icon), _style(style), _layer(new StateLayer(this))
{
    followTheme(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CommonIconButton::setIconSize(double size)
{
    // sizeHint() uses the theme's icon size, so this resizes the icon alone and a repaint is
    // enough.
    _iconSize = size;
    update();
}

QSize CommonIconButton::sizeHint() const
{
    const ButtonMetrics metrics = iconButtonMetrics(this);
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
    // The circle is centred in whatever space the widget gets: at 60 by 40 it is 40 across and
    // starts at x = 10.
    const double side = std::min(width(), height());
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    QPainterPath shape;
    shape.addEllipse(circle);
    if (!isEnabled()) {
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
