/*
 * Lets the user reorder and delete cards by wrapping each child in a cell inside a Grid. Moving a
 * pressed cell starts a drag; resting over another card changes only the order list, and the cards
 * slide by displacements while the item list stays as it was. On release a picture of the card
 * flies to its target, and the new list is applied when it lands. A delete shrinks the card,
 * slides the others together, then drops the item. These steps share the index, order and offset
 * fields, which are reset when a flight or a delete is over.
 */
#include "widgets/grid/super_grid.h"

#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/effects/animation_controller.h"
#include "widgets/effects/paint_transform.h"
#include "widgets/effects/spring.h"
#include "widgets/grid/skyline.h"
#include "widgets/layout/host_child.h"
#include "widgets/paint/shapes.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <numbers>
#include <numeric>

namespace marigold {

namespace {

// How far a delete button stands out above and to the right of its card. overhang() keeps the same
// room free at the edges of the whole widget.
constexpr double kOverhang = 8;
constexpr int kButtonBox = 24;
constexpr double kButtonIcon = 20;
constexpr double kShakeRadians = 0.012;
constexpr double kLeftBehindOpacity = 0.6;
constexpr double kCardRadius = 14;
constexpr double kFeedbackElevation = 6;
// The most the scroll bar moves for one pointer move, in pixels.
constexpr double kAutoScrollVelocity = 40;
constexpr auto kHoverPause = std::chrono::milliseconds(300);
const QString kHoverTag = QStringLiteral("handleWill");

const SpringSimulation &flightSpring()
{
    // Underdamped: the card overshoots slightly before it settles.
    static const SpringSimulation spring({1, 100, 10}, 0, 1, 0, {0.5, 0.001, 0.01});
    return spring;
}

// What a cell shows. _refreshLooks() picks it for each cell from the drag index and the flight
// flag.
enum class CellLook {
    deletable,  // trembles and offers its delete button
    bare,       // still, no button
    leftBehind, // the dragged card's place, faded
    empty,      // the dragged card's place while the card flies
};

} // namespace

// A picture of a card: the feedback under the pointer (raised) and the card
// that flies to its place.
class CardPicture : public QWidget {
public:
    CardPicture(QPixmap picture, double elevation, QWidget *parent) : QWidget(parent), _picture(std::move(picture)), _elevation(elevation)
    {
        // The picture lies under the pointer and must not catch the events meant for the cells.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A pixmap's size is in device pixels: 200 pixels at a ratio of 2 make a card of 100.
        const QSize size = _picture.size() / _picture.devicePixelRatio();
        resize(size.grownBy(QMargins(margin(), margin(), margin(), margin())));
        show();
        raise();
    }

    // Room around the card for its shadow.
    [[nodiscard]] int margin() const { return int(std::ceil(_elevation)); }
    // Takes the corner of the card, not of the widget, which starts a margin earlier: with an
    // elevation of 6, a card at (50, 40) puts the widget at (44, 34).
    void moveCardTo(QPointF topLeft) { move((topLeft - QPointF(margin(), margin())).toPoint()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card(margin(), margin(), width() - 2 * margin(), height() - 2 * margin());
        if (_elevation > 0)
            paintSoftShadow(painter, card, kCardRadius, _elevation, tokens().colors.shadow);
        painter.drawPixmap(card.topLeft(), _picture);
    }

private:
    QPixmap _picture;
    double _elevation;
};

// One card while editing: the pointer target for dragging, the holder that
// shrinks and fades the card away, and the delete button, which stands out
// of the card and therefore lives on the grid above it.
class SuperGridCell : public QWidget {
public:
    SuperGridCell(SuperGrid *grid, QWidget *child)
        : _grid(grid)
        , _child(child)
        , _holder(new QWidget)
        , _button(new CommonIconButton(CommonIcon::close, IconButtonStyle::filled, grid))
        , _controller(new AnimationController(std::chrono::milliseconds(300), this))
    {
        // Two layers let two paint transforms run at once: the holder shrinks and fades on delete,
        // while the cell around it trembles.
        hostChild(_holder, child);
        hostChild(this, _holder);
        // The card's own controls do not react while editing.
        _holder->setAttribute(Qt::WA_TransparentForMouseEvents);
        _button->setFixedSize(kButtonBox, kButtonBox);
        _button->setIconExtent(kButtonIcon);
        _button->setToolTip(AppLocalizations().delete_());
        connect(_button, &QAbstractButton::clicked, this, [this] { _handleDel(); });
        connect(_controller, &AnimationController::valueChanged, this, [this](double v) {
            // The card ends fully transparent at 0.4 of its size.
            const double t = curveAt(curves::easeIn(), v);
            PaintFrame frame;
            frame.opacity = lerp(1, 0, t);
            frame.scale = lerp(1, 0.4, t);
            paintTransformOf(_holder)->setFrame(frame);
        });
        // The grid hears of the delete only when the card has shrunk away, so the other cards do
        // not close the gap before that.
        connect(_controller, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
            if (status == AnimationStatus::completed && _grid)
                _grid->_handleDelete(_child);
        });
        // Mouse events pass through the holder and arrive at the cell, where the grid's event
        // filter turns them into drags.
        installEventFilter(grid);
    }
    // The button's parent is the grid, not the cell, so it would otherwise outlive its card.
    ~SuperGridCell() override { delete _button; }

