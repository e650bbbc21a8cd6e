#pragma once

#include "models/config.h"
#include "state/container.h"

#include <QStringList>

#include <QCoroTask>

namespace marigold {

class CoreController;

// The settings document and what else is stored: the configuration is
// written a pause after the last change (where it is written is the sink,
// which the global state plugs in); files no profile or script owns are
// removed; and everything can be erased.
class StoreAction {
public:
    using Sink = std::function<void(const Config &)>;
    static constexpr auto kSaveDelay = std::chrono::milliseconds(600);

    // The core that deletes files is the run's unless one is given.
    explicit StoreAction(StateContainer &container, CoreController *controller = nullptr);

    void setSink(Sink sink) { _sink = std::move(sink); }
    // Writes the configuration of the moment 600 ms after the last call, on
    // the run's shared debouncer.
    void savePreferencesDebounce();
    // Writes at once.
    void savePreferences();

    // Asks the core to delete every profile, provider and script file whose
    // name is no stored profile's or script's id. Fails with the core's text
    // for the first refused deletion, after every request was sent.
    QCoro::Task<void> shakingStore();
    // Erases the stored sign-in, the settings, the database and the profiles
    // folder, then exits.
    // Stops at the first step that throws; what was erased stays erased.
    QCoro::Task<void> handleClear();

private:
    StateContainer &_container;
    [[nodiscard]] CoreController &_core() const;

    CoreController *_controller;
    Sink _sink;
};

inline const QString kStoreActionProvider = QStringLiteral("storeActionProvider");
StoreAction &storeAction(StateContainer &container);

// Every change of the assembled configuration schedules a save. The lifecycle
// manager holds this for the whole run.
[[nodiscard]] Subscription watchConfigSaves(StateContainer &container);

// What the erase walks, in order: every entry below the folder, a folder
// before what it holds. Links are entries of their own and never followed, so
// nothing outside the folder is listed; a folder that is itself a link is
// only that link.
[[nodiscard]] QStringList clearWalk(const QString &folder);

} // namespace marigold
