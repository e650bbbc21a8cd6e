/*
 * Derives where the application's files live and chooses the folder and name of the core's socket.
 * The data paths are joined onto homeDirPath as plain strings: nothing there creates a folder or
 * checks that a file exists. The socket part does touch the disk, as privateRuntimeFolder accepts
 * a folder only after isPrivateFolder has passed it. unixSocketPath keeps the outcome for the life
 * of the process.
 */
#include "common/app_path.h"

#include "common/app_info.h"
#include "common/common_print.h"
#include "common/log_level.h"
#include "common/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cstdlib>

#include <unistd.h>

namespace marigold {

namespace {
QString join(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}
} // namespace

QString AppPath::homeDirPath() const
{
    // Qt builds this location from the organization and application names, so they must be set
    // before a path is asked for.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString AppPath::databasePath() const
{
    return join(homeDirPath(), QStringLiteral("database.sqlite"));
}

QString AppPath::configFilePath() const
{
    return join(homeDirPath(), QStringLiteral("config.yaml"));
}

QString AppPath::profilesPath() const
{
    return join(homeDirPath(), QStringLiteral("profiles"));
}

QString AppPath::getProfilePath(const QString &id) const
{
    return join(profilesPath(), id + QStringLiteral(".yaml"));
}

QString AppPath::getProfilePath(qint64 id) const
{
    // Id 7 gives profiles/7.yaml under the home folder.
    return getProfilePath(QString::number(id));
}

QString AppPath::getProvidersRootPath() const
{
    return join(profilesPath(), QStringLiteral("providers"));
}

QString AppPath::scriptsDirPath() const
{
    return join(homeDirPath(), QStringLiteral("scripts"));
}

QString AppPath::getScriptPath(const QString &id) const
{
    return join(scriptsDirPath(), id + QStringLiteral(".js"));
}

QString AppPath::getScriptPath(qint64 id) const
{
    return getScriptPath(QString::number(id));
}

QString AppPath::backupFilePath() const
{
    return join(homeDirPath(), QStringLiteral("backup.zip"));
}

QString AppPath::restoreDirPath() const
{
    return join(homeDirPath(), QStringLiteral("restore"));
}

QString AppPath::sharedPreferencesPath() const
{
    return join(homeDirPath(), QStringLiteral("shared_preferences.json"));
}

QString AppPath::lockFilePath() const
{
    return join(homeDirPath(), QStringLiteral("Tessera.lock"));
}

QString AppPath::tempFilePath() const
{
    // A new id is requested at each call, so a caller must keep the returned path rather than ask
    // again.
    return join(QStandardPaths::writableLocation(QStandardPaths::TempLocation), QStringLiteral("temp") + utils().id());
}

QString AppPath::downloadDirPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString AppPath::executableDirPath() const
{
    const QString dir = QCoreApplication::applicationDirPath();
    // Resolves symbolic links. The result is empty when the path does not exist, and the
    // unresolved folder is used then.
    const QString resolved = QFileInfo(dir).canonicalFilePath();
    return resolved.isEmpty() ? dir : resolved;
}

QString AppPath::executableExtension() const
{
    return {};
}

QString AppPath::corePath() const
{
    return join(executableDirPath(), QStringLiteral("TesseraCore") + executableExtension());
}

const AppPath &appPath()
{
    static const AppPath instance;
    return instance;
}

namespace {
// True only for an absolute path to a real folder, owned by the effective user, with mode exactly
// 0700. lstat does not follow a link, so a link to such a folder fails. The mask covers the
// special bits too: 01700 is refused just as 0755 is.
bool isPrivateFolder(const QString &path)
{
    struct stat info {};
    if (!QDir::isAbsolutePath(path) || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}
} // namespace

// Tries the runtime folder, then a fixed name per user, then a newly made folder, and returns an
// empty string when none passes the check.
QString privateRuntimeFolder(const QString &runtimeDir, const QString &tempRoot)
{
    if (isPrivateFolder(runtimeDir))
        return runtimeDir;
    const QString prefix = QDir(tempRoot).filePath(QLatin1String(kAppName));
    // For user 501 and /tmp this is /tmp/MARIGOLD-501.
    const QString named = prefix + QStringLiteral("-%1").arg(::geteuid());
    ::mkdir(QFile::encodeName(named).constData(), 0700); // an existing one is checked below
    if (isPrivateFolder(named))
        return named;
    // mkdtemp writes the name it chose over the six X's, so the buffer must be writable and holds
    // the real path afterwards.
    QByteArray fresh = QFile::encodeName(prefix + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(fresh.data()) && isPrivateFolder(QFile::decodeName(fresh)))
        return QFile::decodeName(fresh);
    return {};
}

const QString &unixSocketPath()
{
    // Runs once, so the random number is drawn once and every caller gets the same path. A failure
    // is kept as well: the path then stays empty.
    static const QString path = [] {
        const QString folder = privateRuntimeFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
        // Must return here, because joining a name onto an empty folder would give a path relative
        // to the working directory.
        if (folder.isEmpty()) {
            commonPrint().log(QStringLiteral("No private folder for the core socket"), LogLevel::error);
            return QString();
        }
        return QDir(folder).filePath(QStringLiteral("TesseraSocket_%1.sock")
                                         .arg(QRandomGenerator::global()->bounded(10000)));
    }();
    return path;
}

} // namespace marigold
