/*
 * Packs the settings, a database copy and the listed profile and script files into a zip, and
 * turns such a zip back into data plus a list of files to put in place. Zip work, file scans and
 * conversion run in the background behind coroutines, and failures found here surface as
 * BackupError. A restore checks the entries, unpacks into the restore folder, then converts older
 * data or reads the checked database; it returns source and target pairs and leaves the home files
 * alone. FileSwap installs such pairs and keeps the replaced files until commit or undo. A
 * separate scan lists files whose ids are no longer known.
 */
#include "storage/backup.h"

#include "common/app_path.h"
#include "common/background_task.h"
#include "common/common_print.h"
#include "common/file_ext.h"
#include "common/log_level.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/migration.h"
#include "database/sql_errors.h"
#include "database/sql_session.h"
#include "l10n/app_localizations.h"
#include "storage/migration.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <zip.h>

#include <sys/stat.h>

#include <climits>
#include <cstdint>

namespace marigold {

namespace {

// These names are the archive's layout, shared by packing and unpacking. Changing one makes
// archives written earlier unreadable, since a restore looks for the same names.
const QString kDatabaseEntry = QStringLiteral("database.sqlite");
const QString kConfigEntry = QStringLiteral("config.json");
const QString kProfilesFolder = QStringLiteral("profiles");
const QString kScriptsFolder = QStringLiteral("scripts");

[[noreturn]] void failBackup(const QString &message)
{
    throw BackupError(message);
}

// For codes from zip_open, which fails without leaving an archive to ask. The text belongs to the
// error object, so it is copied before zip_error_fini releases it.
QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString zipErrorText(zip_t *archive)
{
    return QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
}

class ZipWriter {
public:
    explicit ZipWriter(const QString &path)
    {
        int error = 0;
        // ZIP_TRUNCATE starts from an empty archive even when a file of that name is already
        // there, so no earlier entries are carried over.
        _archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!_archive)
            failBackup(QStringLiteral("Cannot create the archive: %1").arg(zipErrorText(error)));
    }
    // Reached with an open archive only when close() was not called or failed. Discarding then
    // drops the pending entries instead of writing a partial archive.
    ~ZipWriter()
    {
        if (_archive)
            zip_discard(_archive);
    }

    // The file is read when the archive closes.
    void addFile(const QString &entry, const QString &file)
    {
        zip_source_t *source = zip_source_file(_archive, QFile::encodeName(file).constData(), 0, -1);
        if (!source)
            failBackup(QStringLiteral("Cannot read %1: %2").arg(file, zipErrorText(_archive)));
        // On success the archive owns the source and frees it; on failure ownership stays here,
        // hence the zip_source_free. ZIP_FL_OVERWRITE lets a later entry with the same name
        // replace the earlier one.
        if (zip_file_add(_archive, entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            failBackup(QStringLiteral("Cannot add %1 to the archive: %2").arg(entry, zipErrorText(_archive)));
        }
    }

    void close()
    {
        // A failed zip_close leaves the archive open, so the pointer is cleared only after success
        // and the destructor can still discard it. Clearing it on success prevents a second
        // release.
        if (zip_close(_archive) != 0)
            failBackup(QStringLiteral("Cannot write the archive: %1").arg(zipErrorText(_archive)));
        _archive = nullptr;
    }

private:
    zip_t *_archive = nullptr;
};

// Adds the regular files below `folder` whose name is listed, under `prefix`.
// Links are never followed: what an archive holds stays inside the home folder.
void addListed(ZipWriter &zip, const QString &folder, const QString &prefix, const QSet<QString> &names)
{
    // A missing folder is not an error: it adds nothing to the archive.
    if (!QFileInfo(folder).isDir())
        return;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink() || !names.contains(info.fileName()))
            continue;
        // Names match on the bare file name at any depth, while the entry keeps the path below the
        // folder: sub/7.yaml under the prefix "profiles" becomes profiles/sub/7.yaml.
        zip.addFile(prefix + QLatin1Char('/') + QDir(folder).relativeFilePath(path), path);
    }
}