    [[nodiscard]] QWidget *child() const { return _child; }
    [[nodiscard]] QAbstractButton *button() const { return _button; }
    [[nodiscard]] CellLook look() const { return _look; }

    void setLook(CellLook look)
    {
        _look = look;
        // A random factor from 0.7 to 1 gives each card its own swing, so they do not tremble as
        // one block.
        _shakeFactor = 0.7 + 0.3 * QRandomGenerator::global()->generateDouble();
        _holder->setVisible(look != CellLook::empty);
        _button->setVisible(look == CellLook::deletable && _showButton);
    }

    // Trembles by the shake angle (radians) times its own factor.
    void shake(double radians)
    {
        // The paint frame takes degrees: 0.012 radians at a factor of 1 is about 0.69 degrees.
        const double turn = _look == CellLook::deletable ? radians * _shakeFactor * 180 / std::numbers::pi : 0;
        const double opacity = _look == CellLook::leftBehind ? kLeftBehindOpacity : 1;
        PaintFrame frame;
        frame.opacity = opacity;
        frame.rotation = turn;
        paintTransformOf(this)->setFrame(frame);
    }

    void placeButton(QRect cell)
    {
        // For a cell at (0, 8) that is 100 wide, the button goes to (84, 0) and its right edge to
        // 108, which is 8 past the card. The cell must be given in the grid widget's coordinates,
        // as the button lives there.
        _button->setGeometry(QRect(int(cell.x() + cell.width() + kOverhang) - kButtonBox, int(cell.y() - kOverhang),
                                   kButtonBox, kButtonBox));
        _button->raise();
    }

    // A picture of the card at rest, for the drag feedback and the flight.
    [[nodiscard]] QPixmap picture()
    {
        // The tremble or fade is taken off for the grab and put back afterwards, so the screen
        // state is kept.
        const PaintFrame frame = paintTransformOf(this)->frame();
        paintTransformOf(this)->setFrame({});
        QPixmap out = grab();
        paintTransformOf(this)->setFrame(frame);
        return out;
    }

private:
    void _handleDel()
    {
        // Stays off for the rest of the cell's life, so a later setLook() cannot bring the button
        // back while the card shrinks.
        _showButton = false;
        _button->hide();
        _controller->forward();
    }

    QPointer<SuperGrid> _grid;
    QWidget *_child;
    QWidget *_holder;
    CommonIconButton *_button;
    AnimationController *_controller;
    CellLook _look = CellLook::deletable;
    bool _showButton = true;
    double _shakeFactor = 1;
};

SuperGrid::SuperGrid(SuperGridProps props, QWidget *parent)
    : QWidget(parent)
    , _props(std::move(props))
    , _grid(new Grid({_props.crossAxisCount, _props.mainAxisSpacing, _props.crossAxisSpacing}, {}, this))
    , _transformController(new AnimationController(std::chrono::milliseconds(300), this))
    , _flyController(new AnimationController(std::chrono::milliseconds(0), this))
    , _shakeController(new AnimationController(std::chrono::milliseconds(120), this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The pointer is used without a check from here on, so it is filled in once.
    if (!_props.debouncer)
        _props.debouncer = &debouncer();
    connect(_grid, &Grid::laidOut, this, [this] { _placeButtons(); });
    connect(_transformController, &AnimationController::valueChanged, this, [this] { _applyDisplacements(); });
    connect(_transformController, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        // The callback is taken out before it runs, because it calls _initState(), which clears
        // the member, and may start another slide, which stores a new callback there.
        if (status == AnimationStatus::completed && _afterTransform)
            std::exchange(_afterTransform, {})();
    });
    connect(_flyController, &AnimationController::valueChanged, this, [this](double v) {
        // Both ends of the flight are in the inner grid's coordinates, while the card is a child
        // of this widget, hence the added position. A value above 1 carries the card past its
        // destination: from x = 0 to 100, a value of 1.1 gives 110.
        if (_flyingCard)
            _flyingCard->moveCardTo(_grid->pos() + _flyFrom + (_destination - _flyFrom) * v);
    });
    connect(_flyController, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status == AnimationStatus::completed && _flying)
            _land();
    });
    connect(_shakeController, &AnimationController::valueChanged, this, [this] { _applyShake(); });
    _current = _props.children;
    _initState();
    _setItems(_props.children);
}

