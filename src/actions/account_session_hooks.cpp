/*
 * Wires the account session's callbacks to the setup action and the message service; each target
 * is looked up when its hook runs, and three hooks hold the container by reference, so it must
 * outlive them.
 */
#include "actions/dialog_service.h"
#include "actions/setup_action.h"
#include "providers/account_providers.h"

namespace marigold {

AccountSessionHooks accountSessionHooks(StateContainer &container)
{
    AccountSessionHooks hooks;
    hooks.disableProxy = [&container] { return setupAction(container).disableProxy(); };
    hooks.checkLocalProfile = [&container] { return setupAction(container).checkLocalProfile(); };
    hooks.applyProfileDebounce = [&container] { setupAction(container).applyProfileDebounce(); };
    hooks.showNotifier = [](const QString &text) { dialogService().showNotifier(text); };
    return hooks;
}

} // namespace marigold
