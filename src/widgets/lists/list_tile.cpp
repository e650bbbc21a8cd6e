/*
 * Measures, places and paints a list row, and paints the line between rows. The free functions are
 * plain geometry over sizes; ListTile feeds them the size hints of its parts and the measured
 * texts. Size questions from Qt, the placing of the parts and the painting go through layoutFor,
 * so they agree on one result, kept in _measured. That cache is keyed by the width and the sizes
 * of the two parts, so a change of the texts or the theme must reset it before _place runs.
 */
#include "widgets/lists/list_tile.h"

#include "widgets/controls/state_layer.h"
#include "widgets/theme/theme_scope.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace marigold {

namespace {

constexpr double kOneLineHeight = 56;
constexpr double kTwoLineHeight = 72;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
// A line box may be taller than the font: the text sits in its middle.
constexpr int kDrawFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

bool isPresent(QSizeF size)
{
    return size.width() > 0 || size.height() > 0;
}

QSizeF sizeOf(const QWidget *part)
{
    // isHidden is true for a part hidden itself, not for one whose row is merely not shown yet, so
    // a row can be measured before it appears.
    if (!part || part->isHidden())
        return {};
    const QSize hint = part->sizeHint().expandedTo(part->minimumSize());
    return QSizeF(hint);
}

QSizeF textSize(const QString &text, const TextStyle &style, double width, bool singleLine)
{
    if (text.isEmpty() || width <= 0)
        return {};
    const QFontMetricsF fm(style.font);
    if (singleLine)
        return {std::min(fm.horizontalAdvance(text), width), std::max(fm.height(), style.lineHeight)};
    const QRectF box = fm.boundingRect(QRectF(0, 0, width, 1e6), kTextFlags, text);
    // The line height is a floor for the whole box, not for each wrapped line: with 24, lines that
    // come to 38 stay 38.
    return {std::min(box.width(), width), std::max(box.height(), style.lineHeight)};
}

} // namespace

// With the default metrics, a width of 360, a leading part 24 wide and a trailing part 48 wide,
// the left takes 16 + 24 + 16 = 56 and the right 24 + 48 + 16 = 88, which leaves 216. The left sum
// must match the one in listTileLayout, or the texts would run into the trailing part.
double listTileTextWidth(double width, const ListTileMetrics &m, QSizeF leading, QSizeF trailing)
{
    double left = m.contentPadding.left();
    if (isPresent(leading))
        left += std::max(leading.width(), m.minLeadingWidth) + m.horizontalTitleGap;
    double right = m.contentPadding.right();
    if (isPresent(trailing))
        right += trailing.width() + m.horizontalTitleGap;
    return std::max(0.0, width - left - right);
}

// With the default metrics, a title 24 high and a subtitle 20 high need 44 + 24 = 68, so the row
// takes the minimum of 72. Its middle is 36, the title starts at 14 and the subtitle at 38.
ListTileLayout listTileLayout(double width, const ListTileMetrics &m, QSizeF leading, QSizeF title, QSizeF subtitle,
                              QSizeF trailing)
{
    const double minHeight = m.minTileHeight.value_or(isPresent(subtitle) ? kTwoLineHeight : kOneLineHeight);
    // An absent part may come as an invalid size (-1 by -1).
    auto heightOf = [](QSizeF size) { return isPresent(size) ? size.height() : 0.0; };
    const double textHeight = heightOf(title) + heightOf(subtitle);
    // The vertical padding surrounds just the texts: with no content padding above and below, a
    // trailing part 72 high makes a row of 72, not 96.
    const double inner =
        std::max({textHeight + 2 * m.minVerticalPadding, leading.height(), trailing.height()});
    const double height = std::max(minHeight, inner + m.contentPadding.top() + m.contentPadding.bottom());
    const double middle = m.contentPadding.top() + (height - m.contentPadding.top() - m.contentPadding.bottom()) / 2;

    ListTileLayout out;
    out.height = height;
    double textLeft = m.contentPadding.left();
    if (isPresent(leading)) {
        out.leading = QRectF(QPointF(m.contentPadding.left(), middle - leading.height() / 2), leading);
        textLeft += std::max(leading.width(), m.minLeadingWidth) + m.horizontalTitleGap;
    }
    if (isPresent(trailing))
        out.trailing = QRectF(QPointF(width - m.contentPadding.right() - trailing.width(), middle - trailing.height() / 2),
                              trailing);
    const double textWidth = listTileTextWidth(width, m, leading, trailing);
    const double top = middle - textHeight / 2;
    out.title = QRectF(textLeft, top, textWidth, heightOf(title));
    if (isPresent(subtitle))
        out.subtitle = QRectF(textLeft, top + heightOf(title), textWidth, subtitle.height());
    return out;
}