// Expects the caller to have put the database copy in the folder under its entry name; without one
// the archive simply has no database. On success only the two input copies are removed, and the
// returned archive stays inside the folder, which the caller then has to clean up.
QString packArchive(const Json &settings, const QStringList &fileNames, const QString &folder)
{
    const QString databaseCopy = QDir(folder).filePath(kDatabaseEntry);
    const QString archive = QDir(folder).filePath(QStringLiteral("backup.zip"));
    const QString configCopy = QDir(folder).filePath(kConfigEntry);
    try {
        writeFileAtomically(configCopy, QByteArray::fromStdString(settings.dump()), {.ownerOnly = true});
        ZipWriter zip(archive);
        if (QFileInfo(databaseCopy).isFile())
            zip.addFile(kDatabaseEntry, databaseCopy);
        zip.addFile(kConfigEntry, configCopy);
        const QSet<QString> names(fileNames.begin(), fileNames.end());
        addListed(zip, appPath().profilesPath(), kProfilesFolder, names);
        addListed(zip, appPath().scriptsDirPath(), kScriptsFolder, names);
        // The added files are read here, so the config and database copies must exist until this
        // returns. The archive itself is also written at this point, which is why its permissions
        // are set afterwards.
        zip.close();
        QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } catch (...) {
        // Unwinding has already destroyed the ZipWriter, so nothing still uses these files. rmdir
        // removes only an empty folder, so it stays if it holds anything else.
        QFile::remove(configCopy);
        QFile::remove(databaseCopy);
        QFile::remove(archive);
        QDir().rmdir(folder);
        throw;
    }
    QFile::remove(configCopy);
    QFile::remove(databaseCopy);
    return archive;
}

// An entry's name as a relative "/" path, or empty when it would leave the
// folder it is unpacked into (absolute, a drive, "..").
QString safeEntryName(QString name)
{
    // Backslashes are unified first so that the checks below see every separator. Cleaning then
    // resolves inner "..": "scripts\..\config.json" becomes "config.json" and is accepted, while
    // "a/../../b" becomes "../b" and is refused.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return {};
    const QString clean = QDir::cleanPath(name);
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..") ||
        clean.startsWith(QLatin1String("../")) || clean.startsWith(QLatin1Char('/')))
        return {};
    return clean;
}

// The index, not the name, finds the entry again when unpacking, because the name here may differ
// from the one stored in the archive.
struct Entry {
    zip_uint64_t index = 0;
    QString name; // safe relative name
};

class ZipReader {
public:
    explicit ZipReader(const QString &path)
    {
        int error = 0;
        _archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!_archive)
            failBackup(QStringLiteral("Cannot open the archive: %1").arg(zipErrorText(error)));
    }
    ~ZipReader()
    {
        if (_archive)
            zip_discard(_archive);
    }
    // A copy would share the handle, and both destructors would discard it.
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    // Every entry to unpack, checked before anything is written.
    [[nodiscard]] QList<Entry> entries(const ArchiveLimits &limits) const
    {
        // Links, too many entries and too large a claimed size refuse the whole archive, while a
        // name that leaves the folder only skips that entry. The claimed sizes give an early
        // refusal; an entry without a size adds nothing to the total, so unpack() counts the real
        // bytes again.
        const zip_int64_t count = zip_get_num_entries(_archive, 0);
        if (count < 0)
            failBackup(QStringLiteral("Cannot read the archive: %1").arg(zipErrorText(_archive)));
        if (count > limits.maxEntries)
            failBackup(QStringLiteral("The archive holds more than %1 entries").arg(limits.maxEntries));
        QList<Entry> out;
        qint64 total = 0;
        for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(_archive, i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
                failBackup(QStringLiteral("Cannot read the archive: %1").arg(zipErrorText(_archive)));
            const QString raw = QString::fromUtf8(stat.name);
            zip_uint8_t system = 0;
            zip_uint32_t attributes = 0;
            // For entries made on Unix, the upper 16 bits of the external attributes hold the file
            // mode, so the shift brings the file type bits under S_IFMT.
            if (zip_file_get_external_attributes(_archive, i, 0, &system, &attributes) == 0 &&
                system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
                failBackup(QStringLiteral("The archive holds a link (%1) and is not restored").arg(raw));
            if (raw.endsWith(QLatin1Char('/')) || raw.endsWith(QLatin1Char('\\')))
                continue; // folders come with their files
            const QString name = safeEntryName(raw);
            if (name.isEmpty()) {
                commonPrint().log(QStringLiteral("restore skips the entry %1: it leaves the restore folder").arg(raw),
                                  LogLevel::warning);
                continue;
            }
            if (stat.valid & ZIP_STAT_SIZE)
                total += qint64(stat.size);
            if (total > limits.maxUnpackedBytes)
                failBackup(tooLarge(limits));
            out.append({i, name});
        }
        return out;
    }

    // Streams one entry to `target`; the written bytes count against `budget`,
    // whatever size the entry claims.
    void unpack(const Entry &entry, const QString &target, qint64 &budget, const ArchiveLimits &limits) const
    {
        // The budget is shared by reference across all entries, so it limits their sum. With 100
        // bytes left, an entry of 60 leaves 40, and a following chunk of 50 brings it to -10 and
        // throws before that chunk is written.
        zip_file_t *file = zip_fopen_index(_archive, entry.index, 0);
        if (!file)
            failBackup(QStringLiteral("Cannot read %1 in the archive: %2").arg(entry.name, zipErrorText(_archive)));
        try {
            AtomicFileWriter out(target, {.sync = false});
            QByteArray buffer(1 << 16, Qt::Uninitialized);
            for (;;) {
                const zip_int64_t n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
                // The error text lives in the open entry, so the message is built before the catch
                // block closes it.
                if (n < 0)
                    failBackup(QStringLiteral("Cannot read %1 in the archive: %2")
                             .arg(entry.name, QString::fromUtf8(zip_error_strerror(zip_file_get_error(file)))));
                if (n == 0)
                    break;
                budget -= n;
                if (budget < 0)
                    failBackup(tooLarge(limits));
                out.write(buffer.constData(), n);
            }
            // Reached only after zip_fread has reported the end with 0, so an entry that fails
            // midway is never committed.
            out.commit();
        } catch (...) {
            zip_fclose(file);
            throw;
        }
        zip_fclose(file);
    }

private:
    static QString tooLarge(const ArchiveLimits &limits)
    {
        // The division drops any remainder: a limit of 536870912 bytes is reported as 512 MB.
        return QStringLiteral("The archive unpacks to more than %1 MB and is not restored")
            .arg(limits.maxUnpackedBytes / (1024 * 1024));
    }

    zip_t *_archive = nullptr;
};

