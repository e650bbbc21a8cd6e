#pragma once

#include "common/service.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace marigold {

// One entry of the tray menu, as data: the menu is always built whole.
struct TrayMenuItem {
    enum class Kind { plain, check, separator, submenu };

    Kind kind = Kind::plain;
    // The message key of a fixed item, the name of a group or node.
    QString key;
    QString label;
    bool checked = false;
    bool enabled = true;
    std::function<void()> onClick;
    QList<TrayMenuItem> children;
};

// The desktop's tray: an icon with a tool tip and a menu. It has no title
// beside the icon; what a title would show goes into the tool tip.
class TrayService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<void> setIcon(QString path) = 0;
    virtual QCoro::Task<void> setToolTip(QString text) = 0;
    virtual QCoro::Task<void> setContextMenu(QList<TrayMenuItem> items) = 0;
    virtual QCoro::Task<void> setTitle(QString text) = 0;
    virtual QCoro::Task<void> popUpContextMenu() = 0;
    virtual QCoro::Task<void> destroy() = 0;

Q_SIGNALS:
    void iconPressed();
    void iconRightPressed();
    // After the item's own action ran.
    void menuItemActivated();
};

// The tray of Qt: QSystemTrayIcon with a QMenu. Its tool tip carries the
// title on a second line.
class QtTrayService final : public TrayService {
    Q_OBJECT
public:
    explicit QtTrayService(QObject *parent = nullptr);
    ~QtTrayService() override;

    QCoro::Task<void> setIcon(QString path) override;
    QCoro::Task<void> setToolTip(QString text) override;
    QCoro::Task<void> setContextMenu(QList<TrayMenuItem> items) override;
    QCoro::Task<void> setTitle(QString text) override;
    QCoro::Task<void> popUpContextMenu() override;
    QCoro::Task<void> destroy() override;

    // Null before the first icon and after destroy.
    [[nodiscard]] QSystemTrayIcon *icon() const { return _icon.get(); }
    [[nodiscard]] QMenu *menu() const { return _menu.get(); }

private:
    QSystemTrayIcon &_ensureIcon();
    void _applyToolTip();
    void _fill(QMenu &menu, const QList<TrayMenuItem> &items);

    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
    QString _toolTip;
    QString _title;
};

template<>
ServiceSlot<TrayService> &serviceSlot<TrayService>();

TrayService &trayService();

} // namespace marigold
