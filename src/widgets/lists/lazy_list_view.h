#pragma once

// A scrolling column of rows of one height where only the rows in view
// exist: a row is built when it scrolls in and dropped when it scrolls out,
// so a list of a hundred thousand rows costs what its visible dozen cost.

#include <QAbstractScrollArea>
#include <QHash>
#include <QMarginsF>

#include <functional>
#include <optional>

namespace marigold {

// A run of row indexes, first to last inclusive; empty when last < first.
struct RowSpan {
    int first = 0;
    int last = -1;
    [[nodiscard]] bool isEmpty() const { return last < first; }
    [[nodiscard]] bool contains(int index) const { return index >= first && index <= last; }
    bool operator==(const RowSpan &) const = default;
};

// The rows of a list of `count` rows `extent` tall, starting `top` down the
// content, that meet the band [viewTop, viewTop + viewHeight) of the content.
[[nodiscard]] RowSpan rowsInBand(int count, double extent, double top, double viewTop, double viewHeight);
// How tall the whole content is: the rows and the padding above and below.
[[nodiscard]] double lazyListHeight(int count, double extent, const QMarginsF &padding);

class LazyListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Makes the row for an index; the list owns and places it.
    using RowBuilder = std::function<QWidget *(int index)>;

    explicit LazyListView(RowBuilder builder, QMarginsF padding = {}, QWidget *parent = nullptr);

    // A new number of rows: the rows in view are built anew.
    virtual void setCount(int count);
    [[nodiscard]] int count() const { return _count; }
    // Builds the rows in view anew (the data behind them changed).
    void rebuildRows();
    // Builds the row anew when it is in view.
    void rebuildRow(int index);

    // The height of every row: measured on the first row built at the
    // current width unless fixed here.
    void setRowExtent(std::optional<double> extent);
    [[nodiscard]] double rowExtent() const;
    [[nodiscard]] const QMarginsF &padding() const { return _padding; }

    // The row at the index while it is built, else none.
    [[nodiscard]] QWidget *rowAt(int index) const { return _rows.value(index); }
    // The index of a built row (or of a widget inside one), else -1.
    [[nodiscard]] int indexOf(const QWidget *widget) const;
    [[nodiscard]] RowSpan builtRows() const { return _built; }
    // Each built row in index order.
    void forEachRow(const std::function<void(QWidget *row, int index)> &fn) const;

    // Where a row's top lies in the content, and the content's top in view.
    [[nodiscard]] double rowTop(int index) const;
    [[nodiscard]] int scrollOffset() const;
    void scrollToRow(int index);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    // Where the row at the index sits, in viewport coordinates; a list that
    // moves rows around (a drag) places them itself.
    [[nodiscard]] virtual QRectF rowGeometry(int index) const;
    // A row kept even out of view (the one under a drag).
    void setPinnedRow(int index) { _pinned = index; }
    // Builds what is in view, drops what is not, and places the rows.
    void relayout();

    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _dropRow(int index);
    void _dropAll();
    void _updateRange();
    [[nodiscard]] double _innerWidth() const;

    RowBuilder _builder;
    QMarginsF _padding;
    int _count = 0;
    std::optional<double> _fixedExtent;
    mutable std::optional<double> _measured;
    mutable int _measuredWidth = -1;
    QHash<int, QWidget *> _rows;
    RowSpan _built;
    int _pinned = -1;
    bool _laying = false;
};

} // namespace marigold
