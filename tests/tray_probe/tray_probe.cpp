// MARIGOLD's tray on the X server of $DISPLAY, for the host tests: the real
// QSystemTrayIcon with its QMenu, docked in the tray host that runs there.
// It reads one command a line on stdin and answers one JSON object a line:
//
//   state JSON   rebuilds the tray for that TrayState; answers {"menu": ...},
//                the items of the icon's own context menu
//   where        {"available", "icon": [x, y, w, h], "menus": [...]}: the icon
//                and every menu on screen with the global rectangle of each item
//
// A menu command that runs prints {"command": ...}. Selecting a node stores
// it in the state and rebuilds the tray, as the application's state does.

#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "l10n/locale.h"
#include "managers/tray.h"
#include "managers/tray_manager.h"
#include "models/codec.h"
#include "platform/tray_service.h"
#include "state/container.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <unistd.h>

#include <cstdio>

using namespace marigold;

namespace {

void say(const Json &line)
{
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
}

Json rectOf(const QRect &rect)
{
    return Json::array({rect.x(), rect.y(), rect.width(), rect.height()});
}

// "-" for a separator; {"text", "checkable", "checked"} for an item; a
// submenu's items under "submenu". With `where`, each item's rectangle.
Json describe(const QMenu &menu, bool where)
{
    Json items = Json::array();
    for (QAction *action : menu.actions()) {
        if (action->isSeparator()) {
            items.push_back("-");
            continue;
        }
        Json item{{"text", action->text().toStdString()}};
        if (action->menu())
            item["submenu"] = where ? Json::array() : describe(*action->menu(), false);
        else
            item["checked"] = action->isCheckable() ? Json(action->isChecked()) : Json(nullptr);
        if (where)
            item["rect"] = rectOf(menu.actionGeometry(action).translated(menu.mapToGlobal(QPoint(0, 0))));
        items.push_back(std::move(item));
    }
    return items;
}

class Probe {
public:
    Probe()
        : _tray(_service, commands())
        , _manager(_container, _service, _tray, {{}, [] { say({{"command", "show"}}); }, {}})
    {
    }

    QCoro::Task<void> handle(QByteArray line)
    {
        if (line.startsWith("state ")) {
            _state = fromJson<TrayState>(parseJson(QString::fromUtf8(line.mid(6))));
            co_await _rebuild();
        } else if (line == "where") {
            Json menus = Json::array();
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible())
                    menus.push_back({{"title", menu->title().toStdString()}, {"items", describe(*menu, true)}});
            }
            QSystemTrayIcon *icon = _service.icon();
            say({{"available", QSystemTrayIcon::isSystemTrayAvailable()},
                  {"icon", rectOf(icon ? icon->geometry() : QRect())},
                  {"menus", std::move(menus)}});
        }
    }

private:
    TrayCommands commands()
    {
        TrayCommands out;
        out.showWindow = [] { say({{"command", "show"}}); };
        out.selectProxy = [this](const QString &group, const QString &proxy) {
            say({{"command", "select"}, {"group", group.toStdString()}, {"proxy", proxy.toStdString()}});
            _state.selectedMap.insert(group, proxy);
            detachTask(_rebuild(), QStringLiteral("tray"));
        };
        out.copyEnv = [](int port) {
            Tray::copyEnv(port);
            say({{"command", "copyEnv"}, {"port", port}});
        };
        return out;
    }

    QCoro::Task<void> _rebuild()
    {
        co_await _tray.update(Traffic{}, _state);
        QSystemTrayIcon *icon = _service.icon();
        say({{"menu", icon && icon->contextMenu() ? describe(*icon->contextMenu(), false) : Json::array()}});
    }

    StateContainer _container;
    QtTrayService _service;
    Tray _tray;
    TrayManager _manager;
    TrayState _state;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    AppLocalizations::load(*localeForString(QStringLiteral("en")));
    Probe probe;

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            detachTask(probe.handle(line), QStringLiteral("probe"));
        }
    });
    say({{"ready", true}});
    return QApplication::exec();
}
