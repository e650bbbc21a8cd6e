/*
 * Decides which proxy groups are shown and which group and node are recommended. Names are lowered
 * and searched for marker words, and together with the group types this gives visibility, a score
 * and the recommended members. The pick functions work on a filtered copy of the groups. The
 * planning function at the end combines them with the stored profile into a list of node changes
 * and a profile to store; it sends and saves nothing itself.
 */
#include "models/mari_groups.h"

#include "common/extensions.h"
#include "models/rule.h"

#include <array>

namespace marigold {

namespace {

// Only the name is lowered by the callers, so the words themselves must be in lower case to match.
bool containsAny(const QString &lowerName, const auto &words)
{
    for (const QString &word : words)
        if (lowerName.contains(word))
            return true;
    return false;
}

const std::array<QString, 4> &fallbackWords()
{
    static const std::array<QString, 4> words{QStringLiteral("fallback"), QStringLiteral("failover"),
                                              QStringLiteral("故障转移"), QStringLiteral("故障")};
    return words;
}

const std::array<QString, 7> &autoWords()
{
    static const std::array<QString, 7> words{
        QStringLiteral("推荐"),     QStringLiteral("自动选择"), QStringLiteral("自动"), QStringLiteral("auto"),
        QStringLiteral("url-test"), QStringLiteral("urltest"),  QStringLiteral("最佳")};
    return words;
}

// Compared with the whole trimmed name, not searched for within it, so a node called "Direct
// Tokyo" stays visible.
const std::array<QString, 3> &builtInEntries()
{
    static const std::array<QString, 3> names{QStringLiteral("direct"), QStringLiteral("reject"),
                                              QStringLiteral("global")};
    return names;
}

bool hasMember(const Group &group, const QString &name)
{
    return std::any_of(group.all.cbegin(), group.all.cend(), [&](const Proxy &p) { return p.name == name; });
}

} // namespace

bool isMariFallbackName(const QString &name)
{
    return containsAny(name.toLower(), fallbackWords());
}

bool isMariHiddenProxyName(const QString &name)
{
    if (isMariFallbackName(name))
        return true;
    const QString bare = name.trimmed().toLower();
    return std::find(builtInEntries().cbegin(), builtInEntries().cend(), bare) != builtInEntries().cend();
}

bool isMariAutoName(const QString &name)
{
    return containsAny(name.toLower(), autoWords());
}

bool isMariAutoGroup(const Group &group)
{
    return group.type == GroupType::URLTest || isMariAutoName(group.name);
}

// The fallback word wins: "Auto Fallback" holds both kinds of word and is not recommended.
bool isMariRecommendedProxyName(const QString &name)
{
    return isMariAutoName(name) && !isMariFallbackName(name);
}

// A member can itself be the name of a group. A member "Japan" has no automatic word, but counts
// when `groups` holds a URLTest group of that name.
bool isMariRecommendedProxy(const Proxy &member, const QList<Group> &groups)
{
    if (isMariRecommendedProxyName(member.name))
        return true;
    const auto group = getGroup(groups, member.name);
    return group && isMariAutoGroup(*group);
}

bool isMariNodeListGroup(const Group &group)
{
    return group.type == GroupType::Selector && !group.all.isEmpty();
}

// An automatic name outweighs the hidden flag, but not the checks below it.
bool isMariVisibleGroup(const Group &group)
{
    if (group.hidden.value_or(false) && !isMariAutoName(group.name))
        return false;
    // Only the core's own group, as it spells it; a user's "global" stays.
    if (group.name == QLatin1String("GLOBAL"))
        return false;
    if (group.type == GroupType::Fallback)
        return false;
    return !isMariFallbackName(group.name);
}

// The first match decides, so the order is part of the rule. A selector named "Auto" scores 1, not
// 4; a URLTest group named "Japan" scores 2; 自动选择 must come before 自动, which it contains.
int getMariRecommendedGroupScore(const Group &group)
{
    if (!isMariVisibleGroup(group))
        return kMariNoScore;
    const QString name = group.name.toLower();
    if (name.contains(QStringLiteral("推荐")))
        return 0;
    if (name.contains(QStringLiteral("自动选择")) || name.contains(QLatin1String("auto")))
        return 1;
    if (group.type == GroupType::URLTest || name.contains(QLatin1String("url-test")) ||
        name.contains(QLatin1String("urltest")) || name.contains(QStringLiteral("最佳")))
        return 2;
    if (name.contains(QStringLiteral("自动")))
        return 3;
    if (group.type == GroupType::Selector)
        return 4;
    return kMariNoScore;
}

QList<Group> getMariVisibleGroups(const QList<Group> &groups)
{
    QList<Group> out;
    for (const Group &group : groups) {
        if (!isMariVisibleGroup(group))
            continue;
        // Members are removed from a copy, so the caller's groups keep their hidden entries. A
        // group of only DIRECT and REJECT ends up empty and is dropped.
        Group shown = group;
        shown.all.removeIf([](const Proxy &p) { return isMariHiddenProxyName(p.name); });
        if (!shown.all.isEmpty())
            out.append(std::move(shown));
    }
    return out;
}

namespace {

std::optional<QString> recommendedAmong(const QList<Group> &visible)
{
    if (visible.isEmpty())
        return std::nullopt;
    // Points into `visible`, so the name is copied out before returning. When no group scores
    // below kMariNoScore it stays null and the first group is used.
    const Group *best = nullptr;
    int bestScore = kMariNoScore;
    for (const Group &group : visible) {
        const int score = getMariRecommendedGroupScore(group);
        if (score < bestScore) { // strict: the earlier of equal scores wins
            best = &group;
            bestScore = score;
        }
    }
    return (best ? best : &visible.first())->name;
}

} // namespace

std::optional<QString> pickMariRecommendedGroupName(const QList<Group> &groups)
{
    return recommendedAmong(getMariVisibleGroups(groups));
}

std::optional<QString> pickMariNodeListGroupName(const QList<Group> &groups)
{
    const QList<Group> visible = getMariVisibleGroups(groups);
    const Group *firstNodeList = nullptr;
    for (const Group &group : visible) {
        if (!isMariNodeListGroup(group))
            continue;
        if (!firstNodeList)
            firstNodeList = &group;
        // Members are looked up in the list as passed in, not in the filtered one, so one that
        // names a group left out of `visible` can still count.
        const bool recommended = std::any_of(group.all.cbegin(), group.all.cend(),
                                             [&](const Proxy &p) { return isMariRecommendedProxy(p, groups); });
        if (recommended)
            return group.name;
    }
    if (firstNodeList)
        return firstNodeList->name;
    return recommendedAmong(visible);
}

std::optional<QString> pickMariGlobalProxyName(const Group &global, const Group &target, const QString &proxyName)
{
    if (proxyName.isEmpty())
        return std::nullopt;
    if (hasMember(global, proxyName))
        return proxyName;
    if (hasMember(global, target.name))
        return target.name;
    return std::nullopt;
}

std::optional<QString> pickMariRecommendedProxyName(const Group &group, const QList<Group> &groups)
{
    if (group.type != GroupType::Selector)
        return std::nullopt;
    for (const Proxy &member : group.all) {
        if (isMariRecommendedProxy(member, groups))
            return member.name;
    }
    return std::nullopt;
}

// Works in three steps: choose the node-list group, repair the selection of each visible group,
// then point GLOBAL at the result. An empty group list gives an empty plan, so the profile is left
// alone before the core has reported groups.
MariRecommendedDefaults planMariRecommendedDefaults(const QList<Group> &groups, const Profile &profile)
{
    MariRecommendedDefaults plan;
    if (groups.isEmpty())
        return plan;
    const QList<Group> visible = getMariVisibleGroups(groups);
    const std::optional<QString> nodeListName = pickMariNodeListGroupName(visible);
    const std::optional<Group> nodeList = nodeListName ? getGroup(visible, *nodeListName) : std::nullopt;
    const std::optional<Group> current =
        profile.currentGroupName ? getGroup(visible, *profile.currentGroupName) : std::nullopt;
    // A current group that is still a visible selector with members is kept, even when another
    // group was picked. One that is gone, hidden or of another type is replaced.
    const bool moveCurrent = nodeList && (!current || !isMariNodeListGroup(*current));

    // A working copy that the loop updates, so the GLOBAL step below already sees the new
    // selections.
    OrderedMap<QString> selected = profile.selectedMap;
    for (const Group &group : visible) {
        QString selection = selected.value(group.name).value_or(QString());
        const QString now = group.now.value_or(QString());
        // Where the core chooses the member, its choice is the selection.
        if (isComputedSelected(group.type) ? !now.isEmpty() : selection.isEmpty())
            selection = now;
        // Tested against the filtered members: a stored node that the subscription no longer
        // lists, or a stored DIRECT, counts as no selection. It is replaced only if the group has
        // a recommended member; otherwise the stored entry stays as it is.
        if (!selection.isEmpty() && hasMember(group, selection))
            continue;
        if (const auto recommended = pickMariRecommendedProxyName(group, groups)) {
            selected.insert(group.name, *recommended);
            plan.changes.append({group.name, *recommended});
        }
    }

    // Looked up in the full list, because the visible groups leave GLOBAL out.
    const std::optional<Group> global = getGroup(groups, QStringLiteral("GLOBAL"));
    const std::optional<Group> target = nodeList ? nodeList : current;
    QString targetNode;
    if (target) {
        // Candidates in order: the stored choice, the recommended member, then what the group
        // itself reports as selected.
        const std::optional<QString> stored = selected.value(target->name);
        targetNode = takeFirstValid(stored, {pickMariRecommendedProxyName(*target, groups),
                                             target->getCurrentSelectedName(stored.value_or(QString()))});
    }
    if (global && target) {
        const std::optional<QString> pick = pickMariGlobalProxyName(*global, *target, targetNode);
        const QString globalNow = global->getCurrentSelectedName(selected.value(global->name).value_or(QString()));
        // GLOBAL is changed only while it has no selection or a hidden one, so a node the user
        // chose there stays. With GLOBAL on DIRECT and "Tokyo 1" chosen in "Proxies", the change
        // is "Tokyo 1" if GLOBAL lists it, else "Proxies" if it lists that, else nothing.
        if (pick && (globalNow.isEmpty() || isMariHiddenProxyName(globalNow))) {
            selected.insert(global->name, *pick);
            plan.changes.append({global->name, *pick});
        }
    }

    // The profile is set only when something differs, so a reload without changes gives the caller
    // nothing to store. The other fields are carried over from the given profile.
    if (moveCurrent || !plan.changes.isEmpty()) {
        Profile next = profile;
        if (moveCurrent)
            next.currentGroupName = nodeListName;
        if (!plan.changes.isEmpty())
            next.selectedMap = selected;
        plan.profile = std::move(next);
    }
    return plan;
}

} // namespace marigold
