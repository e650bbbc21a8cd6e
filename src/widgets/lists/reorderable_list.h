#pragma once

// A column of rows the user reorders by dragging: a long press on a row
// lifts a copy of it, the other rows make room where it would land, and the
// release reports the move.

#include "widgets/lists/lazy_list_view.h"

#include <QPointer>

#include <functional>

namespace marigold {

class AnimationController;
class LongPressRecognizer;
class Scheduler;

// Where the dragged row lands among the others, rows of one height
// `extent` whose first starts at `top`: the number of the `others` whose
// middle lies above the middle of the dragged copy, whose top is `draggedTop`.
[[nodiscard]] int reorderSlot(int others, double extent, double top, double draggedTop);
// The new index a drop reports, counted before the row is taken out: a row
// moved down reports one more than the index it ends at.
[[nodiscard]] int reportedNewIndex(int oldIndex, int slot);

// Built lazily like its base: only the rows in view exist, also while a row
// is dragged.
class ReorderableList : public LazyListView {
    Q_OBJECT
public:
    // Makes the copy that follows the pointer for the row at the index.
    using ProxyBuilder = std::function<QWidget *(int index)>;

    explicit ReorderableList(RowBuilder builder, QMarginsF padding = {}, Scheduler *scheduler = nullptr,
                             QWidget *parent = nullptr);
    ~ReorderableList() override;

    // A new number of rows ends a drag without a move.
    void setCount(int count) override;

    void setProxyBuilder(ProxyBuilder builder) { _proxyBuilder = std::move(builder); }

    [[nodiscard]] bool isDragging() const { return _dragIndex >= 0; }
    [[nodiscard]] QWidget *proxy() const { return _proxy; }

    // The drag by hand, as the pointer does it (positions in the viewport).
    void startDrag(int index, QPointF at);
    void dragTo(QPointF at);
    void drop();

Q_SIGNALS:
    void reordered(int oldIndex, int newIndex);

protected:
    [[nodiscard]] QRectF rowGeometry(int index) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] int _slot() const;
    void _cancelDrag();

    ProxyBuilder _proxyBuilder;
    LongPressRecognizer *_longPress;
    AnimationController *_lift;
    QPointer<QWidget> _proxy;
    int _dragIndex = -1;
    double _grabOffset = 0; // pointer y within the row
    double _proxyTop = 0;   // in the content
};

} // namespace marigold
