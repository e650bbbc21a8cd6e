/*
 * Packs the database, the settings and the named profile and script files into an archive, and
 * puts such an archive back. A restore runs in a fixed order: read the archive, parse its
 * settings, install the files, write the database, commit the files, then set the settings cells.
 * The cells come last, so a failure in an earlier step leaves the running settings as they were.
 */
#include "actions/backup_action.h"

#include "common/app_path.h"
#include "common/file_ext.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/sql_session.h"
#include "l10n/app_localizations.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "storage/preferences.h"

#include <QDir>
#include <QFileInfo>

namespace marigold {

BackupAction::BackupAction(StateContainer &container) : _container(container) {}

QCoro::Task<QString> BackupAction::backup()
{
    auto profileNames = database().profilesDao().fileNames().get();
    auto scriptNames = database().scriptsDao().fileNames().get();
    QStringList names = co_await std::move(profileNames);
    names += co_await std::move(scriptNames);

    Json settings = _container.read(configProvider).toJson();
    // Only the JSON copy changes; the running settings keep their password. The checks keep a null
    // or password-less section from gaining the key.
    if (auto dav = settings.find("davProps"); dav != settings.end() && dav->is_object() && dav->contains("password"))
        (*dav)["password"] = "";
    auto version = preferences().getVersion();
    settings["version"] = co_await std::move(version);

    // A consistent copy of the database, whatever is being written meanwhile.
    const QString folder = makePrivateTempFolder();
    // VACUUM INTO refuses a target file that already has content, so the snapshot goes into a
    // folder made for this run.
    const QString snapshot = QDir(folder).filePath(QStringLiteral("database.sqlite"));
    auto copy = database().run([snapshot](SqlSession &s) {
        s.execute(QStringLiteral("VACUUM INTO ?"), {QVariant(snapshot)});
    });
    // A failed snapshot removes the folder here before the error goes on, since backupTask is then
    // not reached.
    try {
        co_await std::move(copy);
    } catch (...) {
        safeDelete(folder, true);
        throw;
    }
    co_return co_await backupTask(std::move(settings), std::move(names), folder);
}

QCoro::Task<void> BackupAction::restore(RestoreOption option)
{
    const bool isOverride = _container.read(appSettingProvider).restoreStrategy == RestoreStrategy::override;
    const QString restoreDir = appPath().restoreDirPath();
    // Holds the failure so that the restore folder is removed on both outcomes before the caller
    // sees the error.
    std::exception_ptr error;
    try {
        // Any leftover of an earlier run must not mix with this archive.
        safeDelete(restoreDir, true);
        RestoredArchive archive = co_await restoreTask(_limits);
        if (!QFileInfo(restoreDir).isDir())
            throw BackupError(currentAppLocalizations().restoreException());

        const MigrationData &data = archive.data;
        // Read the settings before anything is written, so a document the
        // reader refuses changes nothing.
        std::optional<Config> restored;
        // Stays empty for onlyProfiles and for a missing or null settings document; files and
        // database rows are still restored then, and the settings cells are left alone.
        if (option != RestoreOption::onlyProfiles && data.configMap && !data.configMap->is_null())
            restored = Config::fromJson(*data.configMap);

        FileSwap files = FileSwap::install(archive.files);
        // The files are already swapped at this point, so a failed database write has to put the
        // old ones back; commit waits until the write has succeeded.
        try {
            auto write = database().restore(data.profiles, data.scripts, data.rules, data.links, data.proxyGroups,
                                       isOverride);
            co_await std::move(write);
        } catch (...) {
            files.undo();
            throw;
        }
        files.commit();
        if (restored)
            _applySettings(*restored);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        safeDelete(restoreDir, true);
    } catch (const FileError &) {
        // A folder left behind is removed by the next restore.
    }
    if (error)
        std::rethrow_exception(error);
}

void BackupAction::_applySettings(const Config &restored)
{
    StateContainer &c = _container;
    c.set(patchVozidConfigProvider, restored.patchVozidConfig);
    c.set(appSettingProvider, restored.appSettingProps);
    c.set(currentProfileIdProvider, restored.currentProfileId);
    std::optional<DAVProps> dav = restored.davProps;
    // Compared before the set below replaces the cell that holds the password. With the same uri
    // but another user, nothing is carried over.
    const std::optional<DAVProps> &current = c.read(davSettingProvider);
    // An archive never carries the password: keep the one of the same account.
    if (dav && current && dav->password.isEmpty() && dav->uri == current->uri && dav->user == current->user)
        dav->password = current->password;
    c.set(davSettingProvider, std::move(dav));
    c.set(themeSettingProvider, restored.themeProps);
    c.set(windowSettingProvider, restored.windowProps);
    c.set(vpnSettingProvider, restored.vpnProps);
    c.set(proxiesStyleSettingProvider, restored.proxiesStyleProps);
    c.set(overrideDnsProvider, restored.overrideDns);
    c.set(networkSettingProvider, restored.networkProps);
    c.set(hotKeyActionsProvider, restored.hotKeyActions);
}

BackupAction &backupAction(StateContainer &container)
{
    return container.action<BackupAction>(kBackupActionProvider);
}

} // namespace marigold
