#pragma once

// Heavy transforms of core data, run on a worker on copies of their input.

#include "common/background_task.h"
#include "models/core_records.h"
#include "models/proxy_state.h"

namespace marigold {

// The core's flat proxy table as the list of groups in the core's order, each
// group's members resolved and sorted. Throws JsonReadError (or the group
// type's ArgumentError) when a group object is malformed.
[[nodiscard]] QList<Group> toGroups(const ComputeGroupsState &state);
[[nodiscard]] QCoro::Task<QList<Group>> toGroupsTask(ComputeGroupsState state);

// Decodes a JSON text off the event loop, as T (Json for any value).
template<typename T>
[[nodiscard]] QCoro::Task<T> decodeJSONTask(QString text)
{
    return runInBackground([text = std::move(text)] { return fromJson<T>(parseJson(text)); });
}

} // namespace marigold
