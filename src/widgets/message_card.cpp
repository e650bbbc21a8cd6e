/*
 * Shows the newest of a list of messages as a card floating over a child widget. MessageOverlay
 * builds a MessageCard for the last message and hands it to a switcher box inside a column, whose
 * size is animated towards what the box asks for. The card wraps and paints its text, and reports
 * a swipe or a button press. The overlay passes these on as requests carrying the message id and
 * leaves its list alone until setMessages() brings a new one.
 */
#include "widgets/message_card.h"

#include "widgets/buttons.h"
#include "widgets/shapes.h"
#include "widgets/switchers.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/button_themes.h"
#include "widgets/theme/theme_scope.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace marigold {

namespace {

constexpr double kPaddingX = 16;
constexpr double kPaddingY = 8;
constexpr double kMessageGap = 16;
// A swipe further than this share of the card's width dismisses it.
constexpr double kDismissShare = 0.4;
constexpr auto kColumnResizeDuration = std::chrono::milliseconds(100);

} // namespace

double messageCardWidth(double availableWidth)
{
    // A window narrower than the two side spaces gives 0, not a negative width.
    return std::clamp(availableWidth - 2 * kMessageSideSpace, 0.0, kMessageCardMaxWidth);
}

QStringList messageLines(const QString &text, const QFont &font, double width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        // The last permitted line takes all the remaining text, not just what fits, so that
        // elidedText() has something to cut and marks the loss with an ellipsis. simplified()
        // turns line breaks in that remainder into spaces.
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
    // A null label means no button; an empty string that isn't null still creates one.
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
    // Wrapping and painting both use this width, so the lines drawn are the ones that were
    // measured.
    const double button = _buttonBox ? _buttonBox->sizeHint().width() + kMessageGap : 0;
    return std::max(1.0, _width - 2 * kPaddingX - button);
}

void MessageCard::_relayout()
{
    const TextStyle &style = tokens().text.labelLarge;
    // The order matters: sizeHint() counts the wrapped lines, and bodyRect() reads the size that
    // setFixedSize() has just set.
    _lines = messageLines(_text, style.font, _textWidth());
    const QSize size = sizeHint();
    setFixedSize(size);
    if (_buttonBox) {
        const QSize hint = _buttonBox->sizeHint();
        const QRect body = bodyRect();
        // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the real
        // edge.
        _buttonBox->setGeometry(int(body.right() + 1 - kPaddingX - hint.width()),
                                body.top() + (body.height() - hint.height()) / 2, hint.width(), hint.height());
    }
}

QSize MessageCard::sizeHint() const
{
    const TextStyle &style = tokens().text.labelLarge;
    const double lineHeight = style.lineHeight > 0 ? style.lineHeight : QFontMetricsF(style.font).height();
    // Empty text still takes up one line. The button stands beside the text, so the taller of the
    // two sets the height rather than their sum.
    double content = std::max<double>(1, _lines.size()) * lineHeight;
    if (_buttonBox)
        content = std::max<double>(content, _buttonBox->sizeHint().height());
    const double height = std::max(kMessageCardMinHeight, content + 2 * kPaddingY);
    return {int(std::ceil(_width)) + 2 * kMessageShadowMargin, int(std::ceil(height)) + 2 * kMessageShadowMargin};
}

QRect MessageCard::bodyRect() const
{
    // The shadow margin is part of the widget's size because a widget can't paint outside its own
    // rectangle.
    return rect().adjusted(kMessageShadowMargin, kMessageShadowMargin, -kMessageShadowMargin, -kMessageShadowMargin);
}

void MessageCard::paintEvent(QPaintEvent *)
{
    const Theme &theme = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drag shifts the painting and not the widget, so mouse positions local to the widget keep
    // a fixed origin during the swipe.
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
    // Centres the block of lines, using the same line height fallback as sizeHint().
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
    // The drag is cleared before the distance is judged, so a short swipe springs back. The signal
    // goes out last, when the card's state is already settled for whoever reacts to it.
    _pressAt.reset();
    _dragOffset = 0;
    update();
    // Either direction counts: a body 300 pixels wide needs a swipe of more than 120.
    if (std::abs(moved) > bodyRect().width() * kDismissShare)
        Q_EMIT dismissed();
}

