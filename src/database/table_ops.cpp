#include "database/table_ops.h"

#include "database/database.h"

#include <nlohmann/json.hpp>

namespace marigold {

namespace {

SqlCondition inJson(const QString &column, const QString &json, bool negate)
{
    return SqlCondition{QStringLiteral("%1 %2 (SELECT value FROM json_each(?))")
                            .arg(quoted(column), negate ? QStringLiteral("NOT IN") : QStringLiteral("IN")),
                        {json}};
}

QString whereClause(const SqlCondition &condition)
{
    return condition.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition.sql;
}

} // namespace

SqlCondition SqlCondition::in(const QString &column, const QList<qint64> &ids, bool negate)
{
    QString json = QStringLiteral("[");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i)
            json += QLatin1Char(',');
        json += QString::number(ids[i]);
    }
    return inJson(column, json + QLatin1Char(']'), negate);
}

SqlCondition SqlCondition::in(const QString &column, const QStringList &keys, bool negate)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString &key : keys)
        array.push_back(key.toStdString());
    return inJson(column, QString::fromStdString(array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)),
                  negate);
}

void Batch::upsertAll(const TableInfo &table, QList<ColumnValues> rows)
{
    for (const ColumnValues &row : rows)
        table.validateIntegrity(row, true);
    const TableInfo *t = &table;
    add([t, rows = std::move(rows)](SqlSession &s) { sqlops::upsertRows(s, *t, rows); });
}

void Batch::deleteWhere(const TableInfo &table, SqlCondition condition)
{
    const TableInfo *t = &table;
    add([t, condition = std::move(condition)](SqlSession &s) { sqlops::deleteWhere(s, *t, condition); });
}

void Batch::run(SqlSession &session) const
{
    for (const auto &op : _ops)
        op(session);
}

namespace sqlops {

void upsertRows(SqlSession &session, const TableInfo &table, const QList<ColumnValues> &rows)
{
    if (rows.isEmpty())
        return;
    // Rows of one shape share one prepared statement.
    quint64 lastMask = ~quint64(0);
    QString sql;
    for (const ColumnValues &row : rows) {
        const quint64 mask = columnMask(row);
        if (mask != lastMask) {
            sql = table.upsertSql(mask);
            lastMask = mask;
        }
        session.execute(sql, columnBinds(row));
    }
    session.noteWrite(table.actualName());
}

qint64 upsertReturningRowid(SqlSession &session, const TableInfo &table, const ColumnValues &row)
{
    const QList<SqlRow> result = session.select(table.upsertReturningRowidSql(columnMask(row)), columnBinds(row));
    session.noteWrite(table.actualName());
    return result.isEmpty() ? 0 : result.first().at(0).toLongLong();
}

qint64 deleteWhere(SqlSession &session, const TableInfo &table, const SqlCondition &condition)
{
    const auto result =
        session.execute(QStringLiteral("DELETE FROM ") + quoted(table.actualName()) + whereClause(condition),
                        condition.binds);
    session.noteWrite(table.actualName());
    return result.rowsAffected;
}

} // namespace sqlops

QCoro::Task<qint64> TableInfoExt::put(Database &db, const TableInfo &table, ColumnValues row)
{
    table.validateIntegrity(row, true);
    const TableInfo *t = &table;
    auto task = db.run([t, row = std::move(row)](SqlSession &s) {
        return s.transaction([&] { return sqlops::upsertReturningRowid(s, *t, row); });
    });
    co_return co_await std::move(task);
}

QCoro::Task<qint64> TableInfoExt::remove(Database &db, const TableInfo &table, SqlCondition condition)
{
    const TableInfo *t = &table;
    auto task = db.run([t, condition = std::move(condition)](SqlSession &s) {
        return sqlops::deleteWhere(s, *t, condition);
    });
    co_return co_await std::move(task);
}

void TableInfoExt::setAll(Batch &batch, const TableInfo &table, QList<ColumnValues> rows, SqlCondition condition,
                          bool preDelete)
{
    if (preDelete) {
        batch.deleteWhere(table, std::move(condition));
        batch.upsertAll(table, std::move(rows));
    } else {
        batch.upsertAll(table, std::move(rows));
        batch.deleteWhere(table, std::move(condition));
    }
}

} // namespace marigold
