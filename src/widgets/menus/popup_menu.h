#pragma once

// The menu shown in a popup. Its entries may open a sub-menu that slides in
// place of the list.

#include "widgets/menus/popup_menu_entry.h"

#include <QWidget>

namespace marigold {

class AnimatedCrossSlide;

// A card listing the entries; an entry with sub-items slides its sub-menu in,
// whose back button slides the list back. Up and Down (and Home and End) move
// the focus over the enabled entries, round from the last to the first.
class CommonPopupMenu : public QWidget {
    Q_OBJECT
public:
    explicit CommonPopupMenu(QList<PopupMenuItemData> items, QWidget *parent = nullptr);

    [[nodiscard]] bool showsSubMenu() const;
    // The rows of the list in front: the main list or the sub-menu.
    [[nodiscard]] QList<PopupMenuEntry *> entries() const;
    [[nodiscard]] QAbstractButton *backButton() const { return _back; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] QWidget *_list(const QList<PopupMenuItemData> &items);
    void _openSubMenu(const PopupMenuItemData &item);
    // Moves the focus on from an entry for an arrow, Home or End; false for
    // any other key.
    bool _moveFocus(PopupMenuEntry *from, int key);

    QWidget *_scroll;
    AnimatedCrossSlide *_slide;
    QWidget *_main;
    QWidget *_sub;
    QAbstractButton *_back = nullptr;
    QWidget *_subList = nullptr;
};

} // namespace marigold