SuperGrid::~SuperGrid()
{
    // No reorder should be left waiting for a grid that is gone. The feedback picture belongs to
    // the window, so it does not go with this widget's children.
    _props.debouncer->cancel(kHoverTag);
    delete _feedback;
}

QMargins SuperGrid::overhang()
{
    return {0, int(kOverhang), int(kOverhang), 0};
}

void SuperGrid::handleAdd(GridItem item)
{
    QList<GridItem> next = _items;
    next.append(item);
    _setItems(next);
}

Completer<bool> SuperGrid::isTransformCompleter()
{
    // After a drop the caller gets that drop's completer, which _land() completes. Before the
    // first drop there is nothing to wait for, so a new one is completed on a later pass of the
    // event loop, when the caller already holds it.
    if (_dropCompleter)
        return *_dropCompleter;
    Completer<bool> next;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [next]() mutable { next.complete(true); },
                              Qt::QueuedConnection);
    return next;
}

QWidget *SuperGrid::cellAt(int index) const
{
    return index >= 0 && index < _cells.size() ? _cells[index] : nullptr;
}

QAbstractButton *SuperGrid::deleteButtonAt(int index) const
{
    return index >= 0 && index < _cells.size() ? _cells[index]->button() : nullptr;
}

int SuperGrid::heightForWidth(int width) const
{
    // The inner grid gets the width without the overhang, and the height grows by it: at a width
    // of 308 the cards are laid out in 300, and 8 is added on top.
    const QMargins m = overhang();
    return _grid->heightForWidth(width - m.left() - m.right()) + m.top() + m.bottom();
}

QSize SuperGrid::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void SuperGrid::resizeEvent(QResizeEvent *)
{
    _grid->setGeometry(rect().marginsRemoved(overhang()));
}

// Every change of the list comes through here. The update callback runs last, when the cells match
// the new items; it also runs once during construction.
void SuperGrid::_setItems(QList<GridItem> items)
{
    _items = std::move(items);
    _current = _items;
    _rebuild();
    if (_props.onUpdate)
        _props.onUpdate();
}

void SuperGrid::_rebuild()
{
    QList<SuperGridCell *> cells;
    QList<GridItem> gridItems;
    for (const GridItem &item : std::as_const(_items)) {
        // Cells are matched by their child widget, so a card that stays keeps its cell and
        // whatever animation is running in it, even at a new position.
        auto found = std::find_if(_cells.begin(), _cells.end(), [&](auto *c) { return c->child() == item.child; });
        SuperGridCell *cell = found != _cells.end() ? *found : new SuperGridCell(this, item.child);
        cells.append(cell);
        gridItems.append({item.crossAxisCellCount, item.mainAxisCellCount, cell});
    }
    for (SuperGridCell *old : std::as_const(_cells)) {
        if (!cells.contains(old))
            old->button()->hide();
    }
    _cells = cells;
    _grid->setItems(gridItems); // cells no longer listed go, with their cards
    // The new list is already in its shown order, so position and index agree again.
    _order.resize(_items.size());
    std::iota(_order.begin(), _order.end(), 0);
    _displacements.clear();
    _applyDisplacements();
    _refreshLooks();
    updateGeometry();
}

