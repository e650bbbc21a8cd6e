#pragma once

#include "common/timing.h"
#include "models/config.h"
#include "state/container.h"

namespace marigold {

// Saving the settings: the configuration is written a pause after the last
// change. Where it is written is the sink, which the preferences store plugs in.
class StoreAction {
public:
    using Sink = std::function<void(const Config &)>;
    static constexpr auto kSaveDelay = std::chrono::milliseconds(600);

    explicit StoreAction(StateContainer &container);

    void setSink(Sink sink) { _sink = std::move(sink); }
    // Writes the configuration of the moment 600 ms after the last call.
    void savePreferencesDebounce();
    // Writes at once (closing to the tray).
    void savePreferences();

private:
    StateContainer &_container;
    Debouncer _debouncer;
    Sink _sink;
};

inline const QString kStoreActionProvider = QStringLiteral("storeActionProvider");
StoreAction &storeAction(StateContainer &container);

// Every change of the assembled configuration schedules a save. The lifecycle
// manager holds this for the whole run.
[[nodiscard]] Subscription watchConfigSaves(StateContainer &container);

} // namespace marigold
