#pragma once

#include "common/service.h"
#include "database/sql_executor.h"
#include "models/profile.h"
#include "models/rule.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace marigold {

class Batch;
class ProfilesDao;
class ScriptsDao;
class RulesDao;
class ProxyGroupsDao;

// The application's SQLite database. Its one connection lives on a thread of
// its own and opens on the first statement, creating or upgrading the schema
// before anything else runs.
class Database : public QObject {
    Q_OBJECT
public:
    static constexpr int schemaVersion = 2;

    // `path` is asked for once, when the first statement needs the file.
    explicit Database(std::function<QString()> path, QObject *parent = nullptr);
    ~Database() override;

    // Runs fn(SqlSession &) on the database thread.
    template<typename F>
    auto run(F fn)
    {
        return _executor->run(std::move(fn));
    }

    // Statements from here on, the file's opening and upgrade included, fail
    // with SqlError once `deadline` has passed.
    void setDeadline(QDeadlineTimer deadline) { _executor->setDeadline(deadline); }

    // Builds a batch here (rows are checked now) and commits it as one transaction.
    QCoro::Task<void> batch(std::function<void(Batch &)> build);

    // Writes a whole set of records in one transaction. Only the profiles depend
    // on `isOverride`: with it the stored profiles are replaced, without it the
    // given ones are upserted and the others kept. Scripts, rules, links and
    // groups are always replaced. Nothing is written when profiles, scripts,
    // rules and links are all empty.
    QCoro::Task<void> restore(QList<Profile> profiles, QList<Script> scripts, QList<Rule> rules,
                              QList<ProfileRuleLink> links, QList<ProxyGroup> proxyGroups, bool isOverride = false);

    [[nodiscard]] ProfilesDao &profilesDao();
    [[nodiscard]] ScriptsDao &scriptsDao();
    [[nodiscard]] RulesDao &rulesDao();
    [[nodiscard]] ProxyGroupsDao &proxyGroupsDao();

    QCoro::Task<void> close();
    [[nodiscard]] bool isClosed() const { return _executor->isClosed(); }
    // The number of the statement job given last; see SqlExecutor::lastJob.
    [[nodiscard]] quint64 lastJob() const { return _executor->lastJob(); }

    // What the opening does: create a new file, upgrade an older one.
    static void migration(SqlSession &session);

Q_SIGNALS:
    // After each committed write, on the thread of the receiver: the tables written.
    void tablesUpdated(const QSet<QString> &tables);

private:
    std::unique_ptr<SqlExecutor> _executor;
    std::unique_ptr<ProfilesDao> _profilesDao;
    std::unique_ptr<ScriptsDao> _scriptsDao;
    std::unique_ptr<RulesDao> _rulesDao;
    std::unique_ptr<ProxyGroupsDao> _proxyGroupsDao;
};

template<>
ServiceSlot<Database> &serviceSlot<Database>();

// The application's database on "database.sqlite" in the home folder, made on
// first use; the file opens with the first statement.
Database &database();

} // namespace marigold
