#include "common/app_path.h"

#include "common/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace marigold {

namespace {
QString join(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}
} // namespace

QString AppPath::homeDirPath() const
{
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
    return join(QStandardPaths::writableLocation(QStandardPaths::TempLocation), QStringLiteral("temp") + utils().id());
}

QString AppPath::downloadDirPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString AppPath::executableDirPath() const
{
    const QString dir = QCoreApplication::applicationDirPath();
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

const QString &unixSocketPath()
{
    static const QString path = QStringLiteral("/tmp/TesseraSocket_")
        + QString::number(QRandomGenerator::global()->bounded(10000)) + QStringLiteral(".sock");
    return path;
}

} // namespace marigold
