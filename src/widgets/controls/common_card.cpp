/*
 * Builds a card from two widgets: an outer one that holds the state and an inner button that takes
 * the input and paints. The button asks the card for its look and outline on each paint, and calls
 * back into _refresh when hover or focus changes; presses, theme changes and the setters lead
 * there too. _refresh then hands the foreground colour down through the button's palette, shows or
 * hides the overlay and asks for a repaint. The look itself comes from one pure function of type,
 * selected, error and active.
 */
#include "widgets/controls/common_card.h"

#include "common/extensions.h"
#include "widgets/accessibility/kit_button.h"
#include "widgets/controls/focus_ring.h"
#include "widgets/controls/quiet_press.h"
#include "widgets/controls/state_layer.h"
#include "widgets/effects/fade_scale_enter.h"
#include "widgets/layout/host_child.h"
#include "widgets/paint/shapes.h"
#include "widgets/theme/theme_scope.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace marigold {

namespace {

constexpr double kDefaultRadius = 14;

// Rounds each side on its own, halves away from zero: 7.5 becomes 8 and 7.4 becomes 7.
QMargins rounded(const QMarginsF &m)
{
    return {int(std::lround(m.left())), int(std::lround(m.top())), int(std::lround(m.right())),
            int(std::lround(m.bottom()))};
}

} // namespace

// Error outranks selected for the foreground and the border, while the background follows type and
// selection alone. In a card that is not filled, being active changes just the border: selected
// with an error, it goes from opacity60 to opacity80 of the error colour.
CardLook cardLook(CommonCardType type, bool selected, bool error, bool active, const SchemeColors &c)
{
    CardLook look;
    const bool filled = type == CommonCardType::filled;
    if (selected)
        look.background = filled ? opacity80(c.secondaryContainer) : c.secondaryContainer;
    else
        look.background = filled ? c.surfaceContainerHigh : c.surfaceContainerLow;
    look.foreground = error ? c.error : selected ? c.onSecondaryContainer : c.onSurfaceVariant;
    look.icon = error ? c.error : c.primary;
    // A filled card has a border only on error, and being active changes nothing in its look.
    if (filled) {
        if (error)
            look.border = c.error;
        return look;
    }
    if (error)
        look.border = selected ? (active ? opacity80(c.error) : opacity60(c.error))
                               : (active ? opacity38(c.error) : opacity30(c.error));
    else
        look.border = selected ? (active ? opacity80(c.primary) : c.primary)
                               : (active ? opacity60(c.primary) : c.surfaceContainerHighest);
    return look;
}

