/*
 * Turns records into table companions and a rule row back into a record; an order passed by the
 * caller wins over the one a profile, link or group holds, which otherwise stays.
 */
#include "database/conversions.h"

namespace marigold {

Rule toRule(const RawRule &row, const std::optional<QString> &order)
{
    Rule rule = row;
    // Set even when empty, so a rule read without its link has no order.
    rule.order = order;
    return rule;
}

ProfilesCompanion toCompanion(const Profile &profile, std::optional<int> order)
{
    ProfilesCompanion c(profile);
    if (order)
        c.set(&Profile::order, order);
    return c;
}

ProfileRuleLinksCompanion toCompanion(const ProfileRuleLink &link, const std::optional<QString> &order)
{
    ProfileRuleLinksCompanion c(link);
    if (order)
        c.set(&ProfileRuleLink::order, order);
    return c;
}

ProxyGroupsCompanion toCompanion(const ProxyGroup &group, const std::optional<QString> &order)
{
    ProxyGroupsCompanion c(group);
    if (order)
        c.set(&ProxyGroup::order, order);
    return c;
}

} // namespace marigold
