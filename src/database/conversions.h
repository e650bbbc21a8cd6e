#pragma once

#include "database/rows.h"

namespace marigold {

// A row is the record it holds, and a record makes a companion with every
// column present; these conversions add what the tables keep apart from the
// records: where a rule or a link sits in its list.

// A rule carries the order key of the link through which it was read.
[[nodiscard]] Rule toRule(const RawRule &row, const std::optional<QString> &order = std::nullopt);

// `order`, when given, replaces the profile's own.
[[nodiscard]] ProfilesCompanion toCompanion(const Profile &profile, std::optional<int> order = std::nullopt);
[[nodiscard]] inline ScriptsCompanion toCompanion(const Script &script)
{
    return ScriptsCompanion(script);
}
// The order lives in the link, not in the rule row.
[[nodiscard]] inline RulesCompanion toCompanion(const Rule &rule)
{
    return RulesCompanion(rule);
}
// Keyed by ProfileRuleLink::key(); `order`, when given, replaces the link's own.
[[nodiscard]] ProfileRuleLinksCompanion toCompanion(const ProfileRuleLink &link,
                                                    const std::optional<QString> &order = std::nullopt);
// `order`, when given, replaces the group's own.
[[nodiscard]] ProxyGroupsCompanion toCompanion(const ProxyGroup &group, const std::optional<QString> &order);

} // namespace marigold
