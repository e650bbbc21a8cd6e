#include "database/table_ops.h"

#include "database/database.h"

#include <algorithm>
#include <vector>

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
    QString json;
    json.reserve(ids.size() * 20 + 2);
    json += QLatin1Char('[');
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i)
            json += QLatin1Char(',');
        json += QString::number(ids[i]);
    }
    return inJson(column, json + QLatin1Char(']'), negate);
}

SqlCondition SqlCondition::in(const QString &column, const QStringList &keys, bool negate)
{
    // Escaped here directly: a JSON document per key list cost more than the delete it feeds.
    static const char hex[] = "0123456789abcdef";
    QString json;
    qsizetype length = 2;
    for (const QString &key : keys)
        length += key.size() + 3;
    json.reserve(length);
    json += QLatin1Char('[');
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i)
            json += QLatin1Char(',');
        json += QLatin1Char('"');
        for (const QChar c : keys[i]) {
            const char16_t u = c.unicode();
            if (u == u'"' || u == u'\\') {
                json += QLatin1Char('\\');
                json += c;
            } else if (u < 0x20) {
                json += QLatin1String("\\u00");
                json += QLatin1Char(hex[u >> 4]);
                json += QLatin1Char(hex[u & 0xf]);
            } else {
                json += c;
            }
        }
        json += QLatin1Char('"');
    }
    json += QLatin1Char(']');
    // A lone surrogate becomes U+FFFD, as any UTF-8 encoder would make it.
    return inJson(column, QString::fromUtf8(json.toUtf8()), negate);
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

void RowWriter::write(const ColumnValues &row, bool check)
{
    if (check)
        _table.validateIntegrity(row, true);
    // One statement per row, kept prepared per shape of row (its columns):
    // SQLite applies them in order, so of two rows with the same key the later wins.
    const quint64 mask = columnMask(row);
    if (!_statement || mask != _mask) {
        _statement = _session.direct(row.isEmpty() ? _table.upsertSql(mask) : _table.upsertRowsSql(mask, 1));
        _mask = mask;
    }
    int bound = 0;
    for (const ColumnValue &v : row)
        _session.bindDirect(_statement, bound++, v.value);
    _session.stepDirect(_statement, bound);
    // Reported at the commit: once is enough inside a transaction.
    if (!_noted || !_session.inTransaction()) {
        _session.noteWrite(_table.actualName());
        _noted = true;
    }
}

void upsertRows(SqlSession &session, const TableInfo &table, const QList<ColumnValues> &rows)
{
    RowWriter writer(session, table);
    for (const ColumnValues &row : rows)
        writer.write(row, false);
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

namespace {

qint64 storedRows(SqlSession &session, const TableInfo &table)
{
    const QList<SqlRow> count = session.select(QStringLiteral("SELECT count(*) FROM ") + quoted(table.actualName()));
    return count.isEmpty() ? -1 : count.first().at(0).toLongLong();
}

// Whether the table holds just the listed rows, from its count and the values'
// fingerprints. Every listed row is stored, so the table holds at least as many
// rows as there are distinct values, and at least as many distinct values as
// distinct fingerprints: a count equal to the fingerprints' settles it even
// if two of them collide. Otherwise the caller deletes by the list itself.
template<typename Values, typename Fingerprint>
bool holdsOnlyListed(SqlSession &session, const TableInfo &table, const Values &values, Fingerprint fingerprint)
{
    const qint64 stored = storedRows(session, table);
    if (stored < 0 || stored > values.size())
        return false;
    std::vector<quint64> prints;
    prints.reserve(size_t(values.size()));
    for (const auto &value : values)
        prints.push_back(quint64(fingerprint(value)));
    std::sort(prints.begin(), prints.end());
    return stored == std::unique(prints.begin(), prints.end()) - prints.begin();
}

} // namespace

qint64 deleteUnlisted(SqlSession &session, const TableInfo &table, const QString &column, const QList<qint64> &ids)
{
    if (holdsOnlyListed(session, table, ids, [](qint64 id) { return id; })) {
        session.noteWrite(table.actualName());
        return 0;
    }
    return deleteWhere(session, table, SqlCondition::in(column, ids, true));
}

qint64 deleteUnlisted(SqlSession &session, const TableInfo &table, const QString &column, const QStringList &keys)
{
    if (holdsOnlyListed(session, table, keys, [](const QString &key) { return qHash(key); })) {
        session.noteWrite(table.actualName());
        return 0;
    }
    return deleteWhere(session, table, SqlCondition::in(column, keys, true));
}

} // namespace sqlops

QCoro::Task<qint64> TableInfoExt::put(Database *db, TableInfo table, ColumnValues row)
{
    table.validateIntegrity(row, true);
    const TableInfo *t = &table;
    auto task = db->run([t, row = std::move(row)](SqlSession &s) {
        return s.transaction([&] { return sqlops::upsertReturningRowid(s, *t, row); });
    });
    co_return co_await std::move(task);
}

QCoro::Task<qint64> TableInfoExt::remove(Database *db, TableInfo table, SqlCondition condition)
{
    const TableInfo *t = &table;
    auto task = db->run([t, condition = std::move(condition)](SqlSession &s) {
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
