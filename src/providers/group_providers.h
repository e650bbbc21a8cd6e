#pragma once

// What the screens, the tray and the core bridge make of the core's groups,
// the current profile's selections and the delay table.

#include "models/app_state.h"
#include "state/container.h"

namespace marigold {

// The current profile, but only when it is the account's managed profile.
extern const Provider<std::optional<Profile>> currentProfileProvider;
extern const Family<std::optional<Profile>, std::optional<qint64>> profileProvider;
// The current profile's stored selections; empty without a current profile.
extern const Provider<OrderedMap<QString>> selectedMapProvider;
// The stored selection of a group.
extern const Family<std::optional<QString>, QString> proxyNameProvider;
// The first group the core reports under a name.
extern const Family<std::optional<Group>, QString> groupProvider;
// A group's effective selection; null for a group the core does not report.
extern const Family<std::optional<QString>, QString> selectedProxyNameProvider;
// The node really in use behind a name, followed through nested groups.
extern const Family<SelectedProxyState, QString> realSelectedProxyStateProvider;
// The given test URL when not blank, else the configured one; trimmed.
extern const Family<QString, std::optional<QString>> realTestUrlProvider;

struct DelayRequest {
    QString proxyName;
    std::optional<QString> testUrl;
    bool operator==(const DelayRequest &) const = default;
};
// The delay of the node behind a name, under the test URL of the last group
// passed, else the given one, else the configured one.
extern const Family<std::optional<int>, DelayRequest> delayProvider;

// The groups the simplified panel shows; none in direct mode.
extern const Provider<GroupsState> currentGroupsStateProvider;
// What the system proxy follows; not started while suspended.
extern const Provider<ProxyState> proxyStateProvider;
// Whether a groups page shows, the sort counter and the sort type.
extern const Provider<VM3<bool, int, ProxiesSortType>> needUpdateGroupsProvider;
// Initialised, the IP check counter, and whether anything shows the result.
extern const Provider<VM3<bool, int, bool>> checkIpProvider;

} // namespace marigold
