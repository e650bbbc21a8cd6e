/*
 * Turns a table description into SQL text and checks rows before they are written; no SQL runs
 * here. A row travels as (column index, value) pairs: columnMask turns it into bits that choose
 * the columns of a statement, and columnBinds gives the values to bind. The statement builders
 * list columns by ascending index while columnBinds keeps the row's own order, so the two match
 * when a row holds its columns in ascending order, once each. A mask has 64 bits, which bounds the
 * column index at 63.
 */
#include "database/schema.h"

#include "database/sql_errors.h"
#include "database/sql_session.h"

namespace marigold {

// Quoting lets an SQL keyword serve as a name, as with the "order" column in the indexes below.
QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

TableInfo::TableInfo(QString name, QList<ColumnInfo> columns, QString primaryKey, bool isRowidKey,
                     bool checksIntegrity)
    : _name(std::move(name)), _columns(std::move(columns)), _primaryKey(std::move(primaryKey)),
      _isRowidKey(isRowidKey), _checksIntegrity(checksIntegrity)
{
}

// The match is exact, case included. Check for -1 before using the result as a list index or a
// mask bit.
int TableInfo::columnIndex(const QString &name) const
{
    for (int i = 0; i < _columns.size(); ++i)
        if (_columns[i].name == name)
            return i;
    return -1;
}

QString TableInfo::createStatement() const
{
    // A nullable TEXT column "note" without a constraint becomes "note" TEXT NULL. The key is
    // declared last, as a table constraint, which SQLite still treats as the rowid when that one
    // column has the type INTEGER.
    QStringList parts;
    for (const auto &c : _columns) {
        QString def = quoted(c.name) + QLatin1Char(' ') + c.type + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        if (!c.constraint.isEmpty())
            def += QLatin1Char(' ') + c.constraint;
        parts.append(def);
    }
    parts.append(QStringLiteral("PRIMARY KEY (%1)").arg(quoted(_primaryKey)));
    // A table that already exists is left as it is, even if its columns differ from this
    // description.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quoted(_name), parts.join(QStringLiteral(", ")));
}

QStringList TableInfo::requiredOnInsert() const
{
    QStringList out;
    if (!_checksIntegrity)
        return out;
    for (const auto &c : _columns) {
        // The same test as in the absent-column pass of validateIntegrity; change both together,
        // or this list will no longer match what an insert is refused for.
        if (c.nullable || c.hasDefault || c.hasConverter || (_isRowidKey && c.name == _primaryKey))
            continue;
        out.append(c.field);
    }
    return out;
}

// Collects every failing field before throwing, so one error names them all. With isInserting
// false, absent columns are accepted, because an update may write just some of them.
void TableInfo::validateIntegrity(const ColumnValues &row, bool isInserting) const
{
    if (!_checksIntegrity)
        return;
    QStringList failing;
    QStringList reasons;
    const quint64 mask = columnMask(row);
    for (const auto &value : row) {
        const ColumnInfo &c = _columns.at(value.column);
        // A rowid key is not exempt here: when its column is NOT NULL and has no converter, leave
        // it out of the row to have SQLite number it; a null given for it is refused.
        if (!c.hasConverter && !c.nullable && value.value.isNull()) {
            failing.append(c.field);
            reasons.append(c.field + QStringLiteral(": may not be null"));
        }
    }
    if (isInserting) {
        for (int i = 0; i < _columns.size(); ++i) {
            const ColumnInfo &c = _columns[i];
            // Columns present in the row were judged by the first pass, so no field is reported as
            // both null and absent.
            if (mask & (quint64(1) << i))
                continue;
            if (c.nullable || c.hasDefault || c.hasConverter || (_isRowidKey && c.name == _primaryKey))
                continue;
            failing.append(c.field);
            reasons.append(c.field + QStringLiteral(": required but absent"));
        }
    }
    if (!failing.isEmpty())
        throw InvalidDataError(QStringLiteral("Invalid data for %1: %2").arg(_name, reasons.join(QStringLiteral("; "))),
                               failing);
}

// Only the copy gets the alias. It shows in qualified and selectList, while the create and write
// statements keep using the real table name.
TableInfo TableInfo::createAlias(const QString &alias) const
{
    TableInfo copy = *this;
    copy._alias = alias;
    return copy;
}

QString TableInfo::qualified(const QString &column) const
{
    return quoted(aliasedName()) + QLatin1Char('.') + quoted(column);
}

QString TableInfo::selectList() const
{
    QStringList parts;
    // The alias is a single identifier with a dot inside: for alias r and column id it reads
    // "r"."id" AS "r.id". Columns of the same name from joined tables thus stay apart.
    for (const auto &c : _columns)
        parts.append(qualified(c.name) + QStringLiteral(" AS ") + quoted(aliasedName() + QLatin1Char('.') + c.name));
    return parts.join(QStringLiteral(", "));
}

QString TableInfo::insertSql(quint64 mask) const
{
    QStringList names;
    QStringList marks;
    for (int i = 0; i < _columns.size(); ++i) {
        // Mask 5 (binary 101) picks columns 0 and 2 and so produces two placeholders.
        if (mask & (quint64(1) << i)) {
            names.append(quoted(_columns[i].name));
            marks.append(QStringLiteral("?"));
        }
    }
    // SQL has no form with an empty column list, so a row without values needs this one.
    if (names.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(_name));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(_name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

QString TableInfo::conflictClause(quint64 mask) const
{
    QStringList updates;
    for (int i = 0; i < _columns.size(); ++i) {
        const QString &name = _columns[i].name;
        // "excluded" is SQLite's name for the row the insert tried to add. The key is skipped
        // since it is what matched.
        if ((mask & (quint64(1) << i)) && name != _primaryKey)
            updates.append(quoted(name) + QStringLiteral(" = \"excluded\".") + quoted(name));
    }
    // Happens when nothing but the key is written: an existing row then has nothing to change.
    if (updates.isEmpty())
        return QStringLiteral(" ON CONFLICT DO NOTHING");
    return QStringLiteral(" ON CONFLICT(%1) DO UPDATE SET %2").arg(quoted(_primaryKey), updates.join(QStringLiteral(", ")));
}

QString TableInfo::upsertSql(quint64 mask) const
{
    return insertSql(mask) + conflictClause(mask);
}

QString TableInfo::upsertRowsSql(quint64 mask, int rows) const
{
    QStringList names;
    for (int i = 0; i < _columns.size(); ++i)
        if (mask & (quint64(1) << i))
            names.append(quoted(_columns[i].name));
    // An empty column list would give invalid SQL, and placeholder() has names for maxPlaceholders
    // values only.
    Q_ASSERT(!names.isEmpty() && rows * names.size() <= SqlSession::maxPlaceholders);
    QString values;
    int next = 0;
    for (int r = 0; r < rows; ++r) {
        values += r ? QStringLiteral(", (") : QStringLiteral("(");
        for (qsizetype c = 0; c < names.size(); ++c) {
            if (c)
                values += QStringLiteral(", ");
            // The numbering runs on across rows: 2 rows of 2 columns give (:v0, :v1), (:v2, :v3),
            // so the value for row r, column c is number r * 2 + c.
            values += SqlSession::placeholder(next++);
        }
        values += QLatin1Char(')');
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quoted(_name), names.join(QStringLiteral(", "))) + values
        + conflictClause(mask);
}

// The rowid comes back for an updated row too, where SQLite's last insert id would still be that
// of an earlier insert. A conflict that ends in DO NOTHING returns no row.
QString TableInfo::upsertReturningRowidSql(quint64 mask) const
{
    return upsertSql(mask) + QStringLiteral(" RETURNING rowid");
}

quint64 columnMask(const ColumnValues &row)
{
    quint64 mask = 0;
    for (const auto &v : row)
        mask |= quint64(1) << v.column;
    return mask;
}

QVariantList columnBinds(const ColumnValues &row)
{
    QVariantList binds;
    binds.reserve(row.size());
    for (const auto &v : row)
        binds.append(v.value);
    return binds;
}

// Without IF NOT EXISTS, unlike the tables, so running it where the index exists is an error.
QString idxRuleTargetStatement()
{
    return QStringLiteral("CREATE INDEX idx_rule_target ON rules (rule_target)");
}

// Built on the first call and shared afterwards. Tables come first because an index can't be
// created before its table. The entity names are not the SQL names: idxRuleTarget creates
// idx_rule_target.
const QList<SchemaEntity> &allSchemaEntities()
{
    static const QList<SchemaEntity> entities{
        {QStringLiteral("profiles"), profilesTable().createStatement()},
        {QStringLiteral("scripts"), scriptsTable().createStatement()},
        {QStringLiteral("rules"), rulesTable().createStatement()},
        {QStringLiteral("profileRuleLinks"), profileRuleLinksTable().createStatement()},
        {QStringLiteral("proxyGroups"), proxyGroupsTable().createStatement()},
        {QStringLiteral("iconRecords"), iconRecordsTable().createStatement()},
        {QStringLiteral("idxRuleTarget"), idxRuleTargetStatement()},
        {QStringLiteral("idxProfileSceneOrder"),
         QStringLiteral("CREATE INDEX idx_profile_scene_order ON profile_rule_mapping (profile_id, scene, \"order\")")},
        {QStringLiteral("idxProfileNameOrder"),
         QStringLiteral("CREATE INDEX idx_profile_name_order ON proxy_groups (profile_id, name, \"order\")")},
        {QStringLiteral("lastAccessedUrl"),
         QStringLiteral("CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)")},
    };
    return entities;
}

} // namespace marigold
