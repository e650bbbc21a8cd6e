#pragma once

#include "database/rows.h"
#include "models/profile.h"
#include "models/rule.h"

namespace marigold {

// Rows to the records the rest of the application uses, and records to the
// companions that write them.

[[nodiscard]] Profile toProfile(const RawProfile &row);
// `order`, when given, replaces the profile's own.
[[nodiscard]] ProfilesCompanion toCompanion(const Profile &profile, std::optional<int> order = std::nullopt);

[[nodiscard]] Script toScript(const RawScript &row);
[[nodiscard]] ScriptsCompanion toCompanion(const Script &script);

// A rule carries the order key of the link through which it was read.
[[nodiscard]] Rule toRule(const RawRule &row, const std::optional<QString> &order = std::nullopt);
// The order lives in the link, not in the rule row.
[[nodiscard]] RulesCompanion toCompanion(const Rule &rule);

[[nodiscard]] ProfileRuleLink toLink(const RawProfileRuleLink &row);
// Keyed by ProfileRuleLink::key(); `order`, when given, replaces the link's own.
[[nodiscard]] ProfileRuleLinksCompanion toCompanion(const ProfileRuleLink &link,
                                                    const std::optional<QString> &order = std::nullopt);

// Throws the group type's ArgumentError for a stored type it does not know.
[[nodiscard]] ProxyGroup toProxyGroup(const RawProxyGroup &row);
// `order`, when given, replaces the group's own.
[[nodiscard]] ProxyGroupsCompanion toCompanion(const ProxyGroup &group, const std::optional<QString> &order);

} // namespace marigold
