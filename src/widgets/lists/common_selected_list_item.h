#pragma once

#include <QWidget>

#include <functional>

namespace marigold {

class CommonCard;
class CommonCheckBox;
class ListTile;

// A card row with a title and a round check box, 16 in from the sides.
class CommonSelectedListItem : public QWidget {
    Q_OBJECT
public:
    CommonSelectedListItem(bool selected, QString title, std::function<void()> onSelected,
                           std::function<void()> onPressed, QWidget *parent = nullptr);

    [[nodiscard]] CommonCard *card() const { return _card; }
    [[nodiscard]] CommonCheckBox *checkBox() const { return _checkBox; }
    [[nodiscard]] ListTile *tile() const { return _tile; }

private:
    CommonCard *_card;
    CommonCheckBox *_checkBox;
    ListTile *_tile;
};

} // namespace marigold
