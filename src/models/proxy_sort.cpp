/*
 * Resolves which node stands behind a group by following stored selections, then uses that node's
 * delay to order group members. The public functions build a name index over the groups and share
 * the same chain walk; sorting builds the index once and reuses it for all members. Results are
 * returned as copies, and the groups passed in stay unchanged.
 */
#include "models/proxy_sort.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace marigold {

namespace {

// The first group of each name, for walks that look groups up repeatedly.
class GroupIndex {
public:
    // The index stores pointers to the list's elements, so the list must outlive it and stay
    // unmodified meanwhile.
    explicit GroupIndex(const QList<Group> &groups)
    {
        _byName.reserve(groups.size());
        for (const auto &group : groups)
            if (!_byName.contains(group.name))
                _byName.insert(group.name, &group);
    }
    [[nodiscard]] const Group *find(const QString &name) const { return _byName.value(name, nullptr); }

private:
    QHash<QString, const Group *> _byName;
};

SelectedProxyState walkSelection(const QString &proxyName, const GroupIndex &index,
                                 const OrderedMap<QString> &selectedMap)
{
    SelectedProxyState state{proxyName, false, std::nullopt};
    QSet<QString> passed;
    while (!state.proxyName.isEmpty()) {
        state.group = true;
        const Group *group = index.find(state.proxyName);
        // A name without a group is the end of the chain. The passed set stops loops: with A
        // selecting B and B selecting A, the walk ends at A on its third round.
        if (!group || passed.contains(group->name))
            break;
        passed.insert(group->name);
        const QString *stored = selectedMap.find(state.proxyName);
        // The group makes the final choice; an absent stored selection is handed over as an empty
        // string.
        const QString selected = group->getCurrentSelectedName(stored ? *stored : QString());
        if (selected.isEmpty())
            break;
        state.proxyName = selected;
        // Each step overwrites the URL, so for A to B to node the URL of B remains. If it is
        // blank, delayStateOf uses the caller's URL instead.
        state.testUrl = group->testUrl;
    }
    return state;
}

// The first text that is not blank, trimmed; else "".
QString firstValid(const std::optional<QString> &first, const QString &second)
{
    if (first && !first->trimmed().isEmpty())
        return first->trimmed();
    return second.trimmed();
}

DelayState delayStateOf(const DelayMap &delayMap, const GroupIndex &index, const QString &proxyName,
                        const OrderedMap<QString> &selectedMap, const QString &testUrl)
{
    const SelectedProxyState state = walkSelection(proxyName, index, selectedMap);
    const QString url = firstValid(state.testUrl, testUrl);
    int delay = 0;
    // Delays are looked up by URL first, then by node name. A missing URL, a missing node and an
    // entry without a value all give 0.
    const auto byUrl = delayMap.constFind(url);
    if (byUrl != delayMap.constEnd()) {
        const auto entry = byUrl->constFind(state.proxyName);
        if (entry != byUrl->constEnd())
            delay = entry->value_or(0);
    }
    return DelayState{delay, state.group};
}

} // namespace

SelectedProxyState computeRealSelectedProxyState(const QString &proxyName, const QList<Group> &groups,
                                                 const OrderedMap<QString> &selectedMap)
{
    // The temporary index lives until the walk has returned, and the result holds no pointer into
    // it.
    return walkSelection(proxyName, GroupIndex(groups), selectedMap);
}

DelayState computeProxyDelayState(const DelayMap &delayMap, const QList<Group> &groups, const QString &proxyName,
                                  const OrderedMap<QString> &selectedMap, const QString &testUrl)
{
    return delayStateOf(delayMap, GroupIndex(groups), proxyName, selectedMap, testUrl);
}

QList<Group> computeSort(const QString &defaultTestUrl, const DelayMap &delayMap, const QList<Group> &groups,
                         const OrderedMap<QString> &selectedMap, ProxiesSortType sortType)
{
    const GroupIndex index(groups);
    QList<Group> out;
    out.reserve(groups.size());
    for (const auto &group : groups) {
        Group sorted = group;
        switch (sortType) {
        case ProxiesSortType::none:
            break;
        case ProxiesSortType::name:
            // QString's operator compares character codes, so "node10" comes before "node2" and
            // "B" before "a". Members with equal names keep their order.
            std::stable_sort(sorted.all.begin(), sorted.all.end(),
                             [](const Proxy &a, const Proxy &b) { return a.name < b.name; });
            break;
        case ProxiesSortType::delay: {
            // Each member's key once: the order is the same as comparing
            // freshly computed keys, without walking chains per comparison.
            const QString url = firstValid(group.testUrl, defaultTestUrl);
            QList<DelayState> keys;
            keys.reserve(group.all.size());
            for (const auto &member : group.all)
                keys.append(delayStateOf(delayMap, index, member.name, selectedMap, url));
            // Parentheses create one slot per member; braces would make a list holding the count.
            QList<qsizetype> order(group.all.size());
            std::iota(order.begin(), order.end(), 0);
            // Positions are sorted instead of members so that keys[i] still belongs to
            // group.all[i]. If member 2 ranks first, {0, 1, 2} becomes {2, 0, 1}, and the members
            // are then copied in that order. Ties keep their original order.
            std::stable_sort(order.begin(), order.end(),
                             [&](qsizetype a, qsizetype b) { return keys[a].compareTo(keys[b]) < 0; });
            QList<Proxy> members;
            members.reserve(order.size());
            for (const qsizetype i : order)
                members.append(group.all[i]);
            sorted.all = std::move(members);
            break;
        }
        }
        out.append(std::move(sorted));
    }
    return out;
}

} // namespace marigold
