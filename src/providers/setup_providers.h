#pragma once

// One value each for what a consumer outside the state acts on: what applying
// a profile depends on, the tray's inputs, the parameters of a running core's
// update, the system DNS switch, a hot key's binding and the suspended flag.

#include "models/app_state.h"
#include "models/config.h"
#include "state/async_value.h"
#include "state/container.h"

namespace marigold {

// What applying a profile depends on, read from the database for the profile's
// overwrite type each time the cell is made or its inputs change.
extern const Family<AsyncValue<SetupState>, std::optional<qint64>> setupStateProvider;
extern const Provider<TrayState> trayStateProvider;
extern const Provider<TrayTitleState> trayTitleStateProvider;
extern const Provider<UpdateParams> updateParamsProvider;
// Started with TUN really on, and the user's switch: both true sets the system DNS.
extern const Provider<VM2<bool, bool>> autoSetSystemDnsStateProvider;
// The stored binding of an action, or one without key and modifiers.
extern const Family<HotKeyAction, HotAction> getHotKeyActionProvider;
// On an excluded Wi-Fi network the proxy pauses.
extern const Provider<bool> suspendProvider;

} // namespace marigold