void SuperGrid::_refreshLooks()
{
    for (qsizetype i = 0; i < _cells.size(); ++i) {
        const bool dragged = i == _dragIndex;
        CellLook look = CellLook::deletable;
        if (_flying)
            look = dragged ? CellLook::empty : CellLook::bare;
        else if (dragged)
            look = CellLook::leftBehind;
        _cells[i]->setLook(look);
    }
    // While a card flies the cells get no mouse events, so no new drag can begin before it lands.
    _grid->setAttribute(Qt::WA_TransparentForMouseEvents, _flying);
    // Restarting from 0 keeps all cards in the same phase after a change of looks.
    _shakeController->stop();
    _shakeController->setValue(0);
    _shakeController->repeat(true);
    _applyShake();
    _placeButtons();
}

void SuperGrid::_applyShake()
{
    // Without motion the cards stand straight.
    const double t = curveAt(curves::easeInOut(), _shakeController->value());
    const double radians = animationFactor() > 0 ? lerp(-kShakeRadians, kShakeRadians, t) : 0;
    // Needed with an angle of 0 too, as shake() also sets the faded opacity of the place left
    // behind.
    for (SuperGridCell *cell : std::as_const(_cells))
        cell->shake(radians);
}

void SuperGrid::_placeButtons()
{
    // Cell geometry is relative to the inner grid, but the buttons are placed on this widget.
    // Running after each layout makes the buttons follow cards that slide.
    for (SuperGridCell *cell : std::as_const(_cells))
        cell->placeButton(cell->geometry().translated(_grid->pos()));
}

void SuperGrid::_initState()
{
    // A slide that is cut short must not run its follow-up later.
    _afterTransform = {};
    _transformController->setValue(0);
    _sizes = QList<QSizeF>(_items.size());
    _offsets.clear();
    _displacements.clear();
    _gridSize = {};
    _dragIndex = -1;
    _draggedSize = {};
    _destination = {};
    _dragRect = {};
    _targetPosition = -1;
    _hovered = -1;
    delete _feedback;
    _applyDisplacements();
}

// Notes where the cards rest without displacements. _transform() measures its slides from these
// offsets, so this must run before the order changes.
void SuperGrid::_preTransformState()
{
    const QList<QRectF> &rects = _grid->cellRects();
    _sizes.clear();
    _offsets.clear();
    for (const QRectF &rect : rects) {
        _sizes.append(rect.size());
        _offsets.append(rect.topLeft());
    }
    // The height is what the items want at this width, not what the widget has, so a grid that is
    // cut off still packs all its cards.
    _gridSize = QSizeF(_grid->width(), std::max(0, _grid->heightForWidth(_grid->width())));
}

QPointF SuperGrid::_shownDisplacement(int index) const
{
    const auto it = _displacements.find(index);
    if (it == _displacements.end())
        return {};
    // A card sliding from (0, 0) to (110, 0) stands at (55, 0) when the curve is at one half. An
    // item without an entry is not displaced.
    const double t = curveAt(curves::fastOutSlowIn(), _transformController->value());
    return it->second.from + (it->second.to - it->second.from) * t;
}

void SuperGrid::_applyDisplacements()
{
    QList<QPointF> shown;
    shown.reserve(_items.size());
    for (int i = 0; i < _items.size(); ++i)
        shown.append(_shownDisplacement(i));
    _grid->setDisplacements(shown);
}

void SuperGrid::_transform(std::function<void()> done)
{
    QList<QSizeF> sizes;
    // Sizes are listed by position in the new order, so places[pos] belongs to the item
    // _order[pos].
    for (int index : std::as_const(_order))
        sizes.append(_sizes.value(index));
    const QList<QPointF> places =
        skylinePack(sizes, {_gridSize, _props.mainAxisSpacing, _props.crossAxisSpacing});
    std::map<int, Displacement> next;
    for (qsizetype pos = 0; pos < _order.size(); ++pos) {
        const int index = _order[pos];
        // The slide starts from where the card is shown now, so a reorder during a slide does not
        // make it jump. The end is relative to the resting place: a card resting at (0, 0) with a
        // new place at (110, 0) gets (110, 0).
        next[index] = {_shownDisplacement(index), places[pos] - _offsets.value(index)};
    }
    // Items left out of the order (a card being deleted) stay where they are.
    for (const auto &[index, moving] : _displacements) {
        if (!next.contains(index))
            next[index] = {_shownDisplacement(index), _shownDisplacement(index)};
    }
    // Swapped in only now, and before the controller goes back to 0, because _shownDisplacement()
    // reads both the old entries and the old progress.
    _displacements = std::move(next);
    // The empty place of the dragged card moves with the order, and the flight has to end there.
    if (_targetPosition >= 0 && _targetPosition < places.size())
        _destination = places[_targetPosition];
    _afterTransform = std::move(done);
    _transformController->setValue(0);
    _transformController->forward();
}

