/*
 * Splits text into plain and emoji runs with ICU and lays it out as one line in which the emoji
 * runs get their own font. layLine is the shared measure: sizeHint uses it for the full text,
 * elided for its trial cuts, and paintEvent to draw what shownText returns. No layout is kept
 * between calls, so a new width or style takes effect at the next paint.
 */
#include "widgets/controls/emoji_text.h"

#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <cmath>
#include <memory>

namespace marigold {

namespace {

const QString kEllipsis = QStringLiteral("…");
constexpr double kUnboundedWidth = 1e6;

bool isEmojiCluster(const char16_t *s, int32_t length)
{
    if (length <= 0)
        return false;
    // Tests the sequence as a whole, so a flag or a joined family counts as one emoji, which a
    // test of single code points would miss.
    if (u_stringHasBinaryProperty(s, length, UCHAR_RGI_EMOJI))
        return true;
    // Emoji newer than this ICU's data, and unqualified sequences: an emoji
    // shown as emoji by default, or a pictograph asked to be one.
    UChar32 first = 0;
    // U16_NEXT reads a whole code point, one unit or a surrogate pair, and leaves i just past it,
    // where the search below begins.
    int32_t i = 0;
    U16_NEXT(s, i, length, first);
    if (u_hasBinaryProperty(first, UCHAR_EMOJI_PRESENTATION))
        return true;
    if (!u_hasBinaryProperty(first, UCHAR_EXTENDED_PICTOGRAPHIC))
        return false;
    // The variation selector U+FE0F asks for the emoji form: U+2764 alone ends in the false below,
    // while a pictograph followed by the selector passes.
    for (int32_t j = i; j < length; ++j) {
        if (s[j] == 0xFE0F)
            return true;
    }
    return false;
}

// The emoji font the application ships stands behind the family name.
void registerEmojiFont()
{
    // The initializer of a static runs once, so the substitutions are not inserted again for each
    // line laid out.
    static const bool registered = [] {
        QFont::insertSubstitutions(QString::fromLatin1(kEmojiFontFamily),
                                   {QStringLiteral("Noto Color Emoji"), QStringLiteral("Twitter Color Emoji")});
        return true;
    }();
    (void)registered;
}

QList<QTextLayout::FormatRange> emojiFormats(const QString &text, const QFont &base)
{
    QList<QTextLayout::FormatRange> formats;
    // Copied from the base so that size and weight carry over and only the family differs.
    QFont emojiFont = base;
    emojiFont.setFamilies({QString::fromLatin1(kEmojiFontFamily)});
    // Ranges count UTF-16 units, as QString::size does, so the sizes of the earlier spans add up
    // to the next start. In an "a", an emoji of two units and a "b", the emoji's range starts at 1
    // with length 2.
    int at = 0;
    for (const TextSpan &span : emojiSpans(text)) {
        if (span.emoji) {
            QTextLayout::FormatRange range;
            range.start = at;
            range.length = int(span.text.size());
            range.format.setFont(emojiFont);
            formats.append(range);
        }
        at += int(span.text.size());
    }
    return formats;
}

// One unwrapped line of the text in the style, emoji in their font.
struct LaidLine {
    std::unique_ptr<QTextLayout> layout;
    double width = 0;
    double height = 0;
};

LaidLine layLine(const QString &text, const TextStyle &style)
{
    registerEmojiFont();
    LaidLine out;
    out.layout = std::make_unique<QTextLayout>(text, style.font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    out.layout->setTextOption(option);
    out.layout->setFormats(emojiFormats(text, style.font));
    out.layout->beginLayout();
    QTextLine line = out.layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(kUnboundedWidth);
        line.setPosition(QPointF(0, 0));
        out.width = line.naturalTextWidth();
        out.height = line.height();
    }
    out.layout->endLayout();
    // A line height set in the style replaces the measured one, so emoji with taller metrics do
    // not change the widget's height.
    if (style.lineHeight > 0)
        out.height = style.lineHeight;
    return out;
}

// The longest start of the text, cut between graphemes, that fits the width
// with the ellipsis after it.
QString elided(const QString &text, const TextStyle &style, double width)
{
    if (layLine(text, style).width <= width)
        return text;
    // Holds the grapheme boundaries as offsets, 0 first, so that a cut cannot split a surrogate
    // pair or a joined emoji.
    QList<qsizetype> cuts{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        cuts.append(finder.position());
    // Binary search for the last cut that fits, which relies on the width growing with the length.
    // Rounding mid up keeps it moving: with lo 3 and hi 4, mid is 4, while rounding down would
    // give 3 and could repeat forever. Cut 0 is not measured, so a width too small for anything
    // still yields the ellipsis alone.
    qsizetype lo = 0;
    qsizetype hi = cuts.size() - 1;
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (layLine(text.left(cuts[mid]) + kEllipsis, style).width <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return text.left(cuts[lo]) + kEllipsis;
}

} // namespace

QList<TextSpan> emojiSpans(const QString &text)
{
    QList<TextSpan> spans;
    if (text.isEmpty())
        return spans;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the whole text comes back as one plain run, so it is still shown.
    if (U_FAILURE(status) || !clusters)
        return {{text, false}};
    const auto *chars = reinterpret_cast<const char16_t *>(text.utf16());
    // This constructor aliases the QString's buffer without copying it, so text must stay alive
    // and unchanged while clusters is in use.
    const icu::UnicodeString view(false, chars, int32_t(text.size()));
    clusters->setText(view);
    // Start of the plain text not yet added. It is flushed before each emoji and once after the
    // loop; the two comparisons keep empty spans out when emoji touch each other or an end of the
    // text.
    int32_t plainFrom = 0;
    for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        if (!isEmojiCluster(chars + start, end - start))
            continue;
        if (start > plainFrom)
            spans.append({text.mid(plainFrom, start - plainFrom), false});
        spans.append({text.mid(start, end - start), true});
        plainFrom = end;
    }
    if (plainFrom < text.size())
        spans.append({text.mid(plainFrom), false});
    return spans;
}

EmojiText::EmojiText(QString text, ThemedTextStyle style, QWidget *parent)
    : QWidget(parent)
    , _text(std::move(text))
    , _styleOverride(std::move(style))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followThemeChanges(this);
}

void EmojiText::setText(QString text)
{
    if (text == _text)
        return;
    _text = std::move(text);
    updateGeometry();
    update();
}

TextStyle EmojiText::_style() const
{
    return resolveStyle(_styleOverride);
}

QString EmojiText::shownText() const
{
    return elided(_text, _style(), width());
}

QSize EmojiText::sizeHint() const
{
    const LaidLine line = layLine(_text, _style());
    return {int(std::ceil(line.width)), int(std::ceil(line.height))};
}

QSize EmojiText::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout narrow the widget freely; the text is cut instead.
    return {0, sizeHint().height()};
}

void EmojiText::paintEvent(QPaintEvent *)
{
    const TextStyle style = _style();
    const LaidLine line = layLine(shownText(), style);
    QPainter painter(this);
    painter.setPen(style.color);
    // Centres the line; in a widget lower than the line this is negative, and top and bottom are
    // clipped alike.
    const double top = (height() - line.height) / 2;
    line.layout->draw(&painter, QPointF(0, top));
}

} // namespace marigold
