// A backup archive as a restore finds it: a ZIP file with the settings, a
// database and profile and script files inside, restored into a home folder
// that holds a profile of its own. The restore either succeeds or fails with
// its defined error and leaves no restore folder; a failed one leaves the
// user's profile, its file and the settings as they were.
#include "fuzz_target.h"

#include "actions/backup_action.h"
#include "common/app_path.h"
#include "common/errors.h"
#include "common/file_ext.h"
#include "common/service.h"
#include "database/daos.h"
#include "database/database.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "storage/backup.h"
#include "storage/preferences.h"

#include "support/fake_credential_store.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace marigold;

namespace {

// The standard folders, and with them the home folder, point into a folder
// of the harness's own.
const QTemporaryDir &archiveHarnessRoot()
{
    static QTemporaryDir root;
    static const bool pointed = [] {
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = root.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            qputenv(name, QFile::encodeName(folder));
        }
        return true;
    }();
    (void)pointed;
    return root;
}

QByteArray archiveHarnessRead(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

MARIGOLD_FUZZ_TARGET(backup_archive)
{
    const QTemporaryDir &root = archiveHarnessRoot();
    const AppPath &home = appPath();
    safeDelete(home.homeDirPath(), true);

    Database db([] { return appPath().databasePath(); });
    ServiceOverride<Database> useDb(db);
    Preferences prefs(home.sharedPreferencesPath(), std::make_shared<test::FakeCredentialStore>(),
                      root.filePath(QStringLiteral(".dav")));
    ServiceOverride<Preferences> usePrefs(prefs);
    StateContainer container;
    BackupAction &action = backupAction(container);
    action.setLimits(ArchiveLimits{qint64(64) << 20, 1000, std::chrono::seconds(10)});

    Profile own;
    own.id = 1;
    own.label = QStringLiteral("own");
    test::runTask(db.restore({own}, {}, {}, {}, {}, true));
    writeFileAtomically(home.getProfilePath(1), "own\n");
    writeFileAtomically(home.backupFilePath(), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    bool restored = true;
    try {
        test::runTask(action.restore(RestoreOption::all), std::chrono::seconds(60));
    } catch (const test::DeadlineExceeded &) {
        fuzz::fail("the restore did not finish");
    } catch (const Error &) {
        restored = false;
    }
    fuzz::check(!QFileInfo::exists(home.restoreDirPath()), "the restore folder is gone");
    if (!restored) {
        const QList<Profile> profiles = test::runTask(db.profilesDao().query().get());
        fuzz::check(profiles.size() == 1 && profiles.first().label == own.label, "a failed restore keeps the profiles");
        fuzz::check(archiveHarnessRead(home.getProfilePath(1)) == "own\n", "a failed restore keeps the profile's file");
        fuzz::check(!container.read(overrideDnsProvider), "a failed restore keeps the settings");
    }
    test::runTask(db.close());
    return 0;
}
