#pragma once

#include "common/lifetime.h"
#include "database/database.h"

#include <QPointer>

#include <exception>
#include <functional>
#include <memory>

namespace marigold {

// A running watch of a query: it runs the query at once and again after every
// committed write to a table the query reads. Destroying it stops the watch.
class QueryWatch : public QObject {
    Q_OBJECT
public:
    QueryWatch(Database *db, QSet<QString> tables, std::function<void(LifeGuard)> run);

    // Runs the query again now.
    void refresh();
    // The database job of the run started last (Database::lastJob).
    [[nodiscard]] quint64 lastRun() const { return _lastRun; }

private:
    void _onTablesUpdated(const QSet<QString> &tables);

    Database *_db;
    QSet<QString> _tables;
    std::function<void(LifeGuard)> _refresh;
    quint64 _lastRun = 0;
    Lifetime _life;
};

// A query that is read once or watched. Rows are read and mapped on the
// database thread; results are delivered on the caller's.
template<typename T>
class Selectable {
public:
    using Query = std::function<QList<T>(SqlSession &)>;

    Selectable(Database *db, QSet<QString> tables, Query query)
        : _db(db), _tables(std::move(tables)), _query(std::move(query))
    {
    }

    [[nodiscard]] QCoro::Task<QList<T>> get() const
    {
        Query query = _query;
        auto task = _db->run([query](SqlSession &s) { return query(s); });
        co_return co_await std::move(task);
    }

    // The single row, or none; more than one row is an error.
    [[nodiscard]] QCoro::Task<std::optional<T>> getSingleOrNull() const
    {
        const QList<T> rows = co_await get();
        if (rows.size() > 1)
            throw SqlError("The query returned more than one row");
        co_return rows.isEmpty() ? std::nullopt : std::optional<T>(rows.first());
    }

    // onData gets the first result and each later one, while `context` lives;
    // a failed run goes to onError (or is dropped).
    [[nodiscard]] std::unique_ptr<QueryWatch> watch(QObject *context, std::function<void(const QList<T> &)> onData,
                                                    std::function<void(std::exception_ptr)> onError = {}) const
    {
        return watchRuns(
            context, [onData = std::move(onData)](const QList<T> &rows, quint64) { onData(rows); }, std::move(onError));
    }

    // As watch, with the database job that read each result: a result read by
    // a job numbered higher than a write's has that write.
    using OnRun = std::function<void(const QList<T> &rows, quint64 job)>;
    [[nodiscard]] std::unique_ptr<QueryWatch> watchRuns(QObject *context, OnRun onData,
                                                        std::function<void(std::exception_ptr)> onError = {}) const
    {
        QPointer<QObject> guard(context);
        Database *db = _db;
        Query query = _query;
        auto refresh = [db, query, guard, onData, onError](LifeGuard watch) {
            rerun(db, query, guard, onData, onError, watch);
        };
        return std::make_unique<QueryWatch>(_db, _tables, std::move(refresh));
    }

    [[nodiscard]] const QSet<QString> &tables() const { return _tables; }

private:
    static QCoro::Task<void> rerun(Database *db, Query query, QPointer<QObject> context, OnRun onData,
                                   std::function<void(std::exception_ptr)> onError, LifeGuard watch)
    {
        std::exception_ptr error;
        QList<T> rows;
        quint64 job = 0;
        try {
            auto task = db->run([query](SqlSession &s) { return query(s); });
            job = db->lastJob();
            rows = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        if (!watch.alive() || !context)
            co_return;
        if (!error)
            onData(rows, job);
        else if (onError)
            onError(error);
    }

    Database *_db;
    QSet<QString> _tables;
    Query _query;
};

} // namespace marigold
