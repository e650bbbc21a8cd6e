#pragma once

#include "database/schema.h"
#include "database/sql_session.h"

#include <QCoroTask>

#include <functional>

namespace marigold {

class Database;

// A WHERE clause with its bound values; empty `sql` holds for every row.
struct SqlCondition {
    QString sql;
    QVariantList binds;

    // `column` IN / NOT IN the given values, bound as one JSON array, so the
    // number of values is not limited by SQLite's count of parameters.
    [[nodiscard]] static SqlCondition in(const QString &column, const QList<qint64> &ids, bool negate = false);
    [[nodiscard]] static SqlCondition in(const QString &column, const QStringList &keys, bool negate = false);
};

// Writes collected on the calling thread and run on the database thread as one
// transaction. Rows are checked while they are added, so a refused row stops
// the batch before any SQL; an op that makes its rows there (RowWriter) checks
// each before it is written, and a refused one rolls the whole batch back.
class Batch {
public:
    void add(std::function<void(SqlSession &)> op) { _ops.append(std::move(op)); }
    // Insert or update on the primary key, each row as inserting.
    void upsertAll(const TableInfo &table, QList<ColumnValues> rows);
    void deleteWhere(const TableInfo &table, SqlCondition condition);
    [[nodiscard]] bool isEmpty() const { return _ops.isEmpty(); }
    void run(SqlSession &session) const;

private:
    QList<std::function<void(SqlSession &)>> _ops;
};

// Statements on the database thread. Each reports the table it wrote.
namespace sqlops {
// Inserts or updates rows of one table one at a time, as they are made, each
// checked as inserting first: many rows never wait in memory all at once.
class RowWriter {
public:
    RowWriter(SqlSession &session, const TableInfo &table) : _session(session), _table(table) {}
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;
    void write(const ColumnValues &row, bool check = true);

private:
    SqlSession &_session;
    const TableInfo &_table;
    SqlSession::Direct *_statement = nullptr;
    quint64 _mask = 0;
    bool _noted = false;
};

void upsertRows(SqlSession &session, const TableInfo &table, const QList<ColumnValues> &rows);
// The rowid of the row written, whether inserted or updated.
qint64 upsertReturningRowid(SqlSession &session, const TableInfo &table, const ColumnValues &row);
qint64 deleteWhere(SqlSession &session, const TableInfo &table, const SqlCondition &condition);
// Deletes the rows whose `column` is none of the given values (duplicates
// allowed), run once all of those are stored: a table of just that many
// distinct rows then holds nothing else, and the scan is skipped.
qint64 deleteUnlisted(SqlSession &session, const TableInfo &table, const QString &column, const QList<qint64> &ids);
qint64 deleteUnlisted(SqlSession &session, const TableInfo &table, const QString &column, const QStringList &keys);
} // namespace sqlops

// The table operations of the data access code.
struct TableInfoExt {
    // Insert, or update of the row with the same primary key; gives its rowid.
    static QCoro::Task<qint64> put(Database *db, TableInfo table, ColumnValues row);
    static QCoro::Task<qint64> remove(Database *db, TableInfo table, SqlCondition condition);
    // preDelete: delete where the condition holds, then upsert; otherwise the other way round.
    static void setAll(Batch &batch, const TableInfo &table, QList<ColumnValues> rows, SqlCondition condition,
                       bool preDelete = false);
};

} // namespace marigold
