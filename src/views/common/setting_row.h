#pragma once

// A setting row that follows one value: it is built again whenever that value
// changes, whoever changed it, and when the language changes. The row's
// builder reads the value itself, so it always shows the stored one.

#include "state/container.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace marigold {

class ListItem;
struct ListItemProps;

// A plain row whose tap is told the row, so that what the tap starts can say
// nothing once the row is gone.
[[nodiscard]] ListItem *selfAwareRow(ListItemProps props, std::function<void(QPointer<QWidget> row)> onTap);

// Puts a new column of the parts into a list made by generateListView, in
// place of the one it showed, at the same scroll position.
void refillList(QScrollArea *list, const QList<QWidget *> &parts);

class SettingRow : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<ListItem *()>;

    template<typename T>
    SettingRow(StateContainer &container, const Provider<T> &watched, Builder build, QWidget *parent = nullptr)
        : SettingRow(std::move(build), parent)
    {
        container.watchWith(this, watched, [this](const T &, const T &) { rebuild(); });
    }

    [[nodiscard]] ListItem *item() const { return _item; }
    void rebuild();

protected:
    void changeEvent(QEvent *event) override;

private:
    SettingRow(Builder build, QWidget *parent);

    Builder _build;
    ListItem *_item = nullptr;
};

} // namespace marigold
