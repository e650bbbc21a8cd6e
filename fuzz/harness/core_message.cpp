// A message from the core: the reply envelope, events and every reply's data.
#include "fuzz_target.h"

#include "common/json_ext.h"
#include "core/core_event_manager.h"
#include "core/proxy_groups_task.h"
#include "models/core_message.h"
#include "models/core_records.h"

#include <QCoreApplication>

using namespace marigold;

namespace {

template<typename F>
void tolerating(F &&fn)
{
    try {
        fn();
    } catch (const JsonReadError &) {
    } catch (const ArgumentError &) {
    }
}

} // namespace

MARIGOLD_FUZZ_TARGET(core_message)
{
    ActionResult result;
    try {
        result = readActionResult(parseOutsideJson<Json>(fuzz::text(data, size)));
    } catch (const JsonReadError &) {
        return 0;
    } catch (const ArgumentError &) {
        return 0;
    }
    (void)result.toResult();
    if (result.isEvent()) {
        // The real event path: decoded per type and delivered on the next loop turn.
        CoreEventManager events;
        tolerating([&] { events.sendEvent(fromJson<CoreEvent>(result.data)); });
        QCoreApplication::processEvents();
        return 0;
    }
    const Json &payload = result.data;
    tolerating([&] { (void)fromJson<Traffic>(payload); });
    tolerating([&] { (void)fromJson<Delay>(payload); });
    tolerating([&] { (void)fromJson<ExternalProvider>(payload); });
    tolerating([&] { (void)fromJson<QList<ExternalProvider>>(payload); });
    tolerating([&] { (void)fromJson<TrackerInfo>(payload); });
    tolerating([&] {
        ComputeGroupsState state;
        state.proxiesData = readProxiesData(Json(payload));
        (void)toGroups(state);
    });
    // The data of the text-carrying replies is itself JSON text.
    if (payload.is_string())
        tolerating([&] { (void)parseOutsideJson<Json>(payload.get_ref<const std::string &>()); });
    return 0;
}
