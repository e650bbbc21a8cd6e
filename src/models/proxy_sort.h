#pragma once

// Which node is really in use behind a group, and the order of a group's members.

#include "models/core_records.h"
#include "models/proxy_state.h"

namespace marigold {

// Follows the selection from `proxyName` through nested groups to the node at
// the end. A stale chain that leads back to a group already passed stops at
// that group.
[[nodiscard]] SelectedProxyState computeRealSelectedProxyState(const QString &proxyName, const QList<Group> &groups,
                                                               const OrderedMap<QString> &selectedMap);

// The delay of the node behind `proxyName`, under the test URL of the last
// group on its chain, else `testUrl`; 0 when unknown.
[[nodiscard]] DelayState computeProxyDelayState(const DelayMap &delayMap, const QList<Group> &groups,
                                                const QString &proxyName, const OrderedMap<QString> &selectedMap,
                                                const QString &testUrl);

// Every group with its members in the order of `sortType`.
[[nodiscard]] QList<Group> computeSort(const QString &defaultTestUrl, const DelayMap &delayMap,
                                       const QList<Group> &groups, const OrderedMap<QString> &selectedMap,
                                       ProxiesSortType sortType);

} // namespace marigold
