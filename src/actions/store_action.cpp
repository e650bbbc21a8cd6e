/*
 * Saves the configuration through the sink after a pause in the changes, asks the core to delete
 * files without an owner, and erases what is stored before the exit. A change seen by
 * watchConfigSaves restarts the pause, which ends in savePreferences. Both deleting tasks reach
 * the core through _core, but shakingStore turns a refusal into an error while handleClear goes on
 * regardless.
 */
#include "actions/store_action.h"

#include "account/mari_account_token_store.h"
#include "actions/mari_account_action.h"
#include "actions/system_action.h"
#include "common/app_path.h"
#include "common/common_print.h"
#include "common/file_ext.h"
#include "common/timing.h"
#include "core/core_controller.h"
#include "database/database.h"
#include "models/enums.h"
#include "providers/database_providers.h"
#include "providers/settings_providers.h"
#include "state/async_value.h"
#include "storage/backup.h"
#include "storage/preferences.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <vector>

namespace marigold {

StoreAction::StoreAction(StateContainer &container, CoreController *controller)
    : _container(container), _controller(controller)
{
}

CoreController &StoreAction::_core() const
{
    // Looked up at each call, so the run's core is not touched until a deletion is asked for.
    return _controller ? *_controller : coreController();
}

void StoreAction::savePreferencesDebounce()
{
    _container.debouncer().call(FunctionTag::savePreferences, [this] { savePreferences(); }, kSaveDelay);
}

void StoreAction::savePreferences()
{
    // Without a sink the save is dropped silently.
    if (_sink)
        _sink(_container.read(configProvider));
}

QCoro::Task<void> StoreAction::shakingStore()
{
    QList<qint64> profileIds;
    for (const Profile &profile : _container.read(profilesProvider))
        profileIds.append(profile.id);
    const QList<Script> scripts = co_await readAsync(_container, scriptsProvider);
    QList<qint64> scriptIds;
    for (const Script &script : scripts)
        scriptIds.append(script.id);
    const QStringList orphans = co_await shakingProfileTask(profileIds, scriptIds);
    if (orphans.isEmpty())
        co_return;
    // All sent at once; the first refusal is the failure.
    std::vector<QCoro::Task<QString>> replies;
    // A QCoro task starts running when it is called, so this loop already sends the requests; the
    // next one only collects the answers.
    for (const QString &path : orphans)
        replies.push_back(_core().deleteFile(path));
    QString refused;
    // An empty text means the file was deleted. Every reply is awaited even after a refusal:
    // answers of "", "busy" and "denied" end in an error saying "busy".
    for (QCoro::Task<QString> &reply : replies) {
        const QString text = co_await std::move(reply);
        if (refused.isEmpty())
            refused = text;
    }
    if (!refused.isEmpty())
        throw CoreReplyError(refused);
}

QCoro::Task<void> StoreAction::handleClear()
{
    // The sign-in goes first: a cleared program must not sign itself in
    // again with a live credential, whatever step below fails.
    MariAccountTokenStore *tokens = _container.read(mariAccountTokenStoreProvider);
    co_await tokens->remove();
    co_await preferences().clearPreferences();
    commonPrint().log(QStringLiteral("clear preferences"));
    // Closed before its file is removed, so that no open connection still holds it.
    co_await database().close();
    const QString databasePath = appPath().databasePath();
    if (QFileInfo::exists(databasePath))
        safeDelete(databasePath);
    // One at a time, in order; the core's answers are not looked at.
    for (const QString &path : clearWalk(appPath().profilesPath()))
        (void)co_await _core().deleteFile(path);
    // A save that was pending meanwhile is erased too.
    co_await preferences().clearPreferences();
    detachTask(systemAction(_container).handleExit(), QStringLiteral("handleExit"));
}

QStringList clearWalk(const QString &folder)
{
    const QString root = QDir::cleanPath(folder);
    const QFileInfo rootInfo(root);
    // Tested before isDir, which follows links and would take a link to a folder for the folder
    // itself.
    if (rootInfo.isSymLink())
        return {root};
    if (!rootInfo.isDir())
        return {};
    QStringList out;
    // Without FollowSymlinks the walk lists a link to a folder but does not enter it.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // The slash keeps out siblings sharing the prefix: for /data/profiles, /data/profiles/a passes
    // and /data/profiles2/a does not.
    const QString inside = root + QLatin1Char('/');
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(it.next());
        if (path.startsWith(inside))
            out.append(path);
    }
    return out;
}

StoreAction &storeAction(StateContainer &container)
{
    return container.action<StoreAction>(kStoreActionProvider);
}

Subscription watchConfigSaves(StateContainer &container)
{
    return container.watch(configProvider, [&container](const Config &previous, const Config &next) {
        // Setting an equal configuration does not push a pending save further back.
        if (previous != next)
            storeAction(container).savePreferencesDebounce();
    });
}

} // namespace marigold
