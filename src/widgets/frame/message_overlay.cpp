#include "widgets/frame/message_overlay.h"

#include "widgets/effects/switchers.h"
#include "widgets/frame/message_card.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QEvent>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>

namespace marigold {

namespace {

constexpr auto kColumnResizeDuration = std::chrono::milliseconds(100);

} // namespace

MessageOverlay::MessageOverlay(QWidget *child, QWidget *parent) : QWidget(parent), _child(child)
{
    if (_child)
        _child->setParent(this);
    _column = new QWidget(this);
    // The switcher asks for a new size when a card has played out; the column follows.
    _column->installEventFilter(this);
    _box = new FadeThroughBox(nullptr, Qt::AlignRight | Qt::AlignVCenter, _column);
    _columnSize = new QVariantAnimation(this);
    _columnSize->setStartValue(_columnTarget);
    _columnSize->setEndValue(_columnTarget);
    connect(_columnSize, &QVariantAnimation::valueChanged, this, [this] { _placeColumn(); });
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] { _showLast(); });
}

void MessageOverlay::setMessages(const QList<ShownMessage> &shown)
{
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
        _card = nullptr;
        _layout();
        return;
    }
    const ShownMessage &message = _shown.last();
    auto *card = new MessageCard(message.text, message.actionLabel, messageCardWidth(width()));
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
    if (target != _columnTarget) {
        _columnTarget = target;
        animateTo(*_columnSize, target, kColumnResizeDuration);
    }
    _placeColumn();
}

void MessageOverlay::_placeColumn()
{
    const QSize size = _columnSize->currentValue().toSize();
    // The card's body keeps the side space from the right edge; its shadow reaches beyond.
    const int right = width() - int(kMessageSideSpace) + kMessageShadowMargin;
    const int top = int(_topOffset + 8) - kMessageShadowMargin;
    _column->setGeometry(right - size.width(), top, size.width(), size.height());
    // The content keeps its own size, centred while the column grows or shrinks around it.
    const QSize content = _box->sizeHint();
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
