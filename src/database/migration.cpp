/*
 * Brings a database file to the present schema, and checks whether a file from elsewhere has the
 * shape of one of ours. prepareSchema compares the stored user_version with
 * Database::schemaVersion and, in a transaction, either creates everything (version 0) or runs the
 * upgrade steps, then stores the new version. The upgrade adds two tables, gives the rule links
 * new order keys and splits one-line rules into columns. foreignSchemaProblem alters no table: it
 * walks the schema and returns the first mismatch as text.
 */
#include "database/migration.h"

#include "common/common_print.h"
#include "common/errors.h"
#include "common/indexing.h"
#include "common/log_level.h"
#include "database/database.h"
#include "database/row_codec.h"
#include "database/schema.h"
#include "database/sql_session.h"
#include "database/table_ops.h"
#include "models/rule.h"

#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <iterator>

namespace marigold {

namespace {

// Statements run in the order allSchemaEntities() lists them; SQLite creates an index only once
// its table exists, so that order matters.
void createAll(SqlSession &session)
{
    for (const SchemaEntity &entity : allSchemaEntities())
        session.execute(entity.createStatement);
}

void upgrade(SqlSession &session, int from, int to)
{
    // The steps below all belong to the move away from version 1. A step for files already at 2
    // needs its own condition, as this return would skip it.
    if (from >= to || from >= 2)
        return;
    session.execute(proxyGroupsTable().createStatement());
    session.execute(iconRecordsTable().createStatement());
    resetLinkOrders(session);
    migrateRules(session);
}

} // namespace

int readUserVersion(SqlSession &session)
{
    // SQLite reports 0 until something sets the number, which is why prepareSchema takes 0 for a
    // new file.
    const QList<SqlRow> rows = session.select(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? 0 : rows.first().at(0).toInt();
}

std::optional<QString> foreignSchemaProblem(SqlSession &session)
{
    // Functions with side effects stay out of reach of anything the schema holds.
    session.execute(QStringLiteral("PRAGMA trusted_schema = OFF"));
    const int version = readUserVersion(session);
    // Version 0 does not count as older, so such a file is held to the present tables and columns.
    const bool isOlder = version > 0 && version < Database::schemaVersion;
    const QList<const TableInfo *> ours{&profilesTable(), &scriptsTable(), &rulesTable(), &profileRuleLinksTable(),
                                        &proxyGroupsTable(), &iconRecordsTable()};
    // Both sides are sorted before comparing, so columns that ALTER TABLE put at the end still
    // match those of a freshly created table.
    const auto sortedColumns = [](const TableInfo &table) {
        QStringList names;
        for (const ColumnInfo &column : table.columns())
            names.append(column.name);
        names.sort();
        return names;
    };

    QSet<QString> found;
    const QList<SqlRow> objects = session.select(QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
    for (const SqlRow &object : objects) {
        const QString type = object.at(0).toString();
        const QString name = object.at(1).toString();
        if (type == QLatin1String("index"))
            continue;
        if (type != QLatin1String("table"))
            return QStringLiteral("it holds the %1 %2").arg(type, name);
        // SQLite reserves this prefix for its own tables, such as sqlite_sequence.
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        const auto table = std::find_if(ours.cbegin(), ours.cend(),
                                        [&](const TableInfo *t) { return t->actualName() == name; });
        if (table == ours.cend())
            return QStringLiteral("it holds the table %1, which is not ours").arg(name);
        // A virtual table also has the type "table"; only its statement, which begins CREATE
        // VIRTUAL TABLE, tells it apart.
        if (!object.at(2).toString().startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
            return QStringLiteral("%1 is not a plain table").arg(name);
        QStringList columns;
        for (const SqlRow &column :
             session.select(QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?)"), {name})) {
            // Generated columns show up here with a nonzero hidden value; the plain table_info
            // would leave them out.
            if (column.at(1).toInt() != 0)
                return QStringLiteral("%1 has the computed column %2").arg(name, column.at(0).toString());
            columns.append(column.at(0).toString());
        }
        columns.sort();
        // Before migrateRules has run, the rules table has just id and value. The list is compared
        // with sorted names, so it must stay sorted too.
        const bool oneLineRules = isOlder && *table == &rulesTable() &&
                                  columns == QStringList{QStringLiteral("id"), QStringLiteral("value")};
        if (columns != sortedColumns(**table) && !oneLineRules)
            return QStringLiteral("%1 has the columns %2").arg(name, columns.join(QStringLiteral(", ")));
        found.insert(name);
    }
    for (const TableInfo *table : ours) {
        // icon_records may be missing at any version, proxy_groups only in an older file, where
        // upgrade creates it.
        const bool needed = table != &iconRecordsTable() && (table != &proxyGroupsTable() || !isOlder);
        if (needed && !found.contains(table->actualName()))
            return QStringLiteral("it has no table %1").arg(table->actualName());
    }
    return std::nullopt;
}

void prepareSchema(SqlSession &session)
{
    const int stored = readUserVersion(session);
    if (stored == Database::schemaVersion)
        return;
    session.transaction([&] {
        if (stored == 0)
            createAll(session);
        else
            upgrade(session, stored, Database::schemaVersion);
        // The version is a constant of ours; PRAGMA takes no bound values.
        session.execute(QStringLiteral("PRAGMA user_version = %1").arg(Database::schemaVersion));
    });
}

// All links are read before the first write, so new keys cannot disturb the order being read.
// Links of one scene with the keys a0, a1, a2 come back as a2, a1, a0 and receive a0, a1, a2: the
// former last one now stands first.
void resetLinkOrders(SqlSession &session)
{
    const TableInfo &table = profileRuleLinksTable();
    QList<RawProfileRuleLink> links;
    // SQLite sorts NULL first in ascending order, which puts links without a scene at the front;
    // the id settles equal order keys.
    for (const SqlRow &row : session.select(
             QStringLiteral("SELECT * FROM \"profile_rule_mapping\" ORDER BY \"scene\" ASC, \"order\" DESC, \"id\" DESC")))
        links.append(RawProfileRuleLink::map(row));
    // One run of keys spans all scenes and does not restart: two links without a scene and one
    // with a scene get a0, a1 and a2.
    const QStringList keys = indexing().generateNKeysBetween(int(links.size()));
    session.transaction([&] {
        sqlops::RowWriter writer(session, table);
        for (qsizetype i = 0; i < links.size(); ++i) {
            const RawProfileRuleLink &link = links[i];
            // The id is a computed column that map() does not read back, so it is worked out
            // afresh from the new link.
            writer.write(
                ProfileRuleLinksCompanion(ProfileRuleLink{link.profileId, link.ruleId, link.scene, keys[i]}).toColumns());
        }
    });
}

// The new columns are added beside the old line, filled from it row by row, and only then is value
// dropped, since dropping it destroys the source text.
void migrateRules(SqlSession &session)
{
    QStringList names;
    for (const SqlRow &row : session.select(QStringLiteral("PRAGMA table_info(rules)")))
        names.append(row.value(QStringLiteral("name")).toString());
    // table_info gives no rows for a table that does not exist.
    if (names.isEmpty()) {
        session.execute(rulesTable().createStatement());
        return;
    }
    if (names.contains(QStringLiteral("rule_action")))
        return;
    // SQLite adds a NOT NULL column only with a non-null default. The empty rule_action is
    // temporary: the loop below overwrites it, or the row is deleted.
    static const char *const addColumns[] = {
        "ALTER TABLE rules ADD COLUMN rule_action TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE rules ADD COLUMN content TEXT",
        "ALTER TABLE rules ADD COLUMN rule_target TEXT",
        "ALTER TABLE rules ADD COLUMN rule_provider TEXT",
        "ALTER TABLE rules ADD COLUMN sub_rule TEXT",
        "ALTER TABLE rules ADD COLUMN no_resolve INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE rules ADD COLUMN src INTEGER NOT NULL DEFAULT 0",
    };
    for (const char *statement : addColumns)
        session.execute(QString::fromLatin1(statement));

    struct OldRule {
        qint64 id;
        QString value;
    };
    QList<OldRule> old;
    session.forEach(QStringLiteral("SELECT id, value FROM rules"), {}, [&](const QSqlQuery &row) {
        // A NULL line reads as the empty line, which parses as a plain DIRECT rule.
        const QVariant value = row.value(1);
        old.append({row.value(0).toLongLong(), value.isNull() ? QString() : value.toString()});
    });
    // One prepared statement for every row.
    QString update = QStringLiteral("UPDATE rules SET rule_action = %1, content = %2, rule_target = %3, "
                                    "rule_provider = %4, sub_rule = %5, no_resolve = %6, src = %7 WHERE id = %8");
    // arg() replaces the lowest-numbered marker left, so each pass fills the next one: %1 gets
    // placeholder(0), %8 gets placeholder(7).
    for (int i = 0; i < 8; ++i)
        update = update.arg(SqlSession::placeholder(i));
    QList<qint64> unreadable;
    for (const OldRule &item : old) {
        Rule rule;
        try {
            rule = Rule::parse(item.value, item.id);
        } catch (const ArgumentError &) {
            // Only ArgumentError marks a line as unreadable; any other exception leaves the
            // function.
            unreadable.append(item.id);
            continue;
        }
        // Same order as the markers in update, with the id last for the WHERE clause.
        const QVariant values[] = {enumName(rule.ruleAction),         rowcodec::toSql(rule.content),
                                   rowcodec::toSql(rule.ruleTarget),  rowcodec::toSql(rule.ruleProvider),
                                   rowcodec::toSql(rule.subRule),     rowcodec::toSql(rule.noResolve),
                                   rowcodec::toSql(rule.src),         rowcodec::toSql(item.id)};
        session.writeRow(update, values, std::size(values));
    }
    // A line that no longer reads as a rule would leave a row no query can read:
    // it goes, with its links, and the log names it.
    for (const qint64 id : unreadable) {
        commonPrint().log(QStringLiteral("Database upgrade: dropped rule %1, its stored line is not a rule").arg(id),
                          LogLevel::warning);
        // Links go before their rule, so none is left pointing at a missing rule even where
        // foreign keys are not enforced.
        session.execute(QStringLiteral("DELETE FROM profile_rule_mapping WHERE rule_id = ?"), {id});
        session.execute(QStringLiteral("DELETE FROM rules WHERE id = ?"), {id});
    }
    session.execute(QStringLiteral("ALTER TABLE rules DROP COLUMN value"));
    session.execute(idxRuleTargetStatement());
}

} // namespace marigold