int SuperGrid::_cellIndexAt(QPoint gridPos) const
{
    // Goes backwards because later cells are painted on top. Geometry includes displacements, so
    // cards are hit where they are seen; the dragged card's own place is no target.
    for (auto i = int(_cells.size()) - 1; i >= 0; --i) {
        if (i != _dragIndex && _cells[i]->geometry().contains(gridPos))
            return i;
    }
    return -1;
}

void SuperGrid::_handleDragStarted(int index, QPoint globalPos)
{
    // The reset comes first, as it clears the drag index and puts all cards at rest before they
    // are measured.
    _initState();
    _preTransformState();
    _dragIndex = index;
    _draggedSize = _sizes.value(index);
    _targetPosition = index;
    _destination = _offsets.value(index);
    const QPoint cellGlobal = _grid->mapToGlobal(_offsets.value(index).toPoint());
    // In global coordinates, to be compared with the scroll area's view.
    _dragRect = QRectF(cellGlobal, _draggedSize);
    _lastPointer = globalPos;

    // The feedback is drawn where the cell was, and keeps the grab offset.
    QWidget *top = window();
    // A widget is clipped to its parent, so the picture is a child of the window and can leave the
    // grid and its scroll area.
    _feedback = new CardPicture(_cells[index]->picture(), kFeedbackElevation, top);
    // With the card's corner at (100, 100) and the press at (130, 120) this is (-30, -20), which
    // is added to each later pointer position.
    _feedbackOffset = QPointF(cellGlobal - globalPos);
    _feedback->moveCardTo(top->mapFromGlobal(globalPos) + _feedbackOffset);

    _scrollArea = nullptr;
    // Takes the nearest scroll area around the grid; without one, dragging does not scroll.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up)) {
            _scrollArea = area;
            break;
        }
    }
    _refreshLooks();
}

void SuperGrid::_handleDragUpdate(QPoint globalPos)
{
    // Only the vertical position is followed, since only vertical scrolling uses this rectangle.
    _dragRect.translate(0, globalPos.y() - _lastPointer.y());
    _lastPointer = globalPos;
    if (_feedback)
        _feedback->moveCardTo(_feedback->parentWidget()->mapFromGlobal(globalPos) + _feedbackOffset);
    const int hovered = _cellIndexAt(_grid->mapFromGlobal(globalPos));
    // Moves within the same card do not start the wait again.
    if (hovered != _hovered) {
        _hovered = hovered;
        if (hovered >= 0) {
            // Only a card that stays under the pointer for the pause reorders.
            _props.debouncer->call(
                kHoverTag,
                [self = QPointer<SuperGrid>(this), hovered] {
                    if (self)
                        self->_handleWill(hovered);
                },
                kHoverPause);
        }
    }
    _autoScroll();
}

void SuperGrid::_autoScroll()
{
    if (!_scrollArea)
        return;
    QWidget *view = _scrollArea->viewport();
    const QRectF viewRect(view->mapToGlobal(QPoint(0, 0)), view->size());
    QScrollBar *bar = _scrollArea->verticalScrollBar();
    // Scrolls by as much as the card sticks out, up to the limit: 25 pixels past the edge scroll
    // by 25, 90 pixels by 40. It runs on pointer moves only, so a pointer at rest does not scroll.
    if (_dragRect.top() < viewRect.top())
        bar->setValue(bar->value() - int(std::min(kAutoScrollVelocity, viewRect.top() - _dragRect.top())));
    else if (_dragRect.bottom() > viewRect.bottom())
        bar->setValue(bar->value() + int(std::min(kAutoScrollVelocity, _dragRect.bottom() - viewRect.bottom())));
}

void SuperGrid::_handleWill(int index)
{
    // The call comes after a pause, and by then the drag may have ended or the card may be flying.
    if (_dragIndex < 0 || _dragIndex > _offsets.size() - 1 || _flying)
        return;
    // Index and position differ after the first reorder. Dragging item 0 over item 2 in the order
    // 0, 1, 2 gives 1, 2, 0 and a target position of 2.
    const auto position = int(_order.indexOf(index));
    if (position < 0 || position == _targetPosition)
        return;
    _order = movedOrder(_order, _targetPosition, position);
    _targetPosition = position;
    _transform();
}

