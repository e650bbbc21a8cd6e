/*
 * Provides a popup menu with one level of sliding sub-menus, the route that places and animates
 * it, and the anchor widget that opens it. CommonPopupBox::open computes the anchor position,
 * builds a fresh popup, wraps it in a CommonPopupRoute and pushes that on the Navigator. While
 * open, the box reports position changes and the route lays the popup out again. Choosing a plain
 * entry closes the popup and then runs its action; an entry with sub-items swaps the menu's second
 * page instead.
 */
#include "widgets/popup_menu.h"

#include "common/extensions.h"
#include "common/timing.h"
#include "common/utils.h"
#include "widgets/buttons.h"
#include "widgets/cross_slide.h"
#include "widgets/motion.h"
#include "widgets/popup_geometry.h"
#include "widgets/shapes.h"
#include "widgets/theme/theme_scope.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace marigold {

namespace {

constexpr double kMinEntryWidth = 200;
constexpr double kEntryPadding = 16;
constexpr double kEntryTrailing = 64; // room at the end of every row
constexpr double kLabelSize = 15;
constexpr double kIconSize = 19;
constexpr double kIconGap = 16;
constexpr double kMenuRadius = 14;
constexpr double kMenuElevation = 12;
constexpr auto kPopupTransition = std::chrono::milliseconds(250);

QColor menuSurface()
{
    return tokens().colors.surfaceContainer;
}

QFont entryFont()
{
    QFont font = tokens().text.bodyMedium.font;
    // The text scale is applied to the pixel size, so a scale of 1.2 gives 18 pixels. sizeHint and
    // paintEvent both use this font, which keeps measured and drawn widths in step.
    font.setPixelSize(int(std::round(kLabelSize * tokens().textScale)));
    return font;
}

} // namespace

PopupMenuEntry::PopupMenuEntry(const PopupMenuItemData &item, bool dividerBelow, QWidget *parent)
    : QAbstractButton(parent)
    , _item(item)
    , _divider(dividerBelow)
    , _layer(new StateLayer(this))
{
    setText(item.label);
    // An entry with sub-items reacts even without an action of its own.
    setEnabled(item.onPressed || !item.subItems.isEmpty());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor PopupMenuEntry::contentColor() const
{
    const QColor color = tokens().colors.onSurface;
    return isEnabled() ? color : opacity30(color);
}

// A label 100 wide with an icon needs 16 + 100 + 64 + 19 + 16 = 215. Without the icon it needs 180
// and is raised to the minimum of 200. Rounding up keeps a fraction of a pixel from eliding the
// label.
QSize PopupMenuEntry::sizeHint() const
{
    const QFontMetricsF metrics(entryFont());
    double width = kEntryPadding + metrics.horizontalAdvance(_item.label) + kEntryTrailing;
    if (_item.icon)
        width += kIconSize + kIconGap;
    const double height = 2 * kEntryPadding + std::max(metrics.height(), _item.icon ? kIconSize : 0.0);
    return {int(std::ceil(std::max(width, kMinEntryWidth))), int(std::ceil(height))};
}

void PopupMenuEntry::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The card behind gives the background, rounded at its corners.
    const QColor color = contentColor();
    QPainterPath shape;
    shape.addRect(box);
    _layer->paint(painter, shape, color);
    double x = kEntryPadding;
    if (_item.icon) {
        paintIcon(painter, QRectF(x, (height() - kIconSize) / 2, kIconSize, kIconSize), *_item.icon, color);
        x += kIconSize + kIconGap;
    }
    painter.setFont(entryFont());
    painter.setPen(color);
    // The label gets what is left after the icon and the trailing room; a longer text is elided,
    // not wrapped, because the row's height allows for one line.
    const QRectF label(x, 0, width() - x - kEntryTrailing, height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(entryFont()).elidedText(_item.label, Qt::ElideRight, label.width()));
    if (_divider) {
        painter.setPen(QPen(tokens().colors.outlineVariant, 1));
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

CommonPopupMenu::CommonPopupMenu(QList<PopupMenuItemData> items, QWidget *parent)
    : QWidget(parent)
    , _main(_list(items))
    , _sub(new QWidget)
{
    auto *subColumn = new QVBoxLayout(_sub);
    subColumn->setContentsMargins(0, 0, 0, 0);
    subColumn->setSpacing(0);
    _slide = new AnimatedCrossSlide(_main, _sub, CrossSlideState::showFirst,
                                    {.duration = kPopupTransition,
                                     .firstCurve = curves::linear(),
                                     .secondCurve = curves::easeOut(),
                                     .sizeCurve = curves::linear(),
                                     .alignment = Qt::AlignTop | Qt::AlignHCenter,
                                     .excludeBottomFocus = true});
    // A menu taller than its window scrolls inside the room it is given.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the scroll area resize the slide to its viewport, so the entries span the menu's width.
    scroll->setWidgetResizable(true);
    scroll->setWidget(_slide);
    // The card paints the background, rounded; the scroll area would fill a square.
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget switches this property on, so it has to be cleared after that call,
    // not before.
    _slide->setAutoFillBackground(false);
    _scroll = scroll;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);
    // The list's size changes (a sub-menu sliding in) reach the route.
    scroll->viewport()->installEventFilter(this);
}

// Builds one page of entries for the main menu and for sub-menus alike. The entries become direct
// children of the returned widget, which entries() relies on. The caller places the page in a
// parent.
QWidget *CommonPopupMenu::_list(const QList<PopupMenuItemData> &items)
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PopupMenuItemData &item = items[i];
        // The last entry gets no divider, as nothing follows it.
        auto *entry = new PopupMenuEntry(item, i + 1 < items.size());
        // The handler captures its item by value, because the list passed in need not outlive this
        // call.
        connect(entry, &QAbstractButton::clicked, this, [this, entry, item] {
            if (!item.subItems.isEmpty()) {
                _openSubMenu(item);
                // Here the action is an extra: the sub-menu opens first, then the action runs, and
                // the popup stays open.
                if (item.onPressed)
                    item.onPressed();
                return;
            }
            // The popup closes before the action runs.
            const std::function<void()> action = item.onPressed;
            // The action is copied to a local first, so running it does not depend on the entry or
            // its handler surviving the pop.
            safeNestedPop(entry);
            if (action)
                action();
        });
        column->addWidget(entry);
    }
    // Takes up any surplus height, so the entries stay together at the top when the page is taller
    // than they are.
    column->addStretch(1);
    return list;
}

