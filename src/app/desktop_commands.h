#pragma once

#include "managers/hot_key_manager.h"
#include "managers/tray.h"
#include "managers/tray_manager.h"

#include <memory>

namespace marigold {

class StateContainer;
struct WindowActions;

// What the tray menu's items, the tray icon and the global hot keys do in the
// application: each goes to its action. Exit and the close shortcut take the
// window's own exit; showing and hiding go through the window's part of the
// system action's desktop.
[[nodiscard]] TrayCommands trayCommands(StateContainer &container, const WindowActions &windowActions);
[[nodiscard]] TrayManager::Actions trayManagerActions(StateContainer &container);
[[nodiscard]] HotKeyManager::Actions hotKeyActions(StateContainer &container, const WindowActions &windowActions);

// Puts the tray into the system action's desktop: its rebuild, and its
// removal at exit. Once the tray is gone its parts do nothing.
void attachTray(StateContainer &container, const std::shared_ptr<Tray> &tray);

} // namespace marigold
