/*
 * Measures text without painting it. The size and overflow questions go through computeText, which
 * breaks the text into lines, adds up their heights and cuts the last line when there are too
 * many. The named line heights are measured once each and then served from a cache, which stays
 * right because the theme is held as const.
 */
#include "widgets/theme/measure.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <limits>

namespace marigold {

namespace {
const QString kAsciiEllipsis = QStringLiteral("...");
}

Measure::Measure(std::shared_ptr<const Theme> theme) : _theme(std::move(theme))
{}

std::shared_ptr<Measure> Measure::of(std::shared_ptr<const Theme> theme)
{
    return std::make_shared<Measure>(std::move(theme));
}

TextLayoutResult Measure::computeText(const MeasuredText &text, std::optional<double> maxWidth) const
{
    // Counts real layouts only: a line height answered from the cache does not reach this point.
    ++_layouts;
    const TextStyle style = text.style.value_or(_theme->text.bodyMedium);
    // Without a limit the width is far larger than a text fills, so the width causes no wrapping.
    const double width = maxWidth.value_or(std::numeric_limits<double>::max() / 4);

    QTextLayout layout(text.text, style.font);
    QTextOption option;
    option.setTextDirection(text.direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    TextLayoutResult result;
    double height = 0;
    double widest = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Checked after the line was created, since only a further valid line proves that text is
        // left over. With a maximum of 2, the third line sets the flag and is not kept; a maximum
        // of 0 never stops the loop.
        if (text.maxLines > 0 && int(result.lines.size()) == text.maxLines) {
            result.didExceedMaxLines = true;
            break;
        }
        // Setting the width is what breaks the line: its height, natural width and text length can
        // be read only afterwards, and the next line starts where this one ends.
        line.setLineWidth(width);
        // The style's line height wins over the font's own, which serves only when the style gives
        // none.
        const double lineHeight = style.lineHeight > 0 ? style.lineHeight : line.height();
        line.setPosition(QPointF(0, height));
        height += lineHeight;
        widest = std::max(widest, line.naturalTextWidth());
        result.lines << text.text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();

    if (result.didExceedMaxLines && !result.lines.isEmpty()) {
        const QFontMetricsF metrics(style.font);
        // Drops characters from the end until the rest fits together with the dots. If not even
        // the dots fit, the loop ends on an empty string and the dots stand alone, with their
        // reported width capped at the limit.
        QString last = result.lines.takeLast();
        while (!last.isEmpty() && metrics.horizontalAdvance(last + kAsciiEllipsis) > width)
            last.chop(1);
        result.lines << last + kAsciiEllipsis;
        widest = std::max(widest, std::min(width, metrics.horizontalAdvance(result.lines.constLast())));
    }
    if (result.lines.isEmpty()) // an empty text still takes one line
        height = style.lineHeight > 0 ? style.lineHeight : QFontMetricsF(style.font).height();
    result.size = QSizeF(widest, height);
    return result;
}

QSizeF Measure::computeTextSize(const MeasuredText &text) const
{
    return computeText(text).size;
}

bool Measure::computeTextIsOverflow(const MeasuredText &text, double maxWidth) const
{
    // A text with a maximum of 0 lines has no limit, so the answer for it is false.
    return computeText(text, maxWidth).didExceedMaxLines;
}

double Measure::_lineHeight(const QString &key, const TextStyle &style) const
{
    // The style is not part of the key, so one key must always come with the same style.
    if (auto it = _cache.constFind(key); it != _cache.constEnd())
        return *it;
    const double height = computeTextSize(MeasuredText(QStringLiteral("X"), style)).height();
    _cache.insert(key, height);
    return height;
}

double Measure::bodyMediumHeight() const
{
    return _lineHeight(QStringLiteral("bodyMediumHeight"), _theme->text.bodyMedium);
}

double Measure::bodyLargeHeight() const
{
    return _lineHeight(QStringLiteral("bodyLargeHeight"), _theme->text.bodyLarge);
}

double Measure::titleMediumHeight() const
{
    return _lineHeight(QStringLiteral("titleMediumHeight"), _theme->text.titleMedium);
}

double Measure::titleSmallHeight() const
{
    return _lineHeight(QStringLiteral("titleSmallHeight"), _theme->text.titleSmall);
}

} // namespace marigold
