#pragma once

// The editing form of a grid: every card trembles and carries a delete
// button; a card dragged over another makes the others slide to the places
// the new order gives them, and on release it flies on a spring to its own
// place before the order is committed. After each committed change the owner
// is called back and reads `currentChildren`.

#include "common/completer.h"
#include "widgets/grid/grid.h"

#include <QMargins>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>

class QAbstractButton;
class QScrollArea;

namespace marigold {

class AnimationController;
class Debouncer;
class SuperGridCell;
class CardPicture;

struct SuperGridProps {
    QList<GridItem> children{};
    double mainAxisSpacing = 0;
    double crossAxisSpacing = 0;
    int crossAxisCount = 1;
    // After every committed change of the card list, and once at creation.
    std::function<void()> onUpdate{};
    // Runs the pause before a hovered card reorders; the shared one when none.
    Debouncer *debouncer = nullptr;
};

class SuperGrid : public QWidget {
    Q_OBJECT
public:
    explicit SuperGrid(SuperGridProps props, QWidget *parent = nullptr);
    ~SuperGrid() override;

    // The delete buttons stand out of the cards above and to the right; the
    // grid keeps this room inside its own bounds. An owner that shows a plain
    // grid in its place gives up as much of its padding, so cards stay put.
    [[nodiscard]] static QMargins overhang();

    // Appends a card; the grid rebuilds and the owner is called back.
    void handleAdd(GridItem item);
    // The committed cards, the very items given (their children unchanged).
    [[nodiscard]] const QList<GridItem> &currentChildren() const { return _current; }
    // Completes with true once the last dropped card has landed; without a
    // drop so far, on the next turn of the event loop.
    [[nodiscard]] Completer<bool> isTransformCompleter();
    [[nodiscard]] int length() const { return int(_items.size()); }
    [[nodiscard]] int crossCount() const { return _grid->metrics().crossAxisCount; }

    // The editing state, for tests and the gallery.
    [[nodiscard]] const QList<int> &order() const { return _order; }
    [[nodiscard]] int dragIndex() const { return _dragIndex; }
    [[nodiscard]] int targetPosition() const { return _targetPosition; }
    [[nodiscard]] bool isFlying() const { return _flying; }
    [[nodiscard]] Grid *grid() const { return _grid; }
    // The cell that holds item `index`, and its delete button.
    [[nodiscard]] QWidget *cellAt(int index) const;
    [[nodiscard]] QAbstractButton *deleteButtonAt(int index) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SuperGridCell;

    // The item cell: replaced as a whole on every change.
    void _setItems(QList<GridItem> items);
    void _rebuild();
    void _refreshLooks();
    void _initState();
    void _preTransformState();
    void _handleDragStarted(int index, QPoint globalPos);
    void _handleDragUpdate(QPoint globalPos);
    void _handleDragEnd();
    void _handleWill(int index);
    void _handleDelete(QWidget *child);
    void _nextDelete();
    void _transform(std::function<void()> done = {});
    void _applyDisplacements();
    void _applyShake();
    void _placeButtons();
    void _land();
    void _autoScroll();
    [[nodiscard]] QPointF _shownDisplacement(int index) const;
    [[nodiscard]] int _cellIndexAt(QPoint gridPos) const;

    struct Displacement {
        QPointF from;
        QPointF to;
    };

    SuperGridProps _props;
    Grid *_grid;
    QList<GridItem> _items;
    QList<GridItem> _current;
    QList<SuperGridCell *> _cells;
    QList<int> _order;

    // Measured when a drag or a delete starts, in grid coordinates.
    QList<QSizeF> _sizes;
    QList<QPointF> _offsets;
    QSizeF _gridSize;

    int _pressIndex = -1;
    QPoint _pressGlobal;
    QPoint _lastPointer;
    int _dragIndex = -1;
    int _targetPosition = -1;
    int _hovered = -1;
    QSizeF _draggedSize;
    QPointF _destination;
    QRectF _dragRect; // in global coordinates
    QPointer<CardPicture> _feedback;
    QPointF _feedbackOffset; // from the pointer to the feedback's corner
    QPointer<QScrollArea> _scrollArea;

    bool _flying = false;
    QPointF _flyFrom;
    CardPicture *_flyingCard = nullptr;
    std::optional<Completer<bool>> _dropCompleter;
    QList<GridItem> _landing;

    std::map<int, Displacement> _displacements;
    std::function<void()> _afterTransform;
    QList<QPointer<QWidget>> _pendingDeletes;
    bool _deleting = false;

    AnimationController *_transformController;
    AnimationController *_flyController;
    AnimationController *_shakeController;
};

} // namespace marigold