// The data version an archive was written with. A version this program does
// not know yet is refused: read as ours, its data would be taken wrongly.
int dataVersion(const Json &version)
{
    // A quoted number is refused as well, not converted.
    if (!version.is_number_integer())
        failBackup(QStringLiteral("config.json has a version that is not a whole number"));
    // The range is checked before narrowing to int: 4294967297 would otherwise typically turn into
    // 1 and pass as a known version. Unsigned values are compared as unsigned, since a very large
    // one could turn negative when read as a signed number.
    const bool inRange = version.is_number_unsigned() ? version.get<std::uint64_t>() <= std::uint64_t(INT_MAX)
                                                      : version.get<std::int64_t>() >= 0 &&
                                                            version.get<std::int64_t>() <= INT_MAX;
    if (!inRange)
        failBackup(QStringLiteral("config.json has a version out of range: %1").arg(QString::fromStdString(version.dump())));
    const int out = int(version.get<std::int64_t>());
    if (out > Migration::kCurrentVersion)
        failBackup(QStringLiteral("The backup was made by a newer version of MARIGOLD (data version %1, this one reads "
                                  "up to %2): update MARIGOLD to restore it")
                       .arg(out)
                       .arg(Migration::kCurrentVersion));
    return out;
}

// What the background step hands to restoreTask. Version 0 stands for older data that needs
// converting, and also covers a config whose version is missing or null. The deadline stays at
// Forever unless a database of a later version was found.
struct Unpacked {
    Json config;
    int version = 0;
    bool hasDatabase = false;
    QDeadlineTimer readDeadline{QDeadlineTimer::Forever};
};

QString readTooLong(const ArchiveLimits &limits)
{
    return QStringLiteral("Reading the archive's database took longer than %1 s; it is not restored")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(limits.maxReadTime).count());
}

// Before the file is opened as ours, which would run what its schema says.
void checkArchiveDatabase(const QString &path, QDeadlineTimer deadline, const ArchiveLimits &limits)
{
    std::optional<QString> problem;
    try {
        SqlSession session;
        session.setDeadline(deadline);
        session.open(path);
        problem = foreignSchemaProblem(session);
    } catch (const SqlError &e) {
        failBackup(deadline.hasExpired() ? readTooLong(limits)
                                         : QStringLiteral("Cannot read the archive's database: %1").arg(e.message()));
    }
    if (problem)
        failBackup(QStringLiteral("The archive's database is not laid out as MARIGOLD's: %1").arg(*problem));
}

