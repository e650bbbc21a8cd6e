// Replies of the account service, and the account block of the stored settings.
#include "fuzz_target.h"

#include "common/json_ext.h"
#include "models/mari_account.h"

using namespace marigold;

MARIGOLD_FUZZ_TARGET(account_reply)
{
    Json json;
    try {
        json = parseOutsideJson<Json>(fuzz::text(data, size));
    } catch (const JsonReadError &) {
        return 0;
    }
    // The service's envelope carries the record in "data"; the bare record is tried too.
    const Json *payload = json.is_object() && json.contains("data") ? &json["data"] : &json;
    const MariUserInfo user = MariUserInfo::fromJson(*payload);
    (void)print(user);
    const MariSubscribe subscribe = MariSubscribe::fromJson(*payload);
    (void)print(subscribe);
    fuzz::check(MariSubscribe::fromJson(subscribe.toJson()) == subscribe, "a subscription reads back the same");
    (void)MariPlan::fromJson(*payload);
    const MariAccountProps props = MariAccountProps::safeFromJson(payload);
    (void)MariAccountProps::safeFromJson(&json);
    (void)props.toJson();
    return 0;
}