ListTile::ListTile(ListTileProps props, QWidget *parent)
    : QAbstractButton(parent), _props(std::move(props)), _leading(_props.leading), _trailing(_props.trailing),
      _layer(new StateLayer(this))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (QWidget *part : {_leading.data(), _trailing.data()}) {
        if (part)
            part->setParent(this);
    }
    // From here the QPointers are the record of the parts: they turn null when a part is deleted
    // elsewhere, where the raw pointers would dangle.
    _props.leading = _props.trailing = nullptr;
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        // Fonts and line heights come from the theme but are no part of the cache key, so the old
        // layout has to go first.
        _measured.reset();
        updateGeometry();
        _place();
        update();
    });
}

void ListTile::setTappable(bool tappable)
{
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover, tappable);
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void ListTile::setTexts(QString title, std::optional<QString> subtitle)
{
    // Unchanged texts keep the cached layout and the prepared lines. A missing subtitle and an
    // empty one compare as different, though both take no room.
    if (title == _props.title && subtitle == _props.subtitle)
        return;
    _props.title = std::move(title);
    _props.subtitle = std::move(subtitle);
    _measured.reset();
    updateGeometry();
    _place();
}

void ListTile::setTrailing(QWidget *trailing)
{
    // The new part must not be the one already held, which is deleted here. The cache needs no
    // reset, as the part's size is in its key.
    delete _trailing.data();
    _trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        // Qt hides a widget that moves to a visible parent, and a hidden part would measure as
        // absent.
        trailing->show();
    }
    updateGeometry();
    _place();
}

ListTileLayout ListTile::layoutFor(double width) const
{
    const Theme &t = tokens();
    const QSizeF leading = sizeOf(_leading);
    const QSizeF trailing = sizeOf(_trailing);
    if (_measured && _measured->width == width && _measured->leading == leading && _measured->trailing == trailing)
        return _measured->layout;
    const double textWidth = listTileTextWidth(width, _props.metrics, leading, trailing);
    const bool one = _props.metrics.singleLine;
    const QSizeF title = textSize(_props.title, t.text.bodyLarge, textWidth, one);
    const QSizeF subtitle = _props.subtitle ? textSize(*_props.subtitle, t.text.bodyMedium, textWidth, one) : QSizeF();
    const ListTileLayout layout = listTileLayout(width, _props.metrics, leading, title, subtitle, trailing);
    // One entry is kept: asking for another width, as minimumSizeHint does with 200, replaces it
    // and drops the lines prepared for painting.
    _measured = Measured{width, leading, trailing, layout, {}, {}};
    return layout;
}