Unpacked unpackArchive(const QString &archivePath, const QString &restoreDir, const ArchiveLimits &limits)
{
    ZipReader zip(archivePath);
    // Listing comes first, so an archive refused by its entries leaves not even a restore folder
    // behind.
    const QList<Entry> entries = zip.entries(limits);
    if (!QDir().mkpath(restoreDir))
        failBackup(QStringLiteral("Cannot create the restore folder %1").arg(restoreDir));
    qint64 budget = limits.maxUnpackedBytes;
    for (const Entry &entry : entries)
        zip.unpack(entry, QDir(restoreDir).filePath(entry.name), budget, limits);

    QFile config(QDir(restoreDir).filePath(kConfigEntry));
    if (!config.exists())
        failBackup(currentAppLocalizations().invalidBackupFile());
    if (!config.open(QIODevice::ReadOnly))
        failBackup(QStringLiteral("Cannot read config.json: %1").arg(config.errorString()));
    Unpacked out;
    out.config = parseJson(QString::fromUtf8(config.readAll()));
    if (!out.config.is_object())
        failBackup(QStringLiteral("config.json is not a JSON object"));
    // An absent or null version leaves 0 in place, which sends the restore down the conversion
    // path.
    if (const auto version = out.config.find("version"); version != out.config.end() && !version->is_null())
        out.version = dataVersion(*version);
    out.hasDatabase = QFileInfo(QDir(restoreDir).filePath(kDatabaseEntry)).isFile();
    if (out.version != 0 && out.hasDatabase) {
        // The clock starts after unpacking, so writing large files does not use up the reading
        // time. The same deadline travels on to readArchiveDatabase: the schema check and the
        // later queries share one allowance rather than getting one each.
        out.readDeadline = QDeadlineTimer(limits.maxReadTime);
        checkArchiveDatabase(QDir(restoreDir).filePath(kDatabaseEntry), out.readDeadline, limits);
    }
    return out;
}

// Pairs for the files that exist: restore side → home side.
void addExisting(QList<QPair<QString, QString>> &files, const QString &from, const QString &to)
{
    if (QFileInfo(from).isFile())
        files.append({from, to});
}

QList<QPair<QString, QString>> filesOf(const MigrationData &data, const QString &sourceHome)
{
    const AppPath &home = appPath();
    QList<QPair<QString, QString>> files;
    for (const Profile &profile : data.profiles) {
        const QString name = QString::number(profile.id) + QStringLiteral(".yaml");
        addExisting(files, QDir(sourceHome).filePath(kProfilesFolder + QLatin1Char('/') + name),
                    home.getProfilePath(profile.id));
    }
    for (const Script &script : data.scripts) {
        const QString name = QString::number(script.id) + QStringLiteral(".js");
        addExisting(files, QDir(sourceHome).filePath(kScriptsFolder + QLatin1Char('/') + name),
                    home.getScriptPath(script.id));
    }
    return files;
}

// The parameters are taken by value because the coroutine suspends, and a reference could outlive
// the caller's object by the time it resumes.
QCoro::Task<MigrationData> readArchiveDatabase(QString path, Json config, QDeadlineTimer deadline,
                                               ArchiveLimits limits)
{
    Database archived([path] { return path; });
    archived.setDeadline(deadline);
    std::exception_ptr error;
    MigrationData data;
    data.configMap = std::move(config);
    try {
        data.profiles = co_await archived.profilesDao().query().get();
        data.scripts = co_await archived.scriptsDao().query().get();
        data.rules = co_await archived.rulesDao().all().get();
        data.links = co_await archived.rulesDao().links().get();
        data.proxyGroups = co_await archived.proxyGroupsDao().all().get();
    } catch (...) {
        // co_await is not allowed inside a catch block, so the error is kept and the database is
        // closed first, on success and failure alike. Only then is the error thrown, as a timeout
        // if the deadline has passed.
        error = std::current_exception();
    }
    co_await archived.close();
    if (error && deadline.hasExpired())
        failBackup(readTooLong(limits));
    if (error)
        std::rethrow_exception(error);
    co_return data;
}

