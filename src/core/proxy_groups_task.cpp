/*
 * Turns the flat table of proxies, keyed by name, into a sorted list of groups whose members are
 * full objects. toGroups indexes the table by name, then walks the separate name list for the
 * order, decodes the entries that have a group type and hands them to computeSort. A decoding
 * error is rethrown with the member's position and the group's name. toGroupsTask does the same in
 * the background on a state of its own.
 */
#include "core/proxy_groups_task.h"

#include "models/proxy_sort.h"
#include "models/rule.h"

#include <unordered_map>

namespace marigold {

namespace {

const Json &emptyObject()
{
    static const Json empty = Json::object();
    return empty;
}

bool isGroupKind(const Json &object)
{
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string())
        return false;
    return groupTypeValueList().contains(QString::fromStdString(type->get_ref<const std::string &>()));
}

// Decodes a group with its member names replaced by the members' objects;
// missing members are dropped.
Group decodeGroup(const Json &object, const std::unordered_map<std::string_view, const Json *> &byName)
{
    // "all" holds names while Group's `all` takes Proxy values, so it is kept out of the generic
    // decoding and resolved by hand below.
    Json fields = Json::object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key() != "all")
            fields[it.key()] = it.value();
    Group group = fromJson<Group>(fields);

    const auto all = object.find("all");
    if (all == object.end() || all->is_null())
        return group;
    if (!all->is_array())
        rethrowWithKey("all", JsonReadError(std::string("type '") + jsonTypeName(*all) + "' is not a subtype of type 'List'"));
    group.all.reserve(qsizetype(all->size()));
    // Counts skipped entries too, so an error gives the index in the source array: in ["a",
    // "gone", "b"] a malformed "b" is reported as all.2, although it would be the second member
    // kept.
    std::size_t position = 0;
    for (const auto &name : *all) {
        if (name.is_string()) {
            const auto member = byName.find(name.get_ref<const std::string &>());
            if (member != byName.end()) {
                try {
                    group.all.append(fromJson<Proxy>(*member->second));
                } catch (const JsonReadError &e) {
                    rethrowWithKey("all." + std::to_string(position), e);
                }
            }
        }
        ++position;
    }
    return group;
}

} // namespace

QList<Group> toGroups(const ComputeGroupsState &state)
{
    const Json &proxies = state.proxiesData.proxies;
    if (!proxies.is_object() || proxies.empty())
        return {};
    // Keys and values both point into `proxies`, so the index is usable only while `state` lives
    // unchanged.
    std::unordered_map<std::string_view, const Json *> byName;
    byName.reserve(proxies.size());
    for (auto it = proxies.begin(); it != proxies.end(); ++it)
        byName.emplace(it.key(), &it.value());

    QList<Group> groups;
    for (const QString &name : state.proxiesData.all) {
        const std::string key = name.toStdString();
        const auto found = byName.find(key);
        // A listed name without a table entry becomes an empty object, which has no type and is
        // skipped below.
        const Json &object = found == byName.end() ? emptyObject() : *found->second;
        if (!isGroupKind(object))
            continue;
        try {
            groups.append(decodeGroup(object, byName));
        } catch (const JsonReadError &e) {
            rethrowWithKey(key, e);
        }
    }
    return computeSort(state.defaultTestUrl, state.delayMap, groups, state.selectedMap, state.sortType);
}

QCoro::Task<QList<Group>> toGroupsTask(ComputeGroupsState state)
{
    return runInBackground([state = std::move(state)] { return toGroups(state); });
}

} // namespace marigold
