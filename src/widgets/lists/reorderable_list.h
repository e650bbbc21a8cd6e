#pragma once

// A column of rows the user reorders by dragging: a long press on a row
// lifts a copy of it, the other rows make room where it would land, and the
// release reports the move.

#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace marigold {

class AnimationController;
class LongPressRecognizer;
class Scheduler;

// Where the dragged row lands among the others: the number of other rows
// whose middle lies above the middle of the dragged copy.
[[nodiscard]] int reorderSlot(const QList<double> &otherCentres, double draggedCentre);
// The new index a drop reports, counted before the row is taken out: a row
// moved down reports one more than the index it ends at.
[[nodiscard]] int reportedNewIndex(int oldIndex, int slot);

class ReorderableList : public QWidget {
    Q_OBJECT
public:
    // Makes the copy that follows the pointer for the row at the index.
    using ProxyBuilder = std::function<QWidget *(int index)>;

    explicit ReorderableList(QMarginsF padding = {}, Scheduler *scheduler = nullptr, QWidget *parent = nullptr);

    // Replaces the rows (the old ones are deleted).
    void setRows(const QList<QWidget *> &rows);
    [[nodiscard]] const QList<QWidget *> &rows() const { return _rows; }
    void setProxyBuilder(ProxyBuilder builder) { _proxyBuilder = std::move(builder); }

    [[nodiscard]] bool isDragging() const { return _dragIndex >= 0; }
    [[nodiscard]] QWidget *proxy() const { return _proxy; }

    // The drag by hand, as the pointer does it (positions in this widget).
    void startDrag(int index, QPointF at);
    void dragTo(QPointF at);
    void drop();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

Q_SIGNALS:
    void reordered(int oldIndex, int newIndex);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] double _rowHeight(QWidget *row, double width) const;
    [[nodiscard]] int _slot() const;
    void _layout();

    QMarginsF _padding;
    QList<QWidget *> _rows;
    ProxyBuilder _proxyBuilder;
    LongPressRecognizer *_longPress;
    AnimationController *_lift;
    QPointer<QWidget> _proxy;
    int _dragIndex = -1;
    double _grabOffset = 0; // pointer y within the row
    double _proxyTop = 0;
};

} // namespace marigold
