#pragma once

#include "common/errors.h"
#include "models/app_state.h"
#include "models/codec.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>

namespace marigold {

// An archive that is not fit to restore, or a step of packing or unpacking that
// failed; the message says which.
struct BackupError : Error {
    using Error::Error;
};

// What an archive may unpack to, and how long reading its database may take.
// Real backups are far below all three.
struct ArchiveLimits {
    qint64 maxUnpackedBytes = qint64(2) << 30;
    int maxEntries = 100000;
    std::chrono::milliseconds maxReadTime{60'000};
};

// A fresh temporary folder that only its owner can enter.
[[nodiscard]] QString makePrivateTempFolder();

// Packs the settings text, the database snapshot "database.sqlite" of `folder`
// (when there is one) and the files of the profiles and scripts folders named
// in `fileNames` into "backup.zip" in `folder`, on a worker. Returns the
// archive's path; the snapshot is deleted.
QCoro::Task<QString> backupTask(Json settings, QStringList fileNames, QString folder);

// What a restore read from an archive: the records and settings, and the
// profile and script files to put into the home folder (source in the restore
// folder, target in the home folder).
struct RestoredArchive {
    MigrationData data;
    QList<QPair<QString, QString>> files;
};

// Unpacks "backup.zip" of the home folder into the restore folder and reads it,
// on a worker. Nothing outside the restore folder is written: data of the older
// layout is converted with its files staged in the restore folder too. Throws
// BackupError for an archive that is no ZIP file, holds a link, is too large,
// has no "config.json", a data version this program does not know, or a
// database that is not laid out as ours or takes too long to read; names that
// leave the folder are skipped.
QCoro::Task<RestoredArchive> restoreTask(ArchiveLimits limits = {});

// Puts the restored files in place, all or none: each new file is written
// beside its target first, then all are swapped in. The returned undo puts
// the replaced files back; `commit` drops them.
class FileSwap {
public:
    FileSwap() = default;
    FileSwap(FileSwap &&) noexcept;
    FileSwap &operator=(FileSwap &&) noexcept;
    FileSwap(const FileSwap &) = delete;
    FileSwap &operator=(const FileSwap &) = delete;
    ~FileSwap();

    // Throws BackupError (or FileError) and leaves every target as it was. A
    // pair given twice counts once; two sources for one target are refused.
    [[nodiscard]] static FileSwap install(const QList<QPair<QString, QString>> &files);
    void undo();
    void commit();

private:
    struct Swapped {
        QString target;
        QString saved; // the old file, moved aside; empty when there was none
    };
    QList<Swapped> _swapped;
};

// The files in the profiles folder, its "providers" folder and the scripts
// folder (one level each) whose name is not a stored id: "<id>.<ext>" with an
// id not given, or any name that is not a number. On a worker.
QCoro::Task<QStringList> shakingProfileTask(QList<qint64> profileIds, QList<qint64> scriptIds);

} // namespace marigold
