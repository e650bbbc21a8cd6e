/*
 * Writes a node choice into the current profile's selectedMap, and hands the periodic update to
 * the account's silent sync.
 */
#include "actions/profiles_action.h"

#include "providers/account_providers.h"
#include "providers/database_providers.h"
#include "providers/group_providers.h"
#include "state/container.h"

namespace marigold {

ProfilesAction::ProfilesAction(StateContainer &container) : _container(container) {}

ProfilesAction &profilesAction(StateContainer &container)
{
    return container.action<ProfilesAction>(kProfilesActionProvider);
}

void ProfilesAction::updateCurrentSelectedMap(const QString &groupName, const QString &proxyName)
{
    std::optional<Profile> profile = _container.read(currentProfileProvider);
    if (!profile)
        return;
    // value() gives a null string for a group without an entry, and a null QString equals an empty
    // one, so an empty name for such a group counts as stored.
    if (profile->selectedMap.value(groupName) == proxyName)
        return;
    profile->selectedMap.insert(groupName, proxyName);
    Profiles(_container).put(*profile);
}

QCoro::Task<void> ProfilesAction::autoUpdateProfiles()
{
    co_await syncAccountProfileSilently(_container);
}

} // namespace marigold
