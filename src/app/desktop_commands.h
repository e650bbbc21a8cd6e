#pragma once

#include "managers/hot_key_manager.h"
#include "managers/tray.h"
#include "managers/tray_manager.h"

namespace marigold {

class StateContainer;

// What the tray menu's items, the tray icon and the global hot keys do in the
// application: each goes to its action. The window's parts (show, hide,
// visible) are the ones the root put into the system action's desktop.
[[nodiscard]] TrayCommands trayCommands(StateContainer &container);
[[nodiscard]] TrayManager::Actions trayManagerActions(StateContainer &container);
[[nodiscard]] HotKeyManager::Actions hotKeyActions(StateContainer &container);

// Makes the tray the system action's: its rebuild, and its removal at exit.
void attachTray(StateContainer &container, Tray &tray);

} // namespace marigold