// Replaces the second page with a header and the item's sub-items, then slides to it. An entry on
// that page can call this again for its own sub-items; the back button still leads to the main
// list.
void CommonPopupMenu::_openSubMenu(const PopupMenuItemData &item)
{
    auto *column = static_cast<QVBoxLayout *>(_sub->layout());
    while (QLayoutItem *old = column->takeAt(0)) {
        // Deletion is deferred because the clicked entry may be among these widgets, with its
        // handler still running and holding the item passed in here. The layout item does not own
        // its widget, so it is deleted separately.
        if (QWidget *w = old->widget())
            w->deleteLater();
        delete old;
    }
    const QColor tint = opacity80(tokens().colors.onSurfaceVariant);
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 6, 0, 2);
    row->setSpacing(4);
    auto *back = new CommonIconButton(CommonIcon::back);
    back->setIconSize(18);
    back->setFixedSize(34, 34); // 18 and a padding of 8, no larger tap target
    connect(back, &QAbstractButton::clicked, this, [this] {
        // The entries stay, so the sub-menu is still drawn while it slides out.
        _slide->setState(CrossSlideState::showFirst);
    });
    row->addWidget(back);
    if (!item.label.isEmpty()) {
        auto *title = new QLabel(item.label);
        title->setFont(tokens().text.bodySmall.font);
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, tint);
        title->setPalette(palette);
        row->addWidget(title, 1);
    } else {
        row->addStretch(1);
    }
    column->addWidget(header);
    _subList = _list(item.subItems);
    column->addWidget(_subList);
    _back = back;
    _slide->setState(CrossSlideState::showSecond);
}

bool CommonPopupMenu::showsSubMenu() const
{
    return _slide->state() == CrossSlideState::showSecond;
}

QList<PopupMenuEntry *> CommonPopupMenu::entries() const
{
    QWidget *list = showsSubMenu() ? _subList : _main;
    // Only direct children count, so the header's back button is not mistaken for an entry, and
    // neither is anything on the page out of view.
    return list ? list->findChildren<PopupMenuEntry *>(QString(), Qt::FindDirectChildrenOnly) : QList<PopupMenuEntry *>{};
}

QSize CommonPopupMenu::sizeHint() const
{
    // The slide's own hint is used because QScrollArea caps its hint, which would make a long menu
    // scroll even where there is room for it.
    return _slide->sizeHint();
}

bool CommonPopupMenu::eventFilter(QObject *watched, QEvent *event)
{
    // A LayoutRequest on the viewport means the content's size hint may have changed, so the menu
    // announces its own hint as changed. The event itself is passed on, not consumed.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void CommonPopupMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedSuperellipse(QRectF(rect()), kMenuRadius), menuSurface());
}

CommonPopupRoute::CommonPopupRoute(QWidget *popup, CommonPopupBox *box)
    : Route(popup)
    , _box(box)
    , _barrierLabel(utils().id())
{
    // The route is the connection's context object, so the connection ends with whichever of the
    // two is destroyed first.
    if (box)
        connect(box, &CommonPopupBox::positionChanged, this, [this] { layoutContent(); });
}

