// The tab bar and the popup menu: the dashboard's mode selector in its
// states, and the editor's overflow menu with its sub-menu.

#include "gallery.h"

#include "widgets/controls/common_icon_button.h"
#include "widgets/frame/navigator.h"
#include "widgets/frame/scaffold.h"
#include "widgets/menus/popup_box.h"
#include "widgets/menus/popup_menu.h"
#include "widgets/menus/tab_bar.h"
#include "widgets/theme/theme_scope.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace marigold::gallery {

namespace {

// The tinted well the dashboard sets its selector in.
class Well : public QWidget {
public:
    // The layout makes the child a part of this widget and leaves a rim of 2 around it. Height
    // stays fixed in both cases; stretch only decides whether the well may grow in width or keeps
    // to its size hint.
    explicit Well(QWidget *child, bool stretch = false)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(2, 2, 2, 2);
        row->addWidget(child);
        setSizePolicy(stretch ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    // The colour is looked up at every paint and not stored, so a repaint after a theme change
    // uses the new one. Without NoPen the painter would also draw an outline.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens().colors.surfaceContainerHighest);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// A tab bar under its caption, named by it.
CommonTabBar *addTabBar(QVBoxLayout *column, const QString &name, CommonTabBarProps props,
                        Qt::LayoutDirection direction = Qt::LeftToRight, bool stretched = false)
{
    column->addWidget(caption(name));
    auto *bar = new CommonTabBar(std::move(props));
    // Set on the bar alone, so a right-to-left bar leaves its caption and the rest of the page as
    // they are.
    bar->setLayoutDirection(direction);
    bar->setAccessibleName(name);
    // An item with an alignment is laid out at its size hint, while an empty alignment gives it
    // the full cell. A stretched bar therefore needs both the empty alignment here and the
    // expanding policy in Well; either one alone would leave it narrow.
    column->addWidget(new Well(bar, stretched), 0, stretched ? Qt::Alignment() : Qt::AlignLeft);
    return bar;
}

// Returns a bare scaffold without a Navigator, as nothing is pushed over this page.
QWidget *tabBars(const GalleryContext &)
{
    const QList<TabSegment> modes{{QStringLiteral("rule"), QStringLiteral("Rule")},
                                  {QStringLiteral("global"), QStringLiteral("Global")}};
    const QList<TabSegment> three{{QStringLiteral("rule"), QStringLiteral("Rule")},
                                  {QStringLiteral("global"), QStringLiteral("Global")},
                                  {QStringLiteral("direct"), QStringLiteral("Direct")}};
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);
    addTabBar(column, QStringLiteral("Outbound mode"), {.children = modes, .groupValue = QStringLiteral("rule")});
    // Here the pointer returned by addTabBar is put to use: this is the only bar that gets an
    // object name. The disabled segment, "direct", is not the chosen one.
    addTabBar(column, QStringLiteral("Three segments, one disabled"),
              {.children = three, .disabledChildren = {QStringLiteral("direct")}, .groupValue = QStringLiteral("global")})
        ->setObjectName(QStringLiteral("keyboard-focus"));
    addTabBar(column, QStringLiteral("Right to left"), {.children = three, .groupValue = QStringLiteral("rule")},
              Qt::RightToLeft);
    // No groupValue is given, so none of the segments matches.
    addTabBar(column, QStringLiteral("Nothing chosen"), {.children = modes});
    addTabBar(column, QStringLiteral("Stretched to the width"),
              {.children = three, .groupValue = QStringLiteral("direct")}, Qt::LeftToRight, true);
    column->addStretch(1);
    return new CommonScaffold(body, {.title = QStringLiteral("Tab bar")});
}

// The order matters to the openers below: openMenu takes the entry at index 1, Undo, and
// openSubMenu takes the last, Fetch. Redo has no handler, and Fetch has sub-items in place of one,
// so new entries should go before Fetch and after Undo.
QList<PopupMenuItemData> editorMenu()
{
    return {{.label = QStringLiteral("Search"), .onPressed = [] {}, .icon = CommonIcon::refresh},
            {.label = QStringLiteral("Undo"), .onPressed = [] {}, .icon = CommonIcon::back},
            {.label = QStringLiteral("Redo"), .icon = CommonIcon::edit},
            {.label = QStringLiteral("Fetch"),
             .icon = CommonIcon::add,
             .subItems = {{.label = QStringLiteral("From a URL"), .onPressed = [] {}},
                          {.label = QStringLiteral("From a file"), .onPressed = [] {}}}}};
}

QWidget *editorPage(const GalleryContext &)
{
    // The box takes two builders. One makes the button and is handed the function that opens the
    // popup; the other makes the menu from a fresh editorMenu().
    auto *more = new CommonPopupBox(
        [](const CommonPopupBox::Open &open) {
            auto *button = new CommonIconButton(CommonIcon::more);
            button->setToolTip(QStringLiteral("More"));
            // Captures open by value, because the reference parameter is gone by the time of a
            // click. With the button as context, the connection ends when the button is destroyed.
            QObject::connect(button, &QAbstractButton::clicked, button, [open] { open({}); });
            return button;
        },
        [] { return new CommonPopupMenu(editorMenu()); });
    more->setObjectName(QStringLiteral("more"));
    return new Navigator(new CommonScaffold(sampleList(10, QStringLiteral("Line")),
                                            {.title = QStringLiteral("Profile editor"), .actions = {more}}));
}

// The search goes through all descendants of the root by object name, so the name must stay the
// same as the one set in editorPage. The callers use the result without a null check.
CommonPopupBox *boxOf(QWidget *root)
{
    return root->findChild<CommonPopupBox *>(QStringLiteral("more"));
}

void openMenu(QWidget *root, const GalleryContext &)
{
    CommonPopupBox *box = boxOf(root);
    box->open();
    // Lets the events posted by opening run before the menu's entries are read.
    QCoreApplication::processEvents();
    // The cast to CommonPopupMenu is unchecked and holds because the box's menu builder returns
    // that type. value(1) yields a default-constructed element instead of failing if the menu has
    // fewer than two entries.
    if (auto *menu = static_cast<CommonPopupMenu *>(box->route()->content()))
        showKeyboardFocus(menu->entries().value(1));
}

void openSubMenu(QWidget *root, const GalleryContext &)
{
    CommonPopupBox *box = boxOf(root);
    box->open();
    QCoreApplication::processEvents();
    // last() needs a menu that isn't empty. The last entry is the one with sub-items, so clicking
    // it opens the sub-menu and changes the popup's size, which the loop below waits for.
    if (auto *menu = static_cast<CommonPopupMenu *>(box->route()->content()))
        menu->entries().last()->click();
    // The new size travels up to the route through posted layout requests.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

const GalleryEntry kTabBar{QStringLiteral("tab-bar"), 60, &tabBars, &focusMarked};
// Both popup entries build the same page; only the opener decides whether the menu stays at its
// top level or goes into the sub-menu.
const GalleryEntry kPopupMenu{QStringLiteral("popup-menu"), 61, &editorPage, &openMenu};
const GalleryEntry kPopupSubMenu{QStringLiteral("popup-submenu"), 62, &editorPage, &openSubMenu};

} // namespace

} // namespace marigold::gallery
