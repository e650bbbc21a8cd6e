/*
 * Makes rows and list columns replaceable while the page stays up. SettingRow swaps in a new item
 * from its builder, and refillList swaps a whole column; both hide the old widget at once but
 * delete it later, and carry over focus or scroll position.
 */
#include "views/common/setting_row.h"

#include "widgets/controls/common_switch.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"
#include "widgets/lists/list_tile.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace marigold {

ListItem *selfAwareRow(ListItemProps props, std::function<void(QPointer<QWidget> row)> onTap)
{
    // The tap is stored before the row exists, so it shares a null pointer that is filled in once
    // the row is made.
    auto self = std::make_shared<QPointer<QWidget>>();
    props.onTap = [self, onTap = std::move(onTap)] { onTap(*self); };
    auto *row = new ListItem(std::move(props));
    *self = row;
    return row;
}

void refillList(QScrollArea *list, const QList<QWidget *> &parts)
{
    QScrollArea *built = generateListView(parts);
    // Taken out before the temporary list is deleted, which would otherwise destroy the column
    // too.
    QWidget *column = built->takeWidget();
    delete built;
    const int offset = list->verticalScrollBar()->value();
    if (QWidget *old = list->takeWidget()) {
        old->hide();
        // A row's own dialog may still be finishing.
        old->deleteLater();
    }
    list->setWidget(column);
    // Sizes the column first, because setValue clamps to the scroll range.
    column->adjustSize();
    list->verticalScrollBar()->setValue(offset);
}

SettingRow::SettingRow(Builder build, QWidget *parent) : QWidget(parent), _build(std::move(build))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rebuild();
}

void SettingRow::rebuild()
{
    ListItem *old = _item;
    // A keyboard user who flipped the switch keeps the focus on the new one.
    const QWidget *focus = QApplication::focusWidget();
    // Noted before the swap, since hiding the old item loses the focus.
    const bool hadFocus = old && focus && old->isAncestorOf(focus);
    const bool onSwitch = hadFocus && old->switchControl() && focus == old->switchControl();
    _item = _build();
    _item->setParent(this);
    if (!objectName().isEmpty())
        _item->setObjectName(objectName() + QStringLiteral(".item"));
    if (old) {
        // replaceWidget hands back the old layout item, which the caller owns; the widget itself
        // is not deleted by this.
        delete layout()->replaceWidget(old, _item);
        old->hide();
        // Its own dialog may still be finishing.
        old->deleteLater();
    } else {
        layout()->addWidget(_item);
    }
    if (hadFocus) {
        QWidget *next = onSwitch && _item->switchControl() ? static_cast<QWidget *>(_item->switchControl())
                                                           : static_cast<QWidget *>(_item->tile());
        next->setFocus(Qt::OtherFocusReason);
    }
}

void SettingRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        rebuild();
}

} // namespace marigold