std::chrono::milliseconds CommonPopupRoute::transitionDuration() const
{
    return kPopupTransition;
}

void CommonPopupRoute::layoutContent()
{
    QWidget *popup = content();
    // Without a box the popup is anchored to the route's top-right corner.
    const QPointF anchor = _box ? _box->position() : QPointF(width(), 0);
    const QRectF placed = overflowAwarePlacement(size(), popup->sizeHint(), popupTarget(anchor));
    popup->setGeometry(placed.toRect());
    // The shadow is drawn by the route around the popup's geometry, so moving the popup requires
    // the route to repaint as well.
    update();
}

void CommonPopupRoute::paintBackdrop(QPainter &painter)
{
    // paintSnapshot draws its own shadow, scaled with the picture; painting this one too would
    // show a second, full-size shadow.
    if (showsSnapshot())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    paintSoftShadow(painter, content()->geometry(), kMenuRadius, kMenuElevation, tokens().colors.shadow);
}

void CommonPopupRoute::paintSnapshot(QPainter &painter, const QPixmap &snapshot)
{
    // Ease-out-back overshoots past 1 before it settles.
    const double c = curveAt(curves::easeOutBack(), std::clamp(progress(), 0.0, 1.0));
    const QRectF box = content()->geometry();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Opacity is held at 1 during the overshoot, while the scale below is allowed past 1 for the
    // bounce. At c = 0 a menu 200 high starts 4 pixels above its place.
    painter.setOpacity(std::clamp(c, 0.0, 1.0));
    // Grows out of its top-right corner, sliding down from 2 % of its height above.
    painter.translate(0, -0.02 * box.height() * (1 - c));
    painter.translate(box.topRight());
    // Scaling between the two translations keeps the top-right corner fixed. The lower bound of 0
    // stops a negative curve value from mirroring the menu.
    painter.scale(std::max(c, 0.0), std::max(c, 0.0));
    painter.translate(-box.topRight());
    paintSoftShadow(painter, box, kMenuRadius, kMenuElevation, tokens().colors.shadow);
    painter.drawPixmap(box.topLeft(), snapshot);
    painter.restore();
}

// The target is built once, here, and receives a callback that opens the popup at an offset from
// the box. The callback holds a guarded pointer, so calling it after the box is gone does nothing.
// The popup builder is kept and runs on each opening.
CommonPopupBox::CommonPopupBox(const std::function<QWidget *(Open open)> &targetBuilder, std::function<QWidget *()> popup,
                               QWidget *parent)
    : QWidget(parent)
    , _popup(std::move(popup))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(targetBuilder([self = QPointer<CommonPopupBox>(this)](QPointF offset) {
        if (self)
            self->open(offset);
    }));
}

void CommonPopupBox::open(QPointF offset)
{
    Navigator *navigator = Navigator::of(this);
    // One popup per box: a second call while one is open is ignored, as is a call made outside a
    // Navigator.
    if (!navigator || _open)
        return;
    _offset = offset;
    // Has to come before the route is created, since the route reads position() when it lays out
    // its content.
    _updatePosition();
    _open = true;
    // The popup follows its anchor while the window changes.
    if (QWidget *top = window(); top != _watchedWindow) {
        // The box may have moved to another window since it was last opened, so the filter moves
        // along with it.
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = top;
        top->installEventFilter(this);
    }
    _route = new CommonPopupRoute(_popup(), this);
    detachTask(_watch(navigator->push(_route)), QStringLiteral("popup"));
}

QCoro::Task<void> CommonPopupBox::_watch(QCoro::Task<RouteResult> closed)
{
    // The box can be destroyed while this coroutine waits for the route to close, so the guard is
    // tested before _open is cleared.
    QPointer<CommonPopupBox> self(this);
    co_await std::move(closed);
    if (self)
        self->_open = false;
}

void CommonPopupBox::_updatePosition()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // mapTo requires the Navigator to be an ancestor of the box. A box at (300, 40) in it, opened
    // with offset (20, 10), gives (320, 50).
    const QPointF next = QPointF(mapTo(navigator, QPoint(0, 0))) + _offset;
    // An unchanged position sends no signal, which spares the route a needless layout.
    if (next == _position)
        return;
    _position = next;
    Q_EMIT positionChanged();
}

bool CommonPopupBox::event(QEvent *event)
{
    if (_open && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        _updatePosition();
    return QWidget::event(event);
}

bool CommonPopupBox::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the resize before the window handles it, when the box still has its old
    // place. The queued call measures after that handling.
    if (_open && watched == _watchedWindow && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, [this] { _updatePosition(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

} // namespace marigold
