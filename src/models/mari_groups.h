#pragma once

// The simplified view of the core's proxy groups: which groups and members are
// shown, and which group and node are recommended. Decided from the names and
// types alone, by words in English and Chinese that mark automatic and
// fallback groups.

#include "models/core_records.h"
#include "models/profile.h"

#include <optional>

namespace marigold {

// Scores run from 0 (best) to 4; this one means "not a candidate".
inline constexpr int kMariNoScore = 999;

// Contains a fallback word ("fallback", "failover", 故障转移, 故障), ignoring case.
[[nodiscard]] bool isMariFallbackName(const QString &name);
// A fallback name, or one of the built-in entries DIRECT, REJECT and GLOBAL
// (whole name, ignoring case and surrounding white space).
[[nodiscard]] bool isMariHiddenProxyName(const QString &name);
// Contains an automatic word (推荐, 自动选择, 自动, auto, url-test, urltest, 最佳), ignoring case.
[[nodiscard]] bool isMariAutoName(const QString &name);
[[nodiscard]] bool isMariAutoGroup(const Group &group);
[[nodiscard]] bool isMariRecommendedProxyName(const QString &name);
// A recommended name, or a member that is itself an automatic group of `groups`.
[[nodiscard]] bool isMariRecommendedProxy(const Proxy &member, const QList<Group> &groups);
// A selector with members: the kind of group whose nodes the dashboard lists.
[[nodiscard]] bool isMariNodeListGroup(const Group &group);
[[nodiscard]] bool isMariVisibleGroup(const Group &group);
// 0 to 4, lower is better; kMariNoScore for an invisible group or one that no rule favours.
[[nodiscard]] int getMariRecommendedGroupScore(const Group &group);

// The visible groups in list order, each without its hidden members; groups
// left without members are dropped.
[[nodiscard]] QList<Group> getMariVisibleGroups(const QList<Group> &groups);
// The visible group with the lowest score (the earliest among equals); the
// first visible group when none scores.
[[nodiscard]] std::optional<QString> pickMariRecommendedGroupName(const QList<Group> &groups);
// The first visible node-list group holding a recommended member, else the
// first visible node-list group, else the recommended group.
[[nodiscard]] std::optional<QString> pickMariNodeListGroupName(const QList<Group> &groups);
// What to select in GLOBAL for a proxy chosen in `target`: the proxy itself
// when GLOBAL lists it, else the target group when GLOBAL lists that.
[[nodiscard]] std::optional<QString> pickMariGlobalProxyName(const Group &global, const Group &target,
                                                             const QString &proxyName);

// The node the recommended-defaults pass selects in a group: for a selector,
// its first recommended member; none for other groups (the core picks).
[[nodiscard]] std::optional<QString> pickMariRecommendedProxyName(const Group &group, const QList<Group> &groups);

// What a reload of the groups changes in the current profile so that a fresh
// subscription needs no choice by the user: the node changes to send, in
// order, and the profile to store (none when nothing changes).
struct MariRecommendedDefaults {
    struct Change {
        QString groupName;
        QString proxyName;
        bool operator==(const Change &) const = default;
    };
    QList<Change> changes;
    std::optional<Profile> profile;
};
// Every visible group without a valid selection gets its recommended node,
// GLOBAL follows the node-list group, and the node-list group becomes the
// current group.
[[nodiscard]] MariRecommendedDefaults planMariRecommendedDefaults(const QList<Group> &groups, const Profile &profile);

} // namespace marigold