// The name up to its last dot must be a known id. With id 12 known, 12.yaml is kept, while
// 13.yaml, notes.txt and 12.old.yaml count as orphans.
bool isOrphan(const QFileInfo &file, const QSet<qint64> &ids)
{
    bool ok = false;
    const qint64 id = file.completeBaseName().toLongLong(&ok);
    return !ok || !ids.contains(id);
}

} // namespace

QString makePrivateTempFolder()
{
    const QString path = appPath().tempFilePath();
    const QByteArray encoded = QFile::encodeName(path);
    // mkdir fails on an existing path, where mkpath would accept it, so success means this call
    // created the folder, with owner-only access from the start. The second try covers a missing
    // parent; if the path itself exists, it fails again and the call throws.
    if (::mkdir(encoded.constData(), S_IRWXU) != 0) {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || ::mkdir(encoded.constData(), S_IRWXU) != 0)
            failBackup(QStringLiteral("Cannot create the temporary folder %1").arg(path));
    }
    return path;
}

QCoro::Task<QString> backupTask(Json settings, QStringList fileNames, QString folder)
{
    auto pack = [settings = std::move(settings), fileNames = std::move(fileNames),
                 folder = std::move(folder)] { return packArchive(settings, fileNames, folder); };
    co_return co_await runInBackground(std::move(pack));
}

QCoro::Task<RestoredArchive> restoreTask(ArchiveLimits limits)
{
    const QString archive = appPath().backupFilePath();
    const QString restoreDir = appPath().restoreDirPath();
    auto unpack = [archive, restoreDir, limits] { return unpackArchive(archive, restoreDir, limits); };
    Unpacked unpacked = co_await runInBackground(std::move(unpack));

    RestoredArchive out;
    if (unpacked.version == 0) {
        // Older data is converted with its files staged inside the restore
        // folder, so nothing in the home folder changes before the restore does.
        const QString staged = QDir(restoreDir).filePath(QStringLiteral(".converted"));
        // The lambda is mutable so that the captured config can be moved on; in a const call
        // operator std::move would not allow that.
        auto convert = [config = std::move(unpacked.config), restoreDir, staged]() mutable {
            return _oldToNowTask(std::move(config), restoreDir, staged);
        };
        out.data = co_await runInBackground(std::move(convert));
        out.data.proxyGroups.clear();
        out.files = filesOf(out.data, staged);
        co_return out;
    }
    // An archive of a known version without a database restores the settings alone, so the file
    // list stays empty.
    if (!unpacked.hasDatabase) {
        out.data.configMap = std::move(unpacked.config);
        co_return out;
    }
    // g++ 12 mishandles temporaries inside a co_await expression: build the task first.
    auto read = readArchiveDatabase(QDir(restoreDir).filePath(kDatabaseEntry), std::move(unpacked.config),
                                    unpacked.readDeadline, limits);
    out.data = co_await std::move(read);
    out.files = filesOf(out.data, restoreDir);
    co_return out;
}

// The source is left empty, so its destructor has no saved files to delete while the new owner may
// still need them for an undo.
FileSwap::FileSwap(FileSwap &&other) noexcept : _swapped(std::exchange(other._swapped, {})) {}

FileSwap &FileSwap::operator=(FileSwap &&other) noexcept
{
    if (this != &other) {
        // The swap held so far becomes final before the other one is taken over. The
        // self-assignment check matters here: without it, the saved files would be deleted.
        commit();
        _swapped = std::exchange(other._swapped, {});
    }
    return *this;
}

FileSwap::~FileSwap()
{
    // Letting the object go accepts the new files. A caller that wants the old ones back must call
    // undo() first.
    commit();
}

namespace {

// A name beside `target` that nothing uses yet, so moving a file there never
// replaces another one.
QString freeNameBeside(const QString &target, const QString &suffix)
{
    QString name = target + suffix;
    // exists() follows links and reports false for a dangling one, so links are tested separately.
    // If 7.yaml.replaced is taken, 7.yaml.replaced-1 is tried next.
    for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = target + suffix + QLatin1Char('-') + QString::number(n);
    return name;
}

// One pair per target: a pair given again is merged; one target with two
// different sources is refused, since either would silently lose the other.
QList<QPair<QString, QString>> oneSourcePerTarget(const QList<QPair<QString, QString>> &files)
{
    QList<QPair<QString, QString>> out;
    QHash<QString, QString> sources;
    for (const auto &pair : files) {
        // Targets are compared as absolute paths, so a relative and an absolute spelling of the
        // same file count as one.
        const QString target = QFileInfo(pair.second).absoluteFilePath();
        const auto known = sources.constFind(target);
        if (known == sources.cend()) {
            sources.insert(target, pair.first);
            out.append(pair);
        } else if (*known != pair.first) {
            failBackup(QStringLiteral("The archive gives two files for %1").arg(QFileInfo(target).fileName()));
        }
    }
    return out;
}

} // namespace

