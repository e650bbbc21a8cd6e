#pragma once

#include "common/errors.h"
#include "models/app_state.h"
#include "models/codec.h"
#include "models/config.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace marigold {

class Database;
class Preferences;

// The stored data cannot be read and is not of the older layout either.
struct MigrationError : Error {
    using Error::Error;
};

inline constexpr const char *kLocalDataDamaged = "Local data is damaged. A reset is required to fix this issue.";

// Brings the stored data to the current layout once per start, before any
// state exists. Data of the older layout (profiles, scripts and rules inside
// the settings document) is converted and handed to the handler to store.
class Migration {
public:
    static constexpr int kCurrentVersion = 1;
    // Stores the converted data and returns the configuration to run with.
    using Handler = std::function<QCoro::Task<Config>(MigrationData)>;

    // Without a store of its own it works on the process-wide preferences.
    explicit Migration(Preferences *preferences = nullptr);

    // Current data returns its Config without calling the handler. A failing
    // handler leaves the version as it was, so the next start tries again.
    // Throws MigrationError for a current document that cannot be read.
    QCoro::Task<Config> migrationIfNeeded(std::optional<Json> configMap, Handler handler);

    // The version read by the last run; none before the first.
    [[nodiscard]] std::optional<int> oldVersion() const { return _oldVersion; }

private:
    [[nodiscard]] Preferences &_store() const;

    Preferences *_preferences;
    std::optional<int> _oldVersion;
};

// The process-wide migration, over the process-wide preferences.
Migration &migration();

// What the start-up hands to migrationIfNeeded: builds the Config from the
// converted document, writes the converted records to the database and saves
// the Config, both at once, and returns the Config once both are done. A
// failed database write fails the start-up (the version stays, the next start
// tries again); a save the store refuses is logged, as the start-up then runs
// on the Config it has.
Migration::Handler startupMigrationHandler(Database &database, Preferences &preferences);

// Converts a settings map of the older layout on a worker thread; the home
// folder is both where old files are read and where new ones are written.
QCoro::Task<MigrationData> oldToNowTask(Json settings);

// The conversion itself: edits the map, writes the scripts' files into
// `target` and copies the profiles' files from `source`. Old ids become new
// snowflake ids; the same old id always gets the same new id. A rule whose id
// is not text fails the whole conversion (JsonReadError).
MigrationData _oldToNowTask(Json settings, const QString &source, const QString &target);

} // namespace marigold
