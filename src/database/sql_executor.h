#pragma once

#include "common/outcome.h"
#include "database/sql_errors.h"
#include "database/sql_session.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace marigold {

// Owns the database thread and the one connection that lives on it. Jobs run
// there one after another, in the order they were given; callers await the
// result. The file is opened by the first job: its path is asked for then, and
// `onOpen` (creation or upgrade) runs before any job touches it. An opening
// that failed fails every job with the same error.
class SqlExecutor : public QObject {
    Q_OBJECT
public:
    SqlExecutor(std::function<QString()> path, std::function<void(SqlSession &)> onOpen, QObject *parent = nullptr);
    ~SqlExecutor() override;

    template<typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F &, SqlSession &>>
    {
        using R = std::invoke_result_t<F &, SqlSession &>;
        auto outcome = std::make_shared<Outcome<R>>();
        auto job = std::make_shared<F>(std::move(fn));
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> done = promise->future();
        promise->start();
        if (!post([this, outcome, job, promise] {
                *outcome = Outcome<R>::capture([&]() -> R { return (*job)(openedSession()); });
                promise->finish();
            }))
            throw SqlError("The database is closed");
        co_await done;
        co_return outcome->take();
    }

    // Every job given after this one, the file's opening included, stops with
    // SqlError once `deadline` has passed.
    void setDeadline(QDeadlineTimer deadline);

    // Lets the jobs already given finish, then closes the connection and ends
    // the thread. Later jobs fail.
    QCoro::Task<void> close();
    [[nodiscard]] bool isClosed() const { return _closed; }
    // The number of the job given last (jobs are numbered from 1 as given, and
    // run in that order): a job numbered higher sees every write given before.
    [[nodiscard]] quint64 lastJob() const { return _lastJob; }

Q_SIGNALS:
    // Emitted from the database thread after each commit that wrote to tables.
    void tablesUpdated(const QSet<QString> &tables);

private:
    bool post(std::function<void()> job);
    SqlSession &openedSession();
    void shutDown();

    QThread _thread;
    QObject *_worker = nullptr;
    std::unique_ptr<SqlSession> _session;
    std::function<QString()> _pathSource;
    std::function<void(SqlSession &)> _onOpen;
    std::optional<QString> _path;
    std::exception_ptr _openError;
    quint64 _lastJob = 0;
    bool _closed = false;
};

} // namespace marigold