// Works in two phases: copy everything beside the targets, then swap by renaming. If a swap fails,
// the current target is put back, the earlier ones are undone in reverse, the leftover copies are
// removed and BackupError is thrown. The returned object holds what is needed to undo the whole
// set.
FileSwap FileSwap::install(const QList<QPair<QString, QString>> &given)
{
    const QList<QPair<QString, QString>> files = oneSourcePerTarget(given);
    // First every new file beside its target, so a failed write changes nothing.
    QList<QString> staged;
    auto dropStaged = [&] {
        for (const QString &path : staged)
            QFile::remove(path);
    };
    try {
        for (const auto &[source, target] : files) {
            const QString next = freeNameBeside(target, QStringLiteral(".restoring"));
            safeCopy(source, next);
            staged.append(next);
        }
    } catch (...) {
        dropStaged();
        throw;
    }

    FileSwap swap;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &target = files[i].second;
        Swapped entry{target, {}};
        // QFile::rename does not overwrite, so the old file has to move away first. The link test
        // catches a dangling link, which exists() misses. An empty saved name records that the
        // target had no earlier file.
        if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
            entry.saved = freeNameBeside(target, QStringLiteral(".replaced"));
            if (!QFile::rename(target, entry.saved)) {
                swap.undo();
                dropStaged();
                failBackup(QStringLiteral("Cannot replace %1").arg(target));
            }
        }
        if (!QFile::rename(staged[i], target)) {
            if (!entry.saved.isEmpty())
                QFile::rename(entry.saved, target);
            swap.undo();
            dropStaged();
            failBackup(QStringLiteral("Cannot replace %1").arg(target));
        }
        // Recorded only once both renames have worked, so undo() never touches a target that was
        // not replaced; the failing one is handled above.
        swap._swapped.append(entry);
    }
    return swap;
}

void FileSwap::undo()
{
    // The new file is removed before the saved one returns, since the rename would fail on an
    // occupied name. A target without a saved file just disappears again. Clearing the list keeps
    // the destructor's commit from acting on these entries.
    for (auto it = _swapped.crbegin(); it != _swapped.crend(); ++it) {
        QFile::remove(it->target);
        if (!it->saved.isEmpty())
            QFile::rename(it->saved, it->target);
    }
    _swapped.clear();
}

void FileSwap::commit()
{
    for (const Swapped &entry : std::as_const(_swapped)) {
        if (!entry.saved.isEmpty())
            QFile::remove(entry.saved);
    }
    // Makes a repeated commit, such as the destructor's after an explicit one, do nothing, and a
    // later undo() too.
    _swapped.clear();
}

// Only reports paths and deletes nothing. Files in the providers folder are matched against the
// profile ids, like those in the profiles folder.
QCoro::Task<QStringList> shakingProfileTask(QList<qint64> profileIds, QList<qint64> scriptIds)
{
    auto scan = [profileIds = std::move(profileIds), scriptIds = std::move(scriptIds)] {
        const QSet<qint64> profiles(profileIds.begin(), profileIds.end());
        const QSet<qint64> scripts(scriptIds.begin(), scriptIds.end());
        const AppPath &home = appPath();
        const QList<QPair<QString, const QSet<qint64> *>> folders{
            {home.profilesPath(), &profiles}, {home.getProvidersRootPath(), &profiles}, {home.scriptsDirPath(), &scripts}};
        QStringList out;
        for (const auto &[folder, ids] : folders) {
            // Only the top level of each folder is listed, so files in subfolders are never
            // reported. Hidden files are included, and one such as .cache has an empty base name
            // and therefore counts as an orphan.
            const QFileInfoList files =
                QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
            for (const QFileInfo &file : files) {
                if (isOrphan(file, *ids))
                    out.append(file.filePath());
            }
        }
        return out;
    };
    co_return co_await runInBackground(std::move(scan));
}

} // namespace marigold
