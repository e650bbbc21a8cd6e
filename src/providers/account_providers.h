#pragma once

#include "models/mari_account.h"
#include "state/container.h"

#include <QCoroTask>

#include <functional>

namespace marigold {

// The account session; the account action publishes every change here, and
// whatever needs a signed-in user (the proxy start, the screens) reads it.
// Its first value shows the stored e-mail, managed profile and cached
// subscription, signed out and not yet initialised.
extern const Provider<MariAccountState> mariAccountStateProvider;

// What the account session asks of the rest of the application: of the proxy
// setup, to switch the proxy off when the session ends, to check the stored
// profile after a failed sync and to apply the profile a sync stored; of the
// message queue, to show a notice.
struct AccountSessionHooks {
    std::function<QCoro::Task<void>()> disableProxy;
    // Throws when the current profile's file is missing or refused (the proxy
    // is then off).
    std::function<QCoro::Task<void>()> checkLocalProfile;
    std::function<void()> applyProfileDebounce;
    std::function<void(const QString &)> showNotifier;
};

// The container's setup action and the run's message queue behind those hooks.
// The session sits beside the actions, not above them, so the actions define
// this.
[[nodiscard]] AccountSessionHooks accountSessionHooks(StateContainer &container);

// The container's account action fetches and applies the subscription without
// messages (the periodic profile update); true when it synced. The account
// action defines this, for the actions beside it.
QCoro::Task<bool> syncAccountProfileSilently(StateContainer &container);

} // namespace marigold
