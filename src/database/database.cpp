/*
 * Joins the SQLite executor to the four table accessors and provides the application's shared
 * instance. Statements go through the executor, which receives the path function and the schema
 * preparation when it is built. A batch is collected first and then run inside one transaction;
 * restore() uses this to combine the batch methods of the accessors into a single commit.
 */
#include "database/database.h"

#include "common/app_path.h"
#include "database/daos.h"
#include "database/migration.h"
#include "database/table_ops.h"

#include <QCoreApplication>
#include <QPointer>

namespace marigold {

Database::Database(std::function<QString()> path, QObject *parent)
    : QObject(parent), _executor(std::make_unique<SqlExecutor>(std::move(path), &Database::migration))
{
    connect(_executor.get(), &SqlExecutor::tablesUpdated, this, &Database::tablesUpdated);
}

// Defined here because the header only declares the accessor classes, and unique_ptr needs their
// full definitions to delete them.
Database::~Database() = default;

QCoro::Task<void> Database::close()
{
    return _executor->close();
}

void Database::migration(SqlSession &session)
{
    prepareSchema(session);
}

QCoro::Task<void> Database::batch(std::function<void(Batch &)> build)
{
    auto collected = std::make_shared<Batch>();
    // Runs before any job is handed over, so an exception from it leaves the database untouched.
    // The shared pointer then keeps the batch alive until the job has used it.
    build(*collected);
    // g++ 12 mishandles temporaries inside a co_await expression: build the task first.
    auto task = run([collected](SqlSession &s) { s.transaction([&] { collected->run(s); }); });
    co_await std::move(task);
}

QCoro::Task<void> Database::restore(QList<Profile> profiles, QList<Script> scripts, QList<Rule> rules,
                                    QList<ProfileRuleLink> links, QList<ProxyGroup> proxyGroups, bool isOverride)
{
    if (profiles.isEmpty() && scripts.isEmpty() && rules.isEmpty() && links.isEmpty())
        co_return;
    // Capturing by reference works because the parameters live in this coroutine's frame, which
    // lasts until the task has been awaited.
    auto task = batch([&](Batch &b) {
        if (isOverride) {
            profilesDao().setAllWithBatch(b, profiles);
        } else {
            QList<ProfilesCompanion> rows;
            rows.reserve(profiles.size());
            // No order is passed, so an upserted profile keeps the order it carries.
            for (const Profile &p : profiles)
                rows.append(toCompanion(p));
            profilesDao().putAllWithBatch(b, rows);
        }
        scriptsDao().setAllWithBatch(b, scripts);
        rulesDao().restoreWithBatch(b, rules, links);
        proxyGroupsDao().setAllWithBatch(b, proxyGroups);
    });
    co_await std::move(task);
}

ProfilesDao &Database::profilesDao()
{
    // Made on first use and then kept, so the returned reference stays valid as long as this
    // object.
    if (!_profilesDao)
        _profilesDao = std::make_unique<ProfilesDao>(*this);
    return *_profilesDao;
}

ScriptsDao &Database::scriptsDao()
{
    if (!_scriptsDao)
        _scriptsDao = std::make_unique<ScriptsDao>(*this);
    return *_scriptsDao;
}

RulesDao &Database::rulesDao()
{
    if (!_rulesDao)
        _rulesDao = std::make_unique<RulesDao>(*this);
    return *_rulesDao;
}

ProxyGroupsDao &Database::proxyGroupsDao()
{
    if (!_proxyGroupsDao)
        _proxyGroupsDao = std::make_unique<ProxyGroupsDao>(*this);
    return *_proxyGroupsDao;
}

template<>
ServiceSlot<Database> &serviceSlot<Database>()
{
    static ServiceSlot<Database> slot([]() -> Database & {
        // The QPointer becomes null when the application object deletes the database, so a later
        // call makes a new one instead of using a dangling pointer.
        static QPointer<Database> shared;
        if (!shared)
            // Owned by the application object, so the connection is closed on
            // its thread before the process ends.
            shared = new Database([] { return appPath().databasePath(); }, QCoreApplication::instance());
        return *shared;
    });
    return slot;
}

Database &database()
{
    return serviceSlot<Database>().get();
}

} // namespace marigold