void SuperGrid::_handleDragEnd()
{
    // A press and release without a move also ends up here, with no drag to finish.
    if (_dragIndex < 0 || _flying)
        return;
    QList<GridItem> next = _items;
    next.move(_dragIndex, std::clamp(_targetPosition, 0, int(next.size()) - 1));
    _current = next;
    // The new list waits until the landing, so the cells are not rebuilt under the flying card.
    _landing = next;
    _props.debouncer->cancel(kHoverTag);

    // Grabbed before the flight flag is set, because the refresh below hides the content of the
    // dragged cell.
    QPixmap picture = _cells[_dragIndex]->picture();
    // Read while the feedback still exists. The margin is added so that the flight starts at the
    // card's corner and not at that of its shadow.
    _flyFrom = _feedback ? QPointF(_grid->mapFromGlobal(_feedback->mapToGlobal(QPoint(_feedback->margin(), _feedback->margin()))))
                         : _destination;
    delete _feedback;
    _dropCompleter = Completer<bool>();
    // Must be set before _refreshLooks(), which reads it to empty the dragged place and stop the
    // others from trembling.
    _flying = true;
    _flyingCard = new CardPicture(picture, 0, this);
    _flyingCard->moveCardTo(_grid->pos() + _flyFrom);
    _refreshLooks();
    _flyController->animateWith(flightSpring());
}

void SuperGrid::_land()
{
    Completer<bool> done = *_dropCompleter;
    done.complete(true);
    // Cleared before the items are set, as the rebuild refreshes the looks and would leave the
    // cells bare.
    _flying = false;
    delete std::exchange(_flyingCard, nullptr);
    _displacements.clear();
    _setItems(_landing);
    _landing.clear();
    // The rebuild still saw the old drag index and faded that card. With the index cleared, the
    // second refresh gives every card its normal look.
    _initState();
    _refreshLooks();
}

void SuperGrid::_handleDelete(QWidget *child)
{
    // Cards can finish shrinking while an earlier delete is still sliding, so they queue up and
    // _nextDelete() takes them in turn.
    _pendingDeletes.append(child);
    if (!_deleting)
        _nextDelete();
}

void SuperGrid::_nextDelete()
{
    while (!_pendingDeletes.isEmpty()) {
        const QPointer<QWidget> child = _pendingDeletes.takeFirst();
        const auto index = int(std::find_if(_items.begin(), _items.end(), [&](const GridItem &i) { return i.child == child; }) -
                               _items.begin());
        // A card may have left the list while it waited; its entry is skipped and the loop goes
        // on.
        if (!child || index >= _items.size())
            continue;
        // Several deletes run one after another, each with its own slide.
        _deleting = true;
        _preTransformState();
        // With the index out of the order, the others are packed as if the card were gone, while
        // its cell stays in the grid until the slide ends.
        _order.removeAll(index);
        _transform([this, child] {
            QList<GridItem> next = _items;
            // Looks for the child and not the index, which may no longer fit once the slide is
            // over.
            next.removeIf([&](const GridItem &i) { return i.child == child; });
            _deleting = false;
            _setItems(next);
            // Comes after the items are set, so the size list gets the new length.
            _initState();
            _refreshLooks();
            // Goes on with the queue only when the state is clean again for the next slide.
            _nextDelete();
        });
        return;
    }
}

bool SuperGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Events of objects that are not cells go to the base class.
    const auto index = int(std::find(_cells.begin(), _cells.end(), watched) - _cells.begin());
    if (index >= _cells.size())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A drag and a delete both use the order and the offsets, so neither a flight, a delete
        // nor another drag may be under way.
        if (mouse->button() != Qt::LeftButton || _flying || _deleting || _dragIndex >= 0)
            break;
        _pressIndex = index;
        _pressGlobal = mouse->globalPosition().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Qt sends moves to the pressed widget until the release, so the drag goes on outside the
        // cell.
        if (_pressIndex < 0 || !(mouse->buttons() & Qt::LeftButton))
            break;
        // A drag starts as soon as the pointer moves; no long press.
        if (_dragIndex < 0)
            _handleDragStarted(_pressIndex, _pressGlobal);
        // The drag started from the press point, so this first update already moves the card by
        // the distance covered since.
        _handleDragUpdate(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || _pressIndex < 0)
            break;
        // Cleared first, so that later moves cannot start a new drag without a press.
        _pressIndex = -1;
        _handleDragEnd();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace marigold
