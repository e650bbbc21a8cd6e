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
    explicit Well(QWidget *child, bool stretch = false)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(2, 2, 2, 2);
        row->addWidget(child);
        setSizePolicy(stretch ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens().colors.surfaceContainerHighest);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

QWidget *tabBar(CommonTabBarProps props, Qt::LayoutDirection direction = Qt::LeftToRight)
{
    auto *bar = new CommonTabBar(std::move(props));
    bar->setLayoutDirection(direction);
    return new Well(bar);
}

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
    column->addWidget(caption(QStringLiteral("Outbound mode")));
    column->addWidget(tabBar({.children = modes, .groupValue = QStringLiteral("rule")}), 0, Qt::AlignLeft);
    column->addWidget(caption(QStringLiteral("Three segments, one disabled")));
    QWidget *disabled = tabBar({.children = three,
                                .disabledChildren = {QStringLiteral("direct")},
                                .groupValue = QStringLiteral("global")});
    disabled->findChild<CommonTabBar *>()->setObjectName(QStringLiteral("keyboard-focus"));
    column->addWidget(disabled, 0, Qt::AlignLeft);
    column->addWidget(caption(QStringLiteral("Right to left")));
    column->addWidget(tabBar({.children = three, .groupValue = QStringLiteral("rule")}, Qt::RightToLeft), 0,
                      Qt::AlignLeft);
    column->addWidget(caption(QStringLiteral("Nothing chosen")));
    column->addWidget(tabBar({.children = modes}), 0, Qt::AlignLeft);
    column->addWidget(caption(QStringLiteral("Stretched to the width")));
    auto *wide = new CommonTabBar({.children = three, .groupValue = QStringLiteral("direct")});
    column->addWidget(new Well(wide, true));
    column->addStretch(1);
    return new CommonScaffold(body, {.title = QStringLiteral("Tab bar")});
}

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
    auto *more = new CommonPopupBox(
        [](const CommonPopupBox::Open &open) {
            auto *button = new CommonIconButton(CommonIcon::more);
            QObject::connect(button, &QAbstractButton::clicked, button, [open] { open({}); });
            return button;
        },
        [] { return new CommonPopupMenu(editorMenu()); });
    more->setObjectName(QStringLiteral("more"));
    return new Navigator(new CommonScaffold(sampleList(10, QStringLiteral("Line")),
                                            {.title = QStringLiteral("Profile editor"), .actions = {more}}));
}

CommonPopupBox *boxOf(QWidget *root)
{
    return root->findChild<CommonPopupBox *>(QStringLiteral("more"));
}

void openMenu(QWidget *root, const GalleryContext &)
{
    CommonPopupBox *box = boxOf(root);
    box->open();
    QCoreApplication::processEvents();
    if (auto *menu = static_cast<CommonPopupMenu *>(box->route()->content()))
        showKeyboardFocus(menu->entries().value(1));
}

void openSubMenu(QWidget *root, const GalleryContext &)
{
    CommonPopupBox *box = boxOf(root);
    box->open();
    QCoreApplication::processEvents();
    if (auto *menu = static_cast<CommonPopupMenu *>(box->route()->content()))
        menu->entries().last()->click();
    // The new size travels up to the route through posted layout requests.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

const GalleryEntry kTabBar{QStringLiteral("tab-bar"), 60, &tabBars, &focusMarked};
const GalleryEntry kPopupMenu{QStringLiteral("popup-menu"), 61, &editorPage, &openMenu};
const GalleryEntry kPopupSubMenu{QStringLiteral("popup-submenu"), 62, &editorPage, &openSubMenu};

} // namespace

} // namespace marigold::gallery