MessageOverlay::MessageOverlay(QWidget *child, QWidget *parent) : QWidget(parent), _child(child)
{
    if (_child)
        _child->setParent(this);
    _column = new QWidget(this);
    // The switcher asks for a new size when a card has played out; the column follows.
    _column->installEventFilter(this);
    _box = new FadeThroughBox(nullptr, Qt::AlignRight | Qt::AlignVCenter, _column);
    _columnSize = new QVariantAnimation(this);
    // Both ends get a value up front because _placeColumn() reads currentValue() even when no
    // animation has run yet.
    _columnSize->setStartValue(_columnTarget);
    _columnSize->setEndValue(_columnTarget);
    connect(_columnSize, &QVariantAnimation::valueChanged, this, [this] { _placeColumn(); });
    // A theme change builds a new card for the last message, which measures its text again with
    // the new tokens.
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] { _showLast(); });
}

void MessageOverlay::setMessages(const QList<CommonMessage> &shown)
{
    // Going from messages a, b to just b keeps the card in place; going from a, b to a shows a
    // again. Since ids are compared and not contents, a changed text under the same id doesn't
    // rebuild the card here.
    const bool sameLast = !shown.isEmpty() && !_shown.isEmpty() && shown.last().id == _shown.last().id;
    _shown = shown;
    if (!sameLast)
        _showLast();
}

void MessageOverlay::setTopOffset(double offset)
{
    _topOffset = offset;
    _layout();
}

void MessageOverlay::_showLast()
{
    if (_shown.isEmpty()) {
        _box->setChild(nullptr);
        // resizeEvent() tests this pointer before it reads the card, so it mustn't keep pointing
        // at a card that is on its way out.
        _card = nullptr;
        _layout();
        return;
    }
    const CommonMessage &message = _shown.last();
    const QString label = message.actionState ? message.actionState->label : QString();
    auto *card = new MessageCard(message.text, label, messageCardWidth(width()));
    // A copy for the lambdas: `message` refers into _shown, which setMessages() can replace before
    // the card sends a signal.
    const QString id = message.id;
    connect(card, &MessageCard::dismissed, this, [this, id] { Q_EMIT cancelRequested(id); });
    connect(card, &MessageCard::actionPressed, this, [this, id] { Q_EMIT actionRequested(id); });
    _card = card;
    _box->setChild(card, id);
    _layout();
}

void MessageOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_child)
        _child->setGeometry(rect());
    // The card's width follows the window.
    if (_card && _card->bodyRect().width() != int(std::ceil(messageCardWidth(width()))))
        _showLast();
    else
        _layout();
}

void MessageOverlay::_layout()
{
    // The column is as large as what the switcher shows (both cards while they
    // cross-fade, nothing once the last has played out).
    const QSize target = _box->sizeHint();
    // Layout requests that don't change the size leave a running animation alone instead of
    // restarting it.
    if (target != _columnTarget) {
        _columnTarget = target;
        animateTo(*_columnSize, target, kColumnResizeDuration);
    }
    // Needed even with an unchanged size, since the window width or the top offset may have moved
    // the column.
    _placeColumn();
}

void MessageOverlay::_placeColumn()
{
    // The animated size of this moment, not the target.
    const QSize size = _columnSize->currentValue().toSize();
    // The card's body keeps the side space from the right edge; its shadow reaches beyond.
    const int right = width() - int(kMessageSideSpace) + kMessageShadowMargin;
    const int top = int(_topOffset + 8) - kMessageShadowMargin;
    _column->setGeometry(right - size.width(), top, size.width(), size.height());
    // The content keeps its own size, centred while the column grows or shrinks around it.
    const QSize content = _box->sizeHint();
    // The offset may be negative: content 140 wide in a column of 100 starts at -20, and the
    // column clips it equally on both sides.
    _box->setGeometry((size.width() - content.width()) / 2, (size.height() - content.height()) / 2, content.width(),
                      content.height());
    _column->raise();
}

QRect MessageOverlay::columnGeometry() const
{
    return _column->geometry();
}

bool MessageOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _column && event->type() == QEvent::LayoutRequest)
        _layout();
    return QWidget::eventFilter(watched, event);
}

} // namespace marigold
