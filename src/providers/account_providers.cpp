/*
 * Makes the account state's cell from the stored account settings. The fields are copied once,
 * when the cell is made; it is a plain cell, not a derived one, so later changes come from whoever
 * sets it.
 */
#include "providers/account_providers.h"

#include "providers/settings_providers.h"

namespace marigold {

namespace {

MariAccountState initialAccountState(StateContainer &container)
{
    const MariAccountProps &stored = container.read(mariAccountSettingProvider);
    MariAccountState state;
    state.email = stored.email;
    state.lastSyncAt = stored.lastSyncAt;
    state.managedProfileId = stored.managedProfileId;
    state.subscribe = stored.cachedSubscribe;
    return state;
}

} // namespace

const Provider<MariAccountState> mariAccountStateProvider{
    QStringLiteral("mariAccountStateProvider"),
    [](StateContainer &container, const QString &name) {
        return std::make_shared<Cell<MariAccountState>>(name, initialAccountState(container));
    }};

} // namespace marigold
