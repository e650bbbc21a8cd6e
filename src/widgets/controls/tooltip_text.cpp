/*
 * Draws a text within a line limit and offers the whole text in a tooltip while part of it is cut.
 * Sizing, the overflow test and painting all measure the same text, resolved style and line limit,
 * so they agree on where lines break. A new text, width or theme goes through _refresh, which
 * renews the overflow flag that the long press reads when it starts.
 */
#include "widgets/controls/tooltip_text.h"

#include "widgets/effects/long_press.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace marigold {

TooltipText::TooltipText(QString text, ThemedTextStyle style, int maxLines, QWidget *parent,
                         Scheduler *scheduler)
    : QWidget(parent)
    , _text(std::move(text))
    , _styleOverride(std::move(style))
    , _maxLines(maxLines)
    , _longPress(new LongPressRecognizer(this, scheduler))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(_longPress, &LongPressRecognizer::started, this, [this] {
        if (_overflow)
            _showTooltip();
    });
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        updateGeometry();
        _refresh();
    });
}

void TooltipText::setText(QString text)
{
    if (text == _text)
        return;
    _text = std::move(text);
    updateGeometry();
    _refresh();
}

TextStyle TooltipText::_style() const
{
    return resolveStyle(_styleOverride);
}

QSize TooltipText::sizeHint() const
{
    const QSizeF size = currentMeasure().computeText({_text, _style(), _maxLines}).size;
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize TooltipText::minimumSizeHint() const
{
    // Measures at the narrowest width, so the minimum height covers the tallest wrapping that the
    // line limit allows.
    return {0, heightForWidth(0)};
}

int TooltipText::heightForWidth(int width) const
{
    // A width of zero or less is measured as 1.
    return int(std::ceil(currentMeasure().computeText({_text, _style(), _maxLines}, std::max(width, 1)).size.height()));
}

void TooltipText::resizeEvent(QResizeEvent *)
{
    _refresh();
}

void TooltipText::_refresh()
{
    _overflow = currentMeasure().computeTextIsOverflow({_text, _style(), _maxLines}, width());
    // The hover tooltip says the same as the long press.
    setToolTip(_overflow ? _text : QString());
    update();
}

void TooltipText::_showTooltip()
{
    const QFontMetrics metrics(font());
    // The point lies one line of text plus 8 above the widget's top: with a font height of 16, y
    // is -24.
    QToolTip::showText(mapToGlobal(QPoint(0, -metrics.height() - 8)), _text, this);
}

void TooltipText::paintEvent(QPaintEvent *)
{
    const TextStyle style = _style();
    const TextLayoutResult laid = currentMeasure().computeText({_text, style, _maxLines}, width());
    QPainter painter(this);
    painter.setFont(style.font);
    painter.setPen(style.color);
    const QFontMetricsF metrics(style.font);
    const double lineHeight = style.lineHeight > 0 ? style.lineHeight : metrics.height();
    double y = 0;
    for (const QString &line : laid.lines) {
        // Centres the font's own height in the line: with a line height of 24, a font height of 20
        // and an ascent of 16, the first baseline is at 18 and the second at 42.
        const double baseline = y + (lineHeight - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPointF(0, baseline), line);
        y += lineHeight;
    }
}

} // namespace marigold
