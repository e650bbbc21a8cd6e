#pragma once

#include "widgets/paint/icons.h"

#include <QAbstractButton>
#include <QList>

#include <functional>
#include <optional>

namespace marigold {

class StateLayer;

struct PopupMenuItemData {
    QString label{};
    // None: the entry is disabled and shown faded.
    std::function<void()> onPressed{};
    std::optional<CommonIcon> icon{};
    // When not empty, the entry opens a sub-menu of these instead.
    QList<PopupMenuItemData> subItems{};
};

// One row of a menu.
class PopupMenuEntry : public QAbstractButton {
    Q_OBJECT
public:
    PopupMenuEntry(const PopupMenuItemData &item, bool dividerBelow, QWidget *parent = nullptr);

    [[nodiscard]] bool hasDividerBelow() const { return _divider; }
    // The colour of the icon and the label: faded when the entry does nothing.
    [[nodiscard]] QColor contentColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PopupMenuItemData _item;
    bool _divider;
    StateLayer *_layer;
};

} // namespace marigold
