#pragma once

#include "models/enums.h"
#include "storage/backup.h"

#include <QCoroTask>
#include <QString>

namespace marigold {

class StateContainer;
struct Config;

// Backs up the user's data into an archive and restores it from one.
class BackupAction {
public:
    explicit BackupAction(StateContainer &container);

    // The path of a fresh temporary archive of the database, the settings and
    // the profile and script files. The WebDAV password is never in it.
    QCoro::Task<QString> backup();
    // Restores "backup.zip" of the home folder. Nothing changes until the
    // archive has been read and checked in full; the restore folder is always
    // deleted afterwards.
    QCoro::Task<void> restore(RestoreOption option);

    // Tests shrink the limits.
    void setLimits(ArchiveLimits limits) { _limits = limits; }

private:
    void _applySettings(const Config &restored);

    StateContainer &_container;
    ArchiveLimits _limits;
};

inline const QString kBackupActionProvider = QStringLiteral("backupActionProvider");
BackupAction &backupAction(StateContainer &container);

} // namespace marigold
