/*
 * Builds a card around a list tile whose trailing slot holds a check box, and reports the two
 * kinds of click through separate callbacks. Everything is wired once in the constructor.
 */
#include "widgets/lists/common_selected_list_item.h"

#include "widgets/controls/common_card.h"
#include "widgets/controls/common_check_box.h"
#include "widgets/layout/host_child.h"
#include "widgets/lists/list_tile.h"
#include "widgets/theme/theme_scope.h"

#include <QLayout>

namespace marigold {

namespace {

constexpr double kSelectedRadius = 18;
constexpr double kCheckBoxBox = 24;

} // namespace

CommonSelectedListItem::CommonSelectedListItem(bool selected, QString title, std::function<void()> onSelected,
                                               std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent), _checkBox(new CommonCheckBox(selected))
{
    auto *box = new QWidget;
    box->setFixedSize(int(kCheckBoxBox), int(kCheckBoxBox));
    _checkBox->setParent(box);
    // No layout manages this box, so the check box is centred by hand: a 20 wide hint in the 24
    // wide box lands at x = 2.
    _checkBox->move((box->width() - _checkBox->sizeHint().width()) / 2,
                    (box->height() - _checkBox->sizeHint().height()) / 2);
    connect(_checkBox, &CommonCheckBox::changed, this, [onSelected = std::move(onSelected)](bool) {
        if (onSelected)
            onSelected();
    });
    ListTileMetrics metrics;
    metrics.contentPadding = {16, 0, 16, 0};
    metrics.minVerticalPadding = 12;
    metrics.minTileHeight = currentMeasure().bodyMediumHeight() + 32;
    _tile = new ListTile({.title = std::move(title), .trailing = box, .metrics = metrics});
    // Whether the card is pressable is read here, before onPressed is moved into the handler below
    // and can no longer be tested.
    _card = new CommonCard(_tile, {.selected = selected,
                                   .pressable = bool(onPressed),
                                   .type = CommonCardType::filled,
                                   .radius = kSelectedRadius});
    connect(_card, &CommonCard::pressed, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    hostChild(this, _card);
    // Must follow hostChild, which creates the layout and sets its margins to zero.
    layout()->setContentsMargins(16, 4, 16, 4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace marigold
