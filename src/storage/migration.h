#pragma once

#include "common/errors.h"
#include "models/app_state.h"
#include "models/codec.h"
#include "models/config.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace marigold {

class Database;
class Preferences;

// The stored data cannot be read and is not of the older layout either.
struct MigrationError : Error {
    using Error::Error;
};

inline constexpr const char *kLocalDataDamaged = "Local data is damaged. A reset is required to fix this issue.";

// Old id texts to the new ids a conversion gave them. A conversion that is
// tried again starts from the table of the attempt before, so records that
// attempt already stored keep their ids and are overwritten, not doubled.
using MigrationIds = std::map<std::string, qint64>;

// The points between the writes of a conversion, in order. Tests stop the
// process at one of them to show that the next start finishes the job.
enum class MigrationStep { idsSaved, databaseWritten, configSaved, versionSaved };
using MigrationObserver = std::function<void(MigrationStep)>;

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

    // Current data returns its Config without calling the handler. Otherwise
    // the handler stores the data, then the version is written, and only then
    // are the older layout's entries removed; a failure anywhere leaves what
    // the next start needs to try again. A document already in the current
    // layout is never converted again. Throws MigrationError for a current
    // document that cannot be read and for a store that refused a write.
    QCoro::Task<Config> migrationIfNeeded(std::optional<Json> configMap, Handler handler);

    void setObserver(MigrationObserver observer) { _observer = std::move(observer); }

    // The version read by the last run; none before the first.
    [[nodiscard]] std::optional<int> oldVersion() const { return _oldVersion; }

private:
    [[nodiscard]] Preferences &_store() const;

    QCoro::Task<void> _clearLeftovers();
    void _reached(MigrationStep step) const;

    Preferences *_preferences;
    std::optional<int> _oldVersion;
    MigrationObserver _observer;
};

// The process-wide migration, over the process-wide preferences.
Migration &migration();

// What the start-up hands to migrationIfNeeded: builds the Config from the
// converted document, writes the converted records to the database, then saves
// the Config, and returns it. The database goes first: until the Config is
// saved the stored document still holds the old records. A failed write of
// either fails the start-up with the version unchanged, so the next start
// tries again (a store that never opened is the corrupt-store case instead,
// which the start-up reports on its own).
Migration::Handler startupMigrationHandler(Database &database, Preferences &preferences,
                                           MigrationObserver observer = {});

// Converts a settings map of the older layout on a worker thread; the home
// folder is both where old files are read and where new ones are written.
QCoro::Task<MigrationData> oldToNowTask(Json settings, MigrationIds *ids = nullptr);

// The conversion itself: edits the map, writes the scripts' files into
// `target` and copies the profiles' files from `source`. Old ids become new
// snowflake ids; the same old id always gets the same new id, and one already
// in `ids` keeps the id found there (new ones are added to it). A rule whose id
// is not text fails the whole conversion (JsonReadError); a rule whose line
// does not read as a rule is left out, with a log line naming its old id.
MigrationData _oldToNowTask(Json settings, const QString &source, const QString &target, MigrationIds *ids = nullptr);

} // namespace marigold
