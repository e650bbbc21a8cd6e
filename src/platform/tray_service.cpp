/*
 * Puts the program's icon and menu in the system tray and turns clicks into signals. The icon
 * object is made on first need by setIcon or setContextMenu, but only setIcon shows it. The menu
 * is owned here and the icon merely points to it, so a new menu is attached before the old one is
 * let go. After destroy, a later setIcon or setContextMenu builds a new icon.
 */
#include "platform/tray_service.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace marigold {

QtTrayService::QtTrayService(QObject *parent) : TrayService(parent) {}

QtTrayService::~QtTrayService() = default;

QSystemTrayIcon &QtTrayService::_ensureIcon()
{
    if (!_icon) {
        _icon = std::make_unique<QSystemTrayIcon>();
        connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Double and middle clicks match neither case and are dropped.
            if (reason == QSystemTrayIcon::Trigger)
                Q_EMIT iconPressed();
            else if (reason == QSystemTrayIcon::Context)
                Q_EMIT iconRightPressed();
        });
        if (_menu)
            _icon->setContextMenu(_menu.get());
    }
    return *_icon;
}

QCoro::Task<void> QtTrayService::setIcon(QString path)
{
    QIcon icon(QStringLiteral(":/") + path);
    // Drawn in the colour of the panel where the desktop supports it.
    icon.setIsMask(true);
    QSystemTrayIcon &tray = _ensureIcon();
    tray.setIcon(icon);
    // Shown only after the image is set, because Qt warns about a tray icon made visible without
    // one.
    tray.show();
    co_return;
}

QCoro::Task<void> QtTrayService::setToolTip(QString text)
{
    _toolTip = std::move(text);
    _applyToolTip();
    co_return;
}

QCoro::Task<void> QtTrayService::setTitle(QString text)
{
    _title = std::move(text);
    _applyToolTip();
    co_return;
}

void QtTrayService::_applyToolTip()
{
    if (!_icon)
        return;
    // The tray icon has no title of its own, so the title becomes a second line: "Name" and "Busy"
    // give "Name\nBusy". An empty title adds no blank line.
    _icon->setToolTip(_title.isEmpty() ? _toolTip : _toolTip + QLatin1Char('\n') + _title);
}

void QtTrayService::_fill(QMenu &menu, const QList<TrayMenuItem> &items)
{
    for (const TrayMenuItem &item : items) {
        switch (item.kind) {
        case TrayMenuItem::Kind::separator:
            menu.addSeparator();
            continue;
        case TrayMenuItem::Kind::submenu: {
            QMenu *sub = menu.addMenu(item.label);
            sub->setEnabled(item.enabled);
            // Submenus nest to any depth through this recursion. Each belongs to its parent menu,
            // so deleting the top menu frees them all.
            _fill(*sub, item.children);
            continue;
        }
        case TrayMenuItem::Kind::plain:
        case TrayMenuItem::Kind::check:
            break;
        }
        QAction *action = menu.addAction(item.label);
        action->setEnabled(item.enabled);
        if (item.kind == TrayMenuItem::Kind::check) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        // The callback is copied because the menu outlives the list of items. Setting the check
        // mark above does not emit triggered, so building a menu runs no callback.
        connect(action, &QAction::triggered, this, [this, onClick = item.onClick] {
            // The callback may destroy this service, so the weak pointer is tested before the
            // signal is sent.
            QPointer<QtTrayService> self(this);
            if (onClick)
                onClick();
            if (self)
                Q_EMIT menuItemActivated();
        });
    }
}

QCoro::Task<void> QtTrayService::setContextMenu(QList<TrayMenuItem> items)
{
    auto menu = std::make_unique<QMenu>();
    _fill(*menu, items);
    QSystemTrayIcon &tray = _ensureIcon();
    tray.setContextMenu(menu.get());
    // The old menu may be the one that triggered this rebuild: delete it later.
    if (_menu)
        _menu.release()->deleteLater();
    _menu = std::move(menu);
    co_return;
}

QCoro::Task<void> QtTrayService::popUpContextMenu()
{
    // Where the desktop's tray already opened the menu on the same click, it stays where it is.
    if (_menu && !_menu->isVisible())
        _menu->popup(QCursor::pos());
    co_return;
}

// Can be called from a menu item's own callback, so the menu is again deleted later while the icon
// goes at once. Calling it twice does nothing more.
QCoro::Task<void> QtTrayService::destroy()
{
    if (_icon) {
        _icon->hide();
        _icon.reset();
    }
    if (_menu)
        _menu.release()->deleteLater();
    co_return;
}

template<>
ServiceSlot<TrayService> &serviceSlot<TrayService>()
{
    static ServiceSlot<TrayService> slot([]() -> TrayService & {
        // The application object owns the service and deletes it with its other children. The
        // pointer then becomes null, so running this factory again makes a new service instead of
        // returning a dangling one.
        static QPointer<QtTrayService> shared;
        if (!shared)
            shared = new QtTrayService(QCoreApplication::instance());
        return *shared;
    });
    return slot;
}

TrayService &trayService()
{
    return serviceSlot<TrayService>().get();
}

} // namespace marigold