QSize ListTile::sizeHint() const
{
    const Theme &t = tokens();
    const QSizeF leading = sizeOf(_leading);
    const QSizeF trailing = sizeOf(_trailing);
    const ListTileMetrics &m = _props.metrics;
    // As wide as the texts on one line, within reason.
    double textWidth = QFontMetricsF(t.text.bodyLarge.font).horizontalAdvance(_props.title);
    if (_props.subtitle)
        textWidth = std::max(textWidth, QFontMetricsF(t.text.bodyMedium.font).horizontalAdvance(*_props.subtitle));
    textWidth = std::min(textWidth, 480.0);
    const double fixed = m.contentPadding.left() + m.contentPadding.right() +
                         (leading.isEmpty() ? 0 : std::max(leading.width(), m.minLeadingWidth) + m.horizontalTitleGap) +
                         (trailing.isEmpty() ? 0 : trailing.width() + m.horizontalTitleGap);
    const int width = int(std::ceil(fixed + textWidth));
    return {width, heightForWidth(width)};
}

QSize ListTile::minimumSizeHint() const
{
    // Width 0 lets a layout shrink the row. The height is taken at 200, since at 0 the texts would
    // have no room and count as absent.
    return {0, int(std::ceil(layoutFor(200).height))};
}

int ListTile::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width).height));
}

void ListTile::resizeEvent(QResizeEvent *)
{
    _place();
}

bool ListTile::event(QEvent *event)
{
    // The row has no QLayout of its own, so Qt posts this event to it when a part's size hint
    // changes or a part is shown or hidden.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        _place();
    }
    return QAbstractButton::event(event);
}

void ListTile::mousePressEvent(QMouseEvent *event)
{
    if (!_tappable) {
        // The press goes on to the parent and the button does not go down, so no click follows.
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void ListTile::_place()
{
    const ListTileLayout layout = layoutFor(width());
    if (_leading)
        _leading->setGeometry(layout.leading.toRect());
    if (_trailing)
        _trailing->setGeometry(layout.trailing.toRect());
    update();
}

void ListTile::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &t = tokens();
    if (_tappable) {
        QPainterPath shape;
        shape.addRect(QRectF(rect()));
        _layer->paint(painter, shape, t.colors.onSurface);
    }
    // This call also fills _measured for the current width, which the draw calls below
    // dereference.
    const ListTileLayout layout = layoutFor(width());
    const bool one = _props.metrics.singleLine;
    // A repaint of a part (a check box, a ripple) need not draw the texts.
    auto draw = [&](const QRectF &box, const QString &text, std::optional<QStaticText> &line) {
        if (!event->rect().intersects(box.toAlignedRect()))
            return;
        if (!one) {
            painter.drawText(box, kDrawFlags, text);
            return;
        }
        const QFontMetricsF metrics(painter.font());
        if (!line) {
            // Cut and prepared once, then reused until _measured is replaced. The painter's font
            // must be set before draw is called, as the cut depends on it.
            line.emplace(metrics.elidedText(text, Qt::ElideRight, box.width()));
            line->setTextFormat(Qt::PlainText);
            line->prepare(painter.transform(), painter.font());
        }
        // In the middle of its box, as the wrapping form places it.
        painter.drawStaticText(QPointF(box.left(), box.top() + (box.height() - metrics.height()) / 2), *line);
    };
    painter.setFont(t.text.bodyLarge.font);
    painter.setPen(t.colors.onSurface);
    draw(layout.title, _props.title, _measured->title);
    if (_props.subtitle) {
        painter.setFont(t.text.bodyMedium.font);
        painter.setPen(t.colors.onSurfaceVariant);
        draw(layout.subtitle, *_props.subtitle, _measured->subtitle);
    }
}

ListDivider::ListDivider(double indent, double endIndent, bool transparent, double height, QWidget *parent)
    : QWidget(parent), _indent(indent), _endIndent(endIndent), _transparent(transparent)
{
    setFixedHeight(int(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ListDivider::paintEvent(QPaintEvent *)
{
    // A transparent divider still takes its height, so it acts as a gap.
    if (_transparent)
        return;
    QPainter painter(this);
    painter.fillRect(QRectF(_indent, 0, width() - _indent - _endIndent, 1), tokens().colors.outlineVariant);
}

} // namespace marigold
