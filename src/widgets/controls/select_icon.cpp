/*
 * Draws a check mark on a filled circle whose colour comes from an animation rather than straight
 * from the theme. A theme change sends the animation towards the new fill, and each of its steps
 * repaints the widget with the value it has reached.
 */
#include "widgets/controls/select_icon.h"

#include "widgets/paint/icons.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QVariantAnimation>

namespace marigold {

namespace {

QColor selectFill()
{
    return tokens().colors.inversePrimary;
}

} // namespace

SelectIcon::SelectIcon(QWidget *parent) : QWidget(parent), _fill(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to whatever lies beneath the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Equal ends give the animation a valid current value, so the first paint has its colour
    // before any fade has run.
    _fill->setStartValue(selectFill());
    _fill->setEndValue(selectFill());
    connect(_fill, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&ThemeScope::instance(), &ThemeScope::changed, this,
            [this] { animateTo(*_fill, selectFill(), tokens().durations.toggle); });
}

QColor SelectIcon::fillColor() const
{
    return _fill->currentValue().value<QColor>();
}

QSize SelectIcon::sizeHint() const
{
    return {kIconSize + 2 * kPadding, kIconSize + 2 * kPadding};
}

void SelectIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    // The circle is centred in the widget, with the shorter side as its diameter.
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(circle);
    paintIcon(painter, circle.adjusted(kPadding, kPadding, -kPadding, -kPadding), CommonIcon::check,
              tokens().colors.onSurface);
}

} // namespace marigold
