#pragma once

#include <QString>

#include <QCoroTask>

namespace marigold {

class StateContainer;

// The node chosen in each proxy group, kept in the current profile, and the
// periodic profile update.
class ProfilesAction {
public:
    explicit ProfilesAction(StateContainer &container);

    // Stores the choice in the current profile; the core is told by the caller.
    // Without a current profile, or when the choice is stored already, nothing.
    void updateCurrentSelectedMap(const QString &groupName, const QString &proxyName);
    // Fetches and applies the account's subscription without messages.
    QCoro::Task<void> autoUpdateProfiles();

private:
    StateContainer &_container;
};

inline const QString kProfilesActionProvider = QStringLiteral("profilesActionProvider");
ProfilesAction &profilesAction(StateContainer &container);

} // namespace marigold
