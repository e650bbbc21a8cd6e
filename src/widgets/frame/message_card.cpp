/*
 * Breaks a message into lines, sizes a card around them and reports a sideways swipe. _relayout
 * fixes the order: the button decides the text width, the width decides the lines, and the lines
 * decide the card's height, after which the button is placed. Painting draws the stored lines. A
 * press records its position, moves shift the drawing, and the release decides whether dismissed
 * is emitted.
 */
#include "widgets/frame/message_card.h"

#include "widgets/controls/common_button.h"
#include "widgets/paint/shapes.h"
#include "widgets/theme/button_themes.h"
#include "widgets/theme/theme_scope.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace marigold {

namespace {

constexpr double kPaddingX = 16;
constexpr double kPaddingY = 8;
constexpr double kMessageGap = 16;
// A swipe further than this share of the card's width dismisses it.
constexpr double kDismissShare = 0.4;

} // namespace

double messageCardWidth(double availableWidth)
{
    // A space of 400 gives 376 and one of 1000 gives 500; below 24 the width is 0.
    return std::clamp(availableWidth - 2 * kMessageSideSpace, 0.0, kMessageCardMaxWidth);
}

QStringList messageLines(const QString &text, const QFont &font, double width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // A word longer than the line is broken inside, so it cannot run out of the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        // With two lines stored, this is the third and last. It takes all the remaining text, not
        // just what fits, so elidedText can tell whether an ellipsis is needed; simplified() turns
        // line breaks into spaces.
        if (lines.size() == kMessageMaxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

MessageCard::MessageCard(const QString &text, const QString &actionLabel, double width, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _width(width)
{
    // Only a null label means no button; an empty one that is not null still gets a button.
    if (!actionLabel.isNull()) {
        _button = new CommonButton(actionLabel, ButtonStyle::tonal);
        _buttonBox = new CommonMinFilledButtonTheme(_button, this);
        connect(_button, &QAbstractButton::clicked, this, &MessageCard::actionPressed);
    }
    followThemeChanges(this);
    _relayout();
}

double MessageCard::_textWidth() const
{
    // With a card of 500 and a button box of 80, the text gets 500 - 32 - 96 = 372.
    const double button = _buttonBox ? _buttonBox->sizeHint().width() + kMessageGap : 0;
    return std::max(1.0, _width - 2 * kPaddingX - button);
}

void MessageCard::_relayout()
{
    const TextStyle &style = tokens().text.labelLarge;
    // Must come before sizeHint, which counts these lines.
    _lines = messageLines(_text, style.font, _textWidth());
    const QSize size = sizeHint();
    setFixedSize(size);
    if (_buttonBox) {
        const QSize hint = _buttonBox->sizeHint();
        const QRect body = bodyRect();
        // QRect::right() is one less than the true edge, hence the + 1.
        _buttonBox->setGeometry(int(body.right() + 1 - kPaddingX - hint.width()),
                                body.top() + (body.height() - hint.height()) / 2, hint.width(), hint.height());
    }
}

QSize MessageCard::sizeHint() const
{
    const TextStyle &style = tokens().text.labelLarge;
    // A style without a line height falls back to the font's own. paintEvent applies the same
    // rule, so the text fits the measured height.
    const double lineHeight = style.lineHeight > 0 ? style.lineHeight : QFontMetricsF(style.font).height();
    double content = std::max<double>(1, _lines.size()) * lineHeight;
    if (_buttonBox)
        content = std::max<double>(content, _buttonBox->sizeHint().height());
    // One line of 20 needs 36 and is raised to 54; two lines need 56 and keep it. The shadow
    // margin then adds 24, giving 78 or 80.
    const double height = std::max(kMessageCardMinHeight, content + 2 * kPaddingY);
    return {int(std::ceil(_width)) + 2 * kMessageShadowMargin, int(std::ceil(height)) + 2 * kMessageShadowMargin};
}

QRect MessageCard::bodyRect() const
{
    return rect().adjusted(kMessageShadowMargin, kMessageShadowMargin, -kMessageShadowMargin, -kMessageShadowMargin);
}

void MessageCard::paintEvent(QPaintEvent *)
{
    const Theme &theme = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the drawing shifts, not the widget, so later mouse positions stay comparable with
    // _pressAt.
    painter.translate(_dragOffset, 0);
    const QRectF body = bodyRect();
    const QPainterPath shape = roundedSuperellipse(body, kMessageCardRadius);
    paintSoftShadow(painter, body, kMessageCardRadius, kMessageShadowMargin - 2, theme.colors.shadow);
    const QColor fill =
        theme.colors.surfaceContainerHigh.isValid() ? theme.colors.surfaceContainerHigh : theme.colors.surface;
    painter.fillPath(shape, fill);

    const TextStyle &style = theme.text.labelLarge;
    painter.setFont(style.font);
    painter.setPen(theme.colors.onSurfaceVariant);
    const QFontMetricsF metrics(style.font);
    const double lineHeight = style.lineHeight > 0 ? style.lineHeight : metrics.height();
    const double textHeight = lineHeight * _lines.size();
    double y = body.top() + (body.height() - textHeight) / 2;
    for (const QString &line : std::as_const(_lines)) {
        painter.drawText(QRectF(body.left() + kPaddingX, y, _textWidth(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

void MessageCard::mousePressEvent(QMouseEvent *event)
{
    _pressAt = event->position();
}

void MessageCard::mouseMoveEvent(QMouseEvent *event)
{
    // An empty _pressAt means no drag is under way.
    if (!_pressAt)
        return;
    _dragOffset = event->position().x() - _pressAt->x();
    update();
}

void MessageCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressAt)
        return;
    const double moved = event->position().x() - _pressAt->x();
    _pressAt.reset();
    // The card springs back after each release, even a dismissing one; taking it away is left to
    // the receiver of the signal.
    _dragOffset = 0;
    update();
    // On a body 500 wide the swipe must pass 200 in either direction; exactly 200 does not count.
    if (std::abs(moved) > bodyRect().width() * kDismissShare)
        Q_EMIT dismissed();
}

} // namespace marigold
