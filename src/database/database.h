#pragma once

#include "database/sql_executor.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace marigold {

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

    QCoro::Task<void> close();
    [[nodiscard]] bool isClosed() const { return _executor->isClosed(); }

    // What the opening does: create a new file, upgrade an older one.
    static void migration(SqlSession &session);

Q_SIGNALS:
    // After each committed write, on the thread of the receiver: the tables written.
    void tablesUpdated(const QSet<QString> &tables);

private:
    std::unique_ptr<SqlExecutor> _executor;
};

} // namespace marigold