// The pressable body of a card; its owner holds the looks.
class CardSurface : public KitButton {
public:
    // Reads the card's props while the card is still being built. This works because _props is
    // declared, and so initialised, before _surface.
    explicit CardSurface(CommonCard *card) : KitButton(card), _card(card)
    {
        if (card->_props.pressable)
            _layer = new StateLayer(this);
        // Has Qt send the HoverEnter and HoverLeave that event() refreshes on.
        setAttribute(Qt::WA_Hover);
        // A card fills the room its owner gives it.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        if (card->_props.pressable) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::TabFocus);
        } else {
            setFocusPolicy(Qt::NoFocus);
        }
    }

    [[nodiscard]] bool isActive() const
    {
        // A card that is not pressable is never active, even with the pointer over it.
        return _card->_props.pressable && (underMouse() || isDown() || hasFocus());
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        // The header and body set the size through the layout; the button adds nothing of its own.
        return layout() ? layout()->sizeHint() : QSize();
    }
    [[nodiscard]] QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QSize();
    }

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Hover and focus feed isActive, so the look has to be worked out again.
            _card->_refresh();
            break;
        default:
            break;
        }
        return QAbstractButton::event(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (!_card->_props.pressable) {
            // An ignored press goes on to the parent widget, and the button does not go down.
            event->ignore();
            return;
        }
        // When pressQuietly returns true the button's own handling is skipped; moves and releases
        // follow the same pattern.
        if (!pressQuietly(*this, event))
            QAbstractButton::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!moveQuietly(*this, event))
            QAbstractButton::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!releaseQuietly(*this, event))
            QAbstractButton::mouseReleaseEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractButton::resizeEvent(event);
        // No layout manages the overlay, so its geometry is set by hand, here and in
        // setSelectionOverlay.
        if (_card->_overlay)
            _card->_overlay->setGeometry(rect());
    }

    void paintEvent(QPaintEvent *) override
    {
        const CardLook look = _card->look();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = _card->outline();
        fillShape(painter, shape, look.background);
        if (_layer)
            _layer->paintTint(painter, shape, look.foreground);
        if (look.border) {
            // The line sits inside the outline, like a border side does.
            painter.save();
            painter.setClipPath(shape);
            painter.setPen(QPen(*look.border, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(shape);
            painter.restore();
        }
        // Painted after restore, so the border's clip does not cut the ring.
        if (_layer)
            _layer->focusRing().paint(painter, shape);
    }

private:
    CommonCard *_card;
    StateLayer *_layer = nullptr;
};

CommonCard::CommonCard(QWidget *child, CommonCardProps props, QWidget *parent)
    : QWidget(parent)
    , _props(std::move(props))
    , _surface(new CardSurface(this))
{
    auto *column = new QVBoxLayout(_surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_props.info) {
        QMarginsF headerPadding = baseInfoEdgeInsets();
        headerPadding.setBottom(0);
        _header = new InfoHeader(*_props.info, {}, headerPadding);
        column->addWidget(_header);
    }
    auto *body = new QWidget;
    hostChild(body, child);
    // hostChild has to run first, as the margins go on the layout it leaves on body.
    body->layout()->setContentsMargins(rounded(_props.padding));
    // The stretch of 1 gives spare height to the body rather than to the header.
    column->addWidget(body, 1);
    if (_props.enter)
        hostChild(this, new FadeScaleEnterBox(_surface));
    else
        hostChild(this, _surface);
    connect(_surface, &QAbstractButton::pressed, this, [this] { _refresh(); });
    connect(_surface, &QAbstractButton::released, this, [this] { _refresh(); });
    connect(_surface, &QAbstractButton::clicked, this, [this] {
        // surface() hands out the button, and a call to its click() does not pass through
        // mousePressEvent, so pressable is checked again here.
        if (_props.pressable)
            Q_EMIT pressed();
    });
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] { _refresh(); });
    _refresh();
}

void CommonCard::setSelected(bool selected)
{
    if (selected == _props.selected)
        return;
    _props.selected = selected;
    _refresh();
}

void CommonCard::setError(bool error)
{
    if (error == _props.error)
        return;
    _props.error = error;
    _refresh();
}

void CommonCard::setSelectionOverlay(QWidget *overlay)
{
    // The old overlay goes when another takes its place; passing null just removes it.
    delete _overlay;
    _overlay = overlay;
    if (overlay) {
        // Qt hides a widget when its parent is set; _refresh below shows it again if the card is
        // selected.
        overlay->setParent(_surface);
        overlay->setGeometry(_surface->rect());
    }
    _refresh();
}

CardLook CommonCard::look() const
{
    return cardLook(_props.type, _props.selected, _props.error, _surface->isActive(), tokens().colors);
}

QPainterPath CommonCard::outline() const
{
    const QRectF box = _surface->rect();
    // A custom shape wins, and the radius is then ignored.
    if (_props.shape)
        return _props.shape(box);
    return roundedSuperellipse(box, _props.radius.value_or(kDefaultRadius));
}

QAbstractButton *CommonCard::surface() const
{
    return _surface;
}

void CommonCard::_refresh()
{
    const CardLook l = look();
    QPalette palette = _surface->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, l.foreground);
    // A new palette goes down to every child: only when it really is new.
    if (palette != _surface->palette())
        _surface->setPalette(palette);
    if (_overlay) {
        _overlay->setVisible(_props.selected);
        // Keeps the overlay above the header and body, which are its siblings.
        _overlay->raise();
    }
    _surface->update();
}

} // namespace marigold
