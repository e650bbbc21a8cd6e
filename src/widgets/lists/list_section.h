#pragma once

// Section headers and the builders that join rows and headers into groups.

#include "models/enums.h"

#include <QList>
#include <QMarginsF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace marigold {

class LazyListView;

// A section's title (and second line) at the start, its actions at the end.
class ListHeader : public QWidget {
    Q_OBJECT
public:
    explicit ListHeader(QString title, std::optional<QString> subtitle = std::nullopt,
                        const QList<QWidget *> &actions = {}, std::optional<QMarginsF> padding = std::nullopt,
                        QWidget *parent = nullptr);

    [[nodiscard]] const QString &title() const { return _title; }
    [[nodiscard]] const std::optional<QString> &subtitle() const { return _subtitle; }
    // listHeaderPadding when none was given.
    [[nodiscard]] QMarginsF padding() const { return _padding; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QSizeF _textsSize() const;

    QString _title;
    std::optional<QString> _subtitle;
    QMarginsF _padding;
    QWidget *_actions = nullptr;
};

// The header padding of a section that opens a page: the top is 8 (scaled
// with the text) instead of listHeaderPadding's.
[[nodiscard]] QMarginsF firstSectionHeaderPadding();

struct SectionOptions {
    bool isFirst = false;
    // A divider between each two items.
    bool separated = true;
    std::optional<QString> title{};
};

// The items (with dividers between them when separated), after a header when
// a title is given. No items: nothing at all, not even the header. The parts
// are new and unparented; the caller places them in a list.
[[nodiscard]] QList<QWidget *> generateSection(const QList<QWidget *> &items, const SectionOptions &options = {});

// Where the item at `index` stands in a group of `count`.
[[nodiscard]] ItemPosition itemPositionAt(int index, int count);

// A header (when there are items) over the items, each on a filled card,
// 2 apart; the group's outer corners are rounded more than the cards'.
[[nodiscard]] QWidget *generateSectionV2(const QList<QWidget *> &items, const QString &title);

// A header (when there are items) over the items, each told its position
// in the group so that only the group's outer corners are rounded.
[[nodiscard]] QWidget *generateSectionV3(const QList<QWidget *> &items, const QString &title);

// The items in a scrolling column, with 16 below the last.
[[nodiscard]] QScrollArea *generateListView(const QList<QWidget *> &items);
// A long list the same way: `count` rows of one height, each made by the
// builder only while it is in view.
[[nodiscard]] LazyListView *generateListView(int count, std::function<QWidget *(int index)> builder);

} // namespace marigold
