/*
 * Builds a menu card that slides between a main list and a sub-menu. _list makes the entries for
 * both, so they share one click handler: an item with sub-items refills _sub and slides to it,
 * another one closes the popup and runs its action. The back button slides to the main list again.
 * The menu filters the events of its entries to move the focus with the keys, and those of the
 * scroll area's viewport to pass on size changes.
 */
#include "widgets/menus/popup_menu.h"

#include "common/extensions.h"
#include "common/timing.h"
#include "common/utils.h"
#include "widgets/accessibility/kit_accessible.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/effects/cross_slide.h"
#include "widgets/effects/motion.h"
#include "widgets/frame/navigator.h"
#include "widgets/menus/popup_geometry.h"
#include "widgets/paint/shapes.h"
#include "widgets/theme/theme_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace marigold {

namespace {

QColor menuSurface()
{
    return tokens().colors.surfaceContainer;
}

} // namespace

// _list runs before _slide exists, which works because it just builds entries and connects
// handlers that use _slide on a later click.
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
    scroll->setWidgetResizable(true);
    scroll->setWidget(_slide);
    // The card paints the background, rounded; the scroll area would fill a square.
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which turns the property on.
    _slide->setAutoFillBackground(false);
    _scroll = scroll;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);
    // The list's size changes (a sub-menu sliding in) reach the route.
    scroll->viewport()->installEventFilter(this);
}

QWidget *CommonPopupMenu::_list(const QList<PopupMenuItemData> &items)
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PopupMenuItemData &item = items[i];
        auto *entry = new PopupMenuEntry(item, i + 1 < items.size());
        entry->installEventFilter(this);
        // The item is captured by copy, as the list it comes from may be gone at the click.
        connect(entry, &QAbstractButton::clicked, this, [this, entry, item] {
            if (!item.subItems.isEmpty()) {
                _openSubMenu(item);
                if (item.onPressed)
                    item.onPressed();
                return;
            }
            // The popup closes before the action runs.
            const std::function<void()> action = item.onPressed;
            // The action was copied to the stack first, so running it does not depend on the entry
            // or this handler outliving the pop.
            safeNestedPop(entry);
            if (action)
                action();
        });
        column->addWidget(entry);
    }
    // The stretch keeps the entries together at the top when the list gets more height than they
    // need.
    column->addStretch(1);
    return list;
}

void CommonPopupMenu::_openSubMenu(const PopupMenuItemData &item)
{
    auto *column = static_cast<QVBoxLayout *>(_sub->layout());
    // Deleting a layout item leaves its widget alive. The widget goes through deleteLater because
    // the click that leads here may come from an entry of this very list, whose handler still
    // holds the item being read.
    while (QLayoutItem *old = column->takeAt(0)) {
        if (QWidget *w = old->widget())
            w->deleteLater();
        delete old;
    }
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 6, 0, 2);
    row->setSpacing(4);
    auto *back = new CommonIconButton(CommonIcon::back);
    back->setIconExtent(18);
    back->setAccessibleName(QString::fromLatin1(a11y::kBackLabel));
    back->setFixedSize(34, 34); // 18 and a padding of 8, no larger tap target
    connect(back, &QAbstractButton::clicked, this, [this] {
        // The entries stay, so the sub-menu is still drawn while it slides out.
        _slide->setState(CrossSlideState::showFirst);
    });
    row->addWidget(back);
    if (!item.label.isEmpty()) {
        auto *title = new QLabel(item.label);
        followTextStyle(title, [](const Theme &theme) {
            TextStyle style = theme.text.bodySmall;
            style.color = opacity80(theme.colors.onSurfaceVariant);
            return style;
        });
        row->addWidget(title, 1);
    } else {
        row->addStretch(1);
    }
    column->addWidget(header);
    // Kept apart from the header so that entries() finds the entries as direct children of one
    // widget, as in the main list.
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
    // Children come in the order they were added, which _moveFocus takes for the order on screen.
    return list ? list->findChildren<PopupMenuEntry *>(QString(), Qt::FindDirectChildrenOnly) : QList<PopupMenuEntry *>{};
}

QSize CommonPopupMenu::sizeHint() const
{
    // A scroll area caps its own hint, so the content is asked instead and a long menu can request
    // its full height.
    return _slide->sizeHint();
}

bool CommonPopupMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // A key that _moveFocus does not handle goes on to the entry, which can still be pressed from
    // the keyboard.
    if (event->type() == QEvent::KeyPress && qobject_cast<PopupMenuEntry *>(watched))
        return _moveFocus(static_cast<PopupMenuEntry *>(watched), static_cast<QKeyEvent *>(event)->key());
    return QWidget::eventFilter(watched, event);
}

bool CommonPopupMenu::_moveFocus(PopupMenuEntry *from, int key)
{
    QList<PopupMenuEntry *> enabled;
    for (PopupMenuEntry *entry : entries()) {
        if (entry->isEnabled())
            enabled.append(entry);
    }
    // Negative when the entry is disabled or belongs to the list not on show; the key is then left
    // alone.
    const auto at = enabled.indexOf(from);
    if (enabled.isEmpty() || at < 0)
        return false;
    const auto count = enabled.size();
    qsizetype to = at;
    switch (key) {
    case Qt::Key_Down:
        to = (at + 1) % count;
        break;
    case Qt::Key_Up:
        // Adding count keeps the remainder from going negative: of 3 entries, Up from 0 gives 2,
        // as Down from 2 gives 0.
        to = (at + count - 1) % count;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = count - 1;
        break;
    default:
        return false;
    }
    enabled[to]->setFocus(Qt::TabFocusReason);
    return true;
}

void CommonPopupMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedSuperellipse(QRectF(rect()), kPopupRadius), menuSurface());
}

} // namespace marigold
