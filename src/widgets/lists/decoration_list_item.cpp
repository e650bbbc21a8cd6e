/*
 * Shows a list tile over a divider inside a card whose corners depend on the row's place in its
 * group. The row learns that place, and whether it is a drag proxy, from marks above it in the
 * widget tree; it reads them when polished or reparented and again when the position mark signals
 * a change. Each reading ends in a refresh of divider, cursor and painting. The selectable variant
 * adds a trailing check box and swaps the tap handler when selecting starts or stops.
 */
#include "widgets/lists/decoration_list_item.h"

#include "widgets/controls/common_card.h"
#include "widgets/controls/common_check_box.h"
#include "widgets/layout/host_child.h"
#include "widgets/layout/subtree_mark.h"
#include "widgets/lists/drag_markers.h"
#include "widgets/lists/list_tile.h"
#include "widgets/paint/shapes.h"
#include "widgets/theme/theme_scope.h"

#include <QEvent>
#include <QVBoxLayout>

namespace marigold {

namespace {

constexpr double kGroupRadius = 24;
constexpr double kDecorationMinHeight = 54;
constexpr double kDecorationMinVerticalPadding = 6;
constexpr double kDividerIndent = 14;

bool roundsTop(ItemPosition p)
{
    return p == ItemPosition::start || p == ItemPosition::startAndEnd;
}

bool roundsBottom(ItemPosition p)
{
    return p == ItemPosition::end || p == ItemPosition::startAndEnd;
}

} // namespace

// A start row gives {24, 0, true}, a middle row {0, 0, true}, an end row {0, 24, false} and a lone
// row {24, 24, false}. An error removes the divider but keeps the corners; a proxy has neither,
// whatever its position.
DecorationShape decorationShape(ItemPosition position, bool isProxy, bool error)
{
    if (isProxy)
        return {0, 0, false};
    return {roundsTop(position) ? kGroupRadius : 0, roundsBottom(position) ? kGroupRadius : 0,
            !error && !roundsBottom(position)};
}

DecorationListItem::DecorationListItem(DecorationListItemProps props, QWidget *parent)
    : QWidget(parent), _props(std::move(props))
{
    ListTileMetrics metrics;
    metrics.contentPadding = _props.contentPadding;
    if (_props.horizontalTitleGap)
        metrics.horizontalTitleGap = *_props.horizontalTitleGap;
    metrics.minVerticalPadding = _props.minVerticalPadding.value_or(kDecorationMinVerticalPadding);
    metrics.minTileHeight = kDecorationMinHeight;
    metrics.singleLine = _props.singleLine;
    _tile = new ListTile({.title = _props.title, .subtitle = _props.subtitle, .trailing = _props.trailing, .metrics = metrics});
    // The tile has been given this widget, so the stored props keep no second pointer to it.
    _props.trailing = nullptr;
    _divider = new ListDivider(kDividerIndent, kDividerIndent);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_tile);
    column->addWidget(_divider);

    _card = new CommonCard(content, {.selected = _props.selected,
                                     .error = _props.error,
                                     .pressable = bool(_props.onTap),
                                     .type = CommonCardType::filled,
                                     .shape = [this](const QRectF &box) {
                                         // The shape is worked out anew at each call, so a changed
                                         // position or proxy state needs only a repaint, not a new
                                         // card.
                                         const DecorationShape s = shape();
                                         return roundedSuperellipse(box, s.topRadius, s.bottomRadius);
                                     }});
    connect(_card, &CommonCard::pressed, this, &DecorationListItem::tap);
    hostChild(this, _card);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _refresh();
}

bool DecorationListItem::showsDivider() const
{
    // Asks for the explicit hidden flag, since isVisible would also be false while the row or its
    // window is not shown.
    return !_divider->isHidden();
}

void DecorationListItem::tap()
{
    // A proxy ignores taps even though it holds the same handler.
    if (!_proxy && _props.onTap)
        _props.onTap();
}

void DecorationListItem::setSelected(bool selected)
{
    _props.selected = selected;
    _card->setSelected(selected);
}

void DecorationListItem::setOnTap(std::function<void()> onTap)
{
    _props.onTap = std::move(onTap);
    _refresh();
}

bool DecorationListItem::event(QEvent *event)
{
    // Marks are found by walking up the parents, so they are read before the first show and again
    // whenever this row gets another parent.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange)
        _readMarks();
    return QWidget::event(event);
}

void DecorationListItem::_readMarks()
{
    // This method is also the slot for the mark's signal. followMark drops the connection to the
    // old mark when a nearer or different one is found, so a moved row stops hearing its former
    // group.
    ItemPositionProvider *mark =
        followMark(_mark, this, &ItemPositionProvider::positionChanged, &DecorationListItem::_readMarks);
    // Without a mark the row counts as a middle one: square corners and, unless it has an error, a
    // divider.
    _position = mark ? mark->position() : ItemPosition::middle;
    _proxy = ProxyDecoratorProvider::of(this) != nullptr;
    _refresh();
}

void DecorationListItem::_refresh()
{
    _divider->setHidden(!shape().divider);
    _card->surface()->setCursor(_proxy || !_props.onTap ? Qt::ArrowCursor : Qt::PointingHandCursor);
    _card->update();
    _card->surface()->update();
}

namespace {

// While selecting, a tap on the row does the same as the check box. Title and subtitle are moved
// out of props, but both callbacks are copied because the constructor still reads them afterwards.
DecorationListItemProps decorationPropsOf(SelectedDecorationListItemProps &props, CommonCheckBox *checkBox)
{
    std::function<void()> onTap = props.isSelecting ? props.onSelected : props.onTap;
    return {.title = std::move(props.title),
            .subtitle = std::move(props.subtitle),
            .trailing = checkBox,
            .selected = props.selected,
            .horizontalTitleGap = props.horizontalTitleGap,
            .contentPadding = {16, 0, 0, 0},
            .onTap = std::move(onTap),
            .minVerticalPadding = props.minVerticalPadding,
            .error = props.error,
            .singleLine = props.singleLine};
}

} // namespace

// The check box must exist before the base class is built, when no member can hold it yet, so it
// is passed in as the trailing widget and fetched back from the tile. The cast relies on that slot
// holding this very check box.
SelectedDecorationListItem::SelectedDecorationListItem(SelectedDecorationListItemProps props, QWidget *parent)
    : DecorationListItem(decorationPropsOf(props, new CommonCheckBox(props.selected)), parent),
      _checkBox(static_cast<CommonCheckBox *>(tile()->trailing())), _onSelected(props.onSelected),
      _onTap(props.onTap), _isSelecting(props.isSelecting)
{
    // Connected in both modes, so the check box calls onSelected even while a tap on the row runs
    // onTap.
    connect(_checkBox, &CommonCheckBox::changed, this, [this](bool) {
        if (_onSelected)
            _onSelected();
    });
}

void SelectedDecorationListItem::setSelection(bool selected, bool isSelecting)
{
    setSelected(selected);
    _checkBox->setValue(selected);
    // The handler is replaced only when the mode flips; a change of selection alone leaves it in
    // place.
    if (isSelecting != _isSelecting) {
        _isSelecting = isSelecting;
        setOnTap(isSelecting ? _onSelected : _onTap);
    }
}

} // namespace marigold
