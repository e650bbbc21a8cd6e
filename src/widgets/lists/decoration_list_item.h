#pragma once

// The rows of the editable lists: cards whose outer corners follow their
// place in the group, plain or with a round selection check box.

#include "models/enums.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace marigold {

class CommonCard;
class CommonCheckBox;
class ItemPositionProvider;
class ListDivider;
class ListTile;

// How a grouped row is drawn at its place: the radius of its top and bottom
// corners and whether a divider closes it. The dragged copy has square
// corners and no divider; a row in error has no divider.
struct DecorationShape {
    double topRadius = 0;
    double bottomRadius = 0;
    bool divider = true;
    bool operator==(const DecorationShape &) const = default;
};
[[nodiscard]] DecorationShape decorationShape(ItemPosition position, bool isProxy, bool error);

struct DecorationListItemProps {
    QString title{};
    std::optional<QString> subtitle{};
    QWidget *trailing = nullptr;
    bool selected = false;
    std::optional<double> horizontalTitleGap{};
    QMarginsF contentPadding{16, 0, 16, 0};
    std::function<void()> onTap{};
    // 6 when absent.
    std::optional<double> minVerticalPadding{};
    bool error = false;
    // Texts on one line, cut short (the rows of a long list).
    bool singleLine = false;
};

// A row drawn as a filled card. It reads its place from the nearest
// position mark above it (a lone middle row without one) and whether it is
// the dragged copy; the dragged copy takes no taps.
class DecorationListItem : public QWidget {
    Q_OBJECT
public:
    explicit DecorationListItem(DecorationListItemProps props, QWidget *parent = nullptr);

    [[nodiscard]] CommonCard *card() const { return _card; }
    [[nodiscard]] ListTile *tile() const { return _tile; }
    [[nodiscard]] ItemPosition position() const { return _position; }
    [[nodiscard]] bool isProxy() const { return _proxy; }
    [[nodiscard]] DecorationShape shape() const { return decorationShape(_position, _proxy, _props.error); }
    [[nodiscard]] bool showsDivider() const;

    // What a tap on the row does (nothing for the dragged copy).
    void tap();
    void setSelected(bool selected);

protected:
    bool event(QEvent *event) override;
    void setOnTap(std::function<void()> onTap);

private:
    void _readMarks();
    void _refresh();

    DecorationListItemProps _props;
    CommonCard *_card;
    ListTile *_tile;
    ListDivider *_divider;
    QPointer<ItemPositionProvider> _mark;
    ItemPosition _position = ItemPosition::middle;
    bool _proxy = false;
};

struct SelectedDecorationListItemProps {
    bool selected = false;
    bool isSelecting = false;
    QString title{};
    std::optional<QString> subtitle{};
    std::function<void()> onSelected{};
    std::function<void()> onTap{};
    std::optional<double> horizontalTitleGap{};
    bool error = false;
    std::optional<double> minVerticalPadding{};
    bool singleLine = false;
};

// A grouped row with a round check box at its end. A tap selects while the
// list is in selection mode and opens the row otherwise; the check box
// always selects.
class SelectedDecorationListItem : public DecorationListItem {
    Q_OBJECT
public:
    explicit SelectedDecorationListItem(SelectedDecorationListItemProps props, QWidget *parent = nullptr);

    [[nodiscard]] CommonCheckBox *checkBox() const { return _checkBox; }
    [[nodiscard]] bool isSelecting() const { return _isSelecting; }
    // A new selection state in place, without building the row again.
    void setSelection(bool selected, bool isSelecting);

private:
    CommonCheckBox *_checkBox;
    std::function<void()> _onSelected;
    std::function<void()> _onTap;
    bool _isSelecting;
};

} // namespace marigold
