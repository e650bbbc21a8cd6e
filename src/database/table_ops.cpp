#include "database/table_ops.h"

#include "database/database.h"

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

void Batch::deleteUnlisted(const TableInfo &table, SqlCondition condition, qsizetype listed)
{
    const TableInfo *t = &table;
    add([t, condition = std::move(condition), listed](SqlSession &s) {
        sqlops::deleteUnlisted(s, *t, condition, listed);
    });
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
    // Runs of rows of one shape are written many rows to a statement. SQLite
    // applies the rows of one statement in order, so of two rows with the same
    // key the later still wins. The rest of a run that does not fill a whole
    // statement goes row by row, so only two statements per shape are cached.
    constexpr int kMaxRowsPerStatement = 64;
    QVariantList values;
    qsizetype start = 0;
    while (start < rows.size()) {
        const quint64 mask = columnMask(rows[start]);
        qsizetype end = start + 1;
        while (end < rows.size() && columnMask(rows[end]) == mask)
            ++end;
        const int width = int(rows[start].size());
        const int perStatement =
            width == 0 ? 1 : qBound(1, SqlSession::maxPlaceholders / width, kMaxRowsPerStatement);
        const QString manySql = perStatement > 1 && end - start >= perStatement
            ? table.upsertRowsSql(mask, perStatement)
            : QString();
        const QString oneSql = width == 0 ? table.upsertSql(mask) : table.upsertRowsSql(mask, 1);
        qsizetype i = start;
        while (i < end) {
            const int count = end - i >= perStatement ? perStatement : 1;
            values.clear();
            values.reserve(qsizetype(count) * width);
            for (qsizetype r = i; r < i + count; ++r)
                for (const ColumnValue &v : rows[r])
                    values.append(v.value);
            session.executeNamed(count > 1 ? manySql : oneSql, values.constData(), values.size());
            i += count;
        }
        start = end;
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

qint64 deleteUnlisted(SqlSession &session, const TableInfo &table, const SqlCondition &condition, qsizetype listed)
{
    const QList<SqlRow> count = session.select(QStringLiteral("SELECT count(*) FROM ") + quoted(table.actualName()));
    if (!count.isEmpty() && count.first().at(0).toLongLong() == listed) {
        session.noteWrite(table.actualName());
        return 0;
    }
    return deleteWhere(session, table, condition);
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
