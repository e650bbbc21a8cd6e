#pragma once

#include "common/lifetime.h"
#include "models/core_records.h"
#include "models/view_state.h"
#include "platform/tray_service.h"

#include <QCoroTask>

#include <functional>

namespace marigold {

// What the tray menu's items do.
struct TrayCommands {
    std::function<void()> showWindow;
    std::function<void()> updateStart;
    std::function<void()> updateSpeedStatistics;
    std::function<void(Mode)> changeMode;
    // Remembers the node in the profile and tells the core.
    std::function<void(const QString &group, const QString &proxy)> selectProxy;
    std::function<void()> updateTun;
    std::function<void()> updateSystemProxy;
    std::function<void()> updateAutoLaunch;
    std::function<void(int port)> copyEnv;
    std::function<void()> exit;
};

inline constexpr auto kTrayIconPath = "assets/images/icon/status_1.png";
inline constexpr auto kTrayToolTip = "MARIGOLD";

// The whole tray menu for a state, labels in the current language.
[[nodiscard]] QList<TrayMenuItem> buildTrayMenu(const TrayState &state, const TrayCommands &commands);

// The shell line that points other programs at the mixed port.
[[nodiscard]] QString proxyEnvLine(int port);

// The tray icon, its menu and title (the speeds, where the tray has a title;
// Qt's tray has none, so the service puts it in the tool tip).
class Tray {
public:
    Tray(TrayService &service, TrayCommands commands);

    // Icon, tool tip, the whole menu, then the title. When a newer update
    // starts before this one has set its menu, this one stops: the newest
    // state's menu is the one that stays.
    QCoro::Task<void> update(Traffic traffic, TrayState state);
    QCoro::Task<void> updateTrayTitle(bool showTrayTitle, Traffic traffic);
    QCoro::Task<void> destroy();

    // Puts proxyEnvLine(port) on the clipboard.
    static void copyEnv(int port);

private:
    TrayService &_service;
    TrayCommands _commands;
    // A later update or the destroy makes an update in progress stop.
    Lifetime _life;
};

} // namespace marigold
