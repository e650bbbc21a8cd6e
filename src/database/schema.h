#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace marigold {

struct ColumnInfo {
    QString name;       // SQL name
    QString field;      // row-field name
    QString type;       // INTEGER or TEXT
    bool nullable = false;
    QString constraint; // what follows NULL / NOT NULL: DEFAULT, CHECK, REFERENCES
    bool hasDefault = false;
    bool hasConverter = false;
};

// One value to write, by the position of its column in the table.
struct ColumnValue {
    int column;
    QVariant value;
};
using ColumnValues = QList<ColumnValue>;

// The description of one table: enough to create it, to check a row before it
// is written and to build the statements that read and write it.
class TableInfo {
public:
    TableInfo(QString name, QList<ColumnInfo> columns, QString primaryKey, bool isRowidKey, bool checksIntegrity = true);

    [[nodiscard]] const QString &actualName() const { return _name; }
    // The name under which statements reach the table: its own, or an alias.
    [[nodiscard]] const QString &aliasedName() const { return _alias.isEmpty() ? _name : _alias; }
    [[nodiscard]] const QList<ColumnInfo> &columns() const { return _columns; }
    [[nodiscard]] const QString &primaryKey() const { return _primaryKey; }
    // An INTEGER key is SQLite's own row number; any other key leaves the table a rowid beside it.
    [[nodiscard]] bool isRowidKey() const { return _isRowidKey; }
    [[nodiscard]] int columnIndex(const QString &name) const;
    [[nodiscard]] QString createStatement() const;
    // The columns that an insert must give: NOT NULL, no default, no converter,
    // not the rowid key. By row-field name.
    [[nodiscard]] QStringList requiredOnInsert() const;

    // Throws InvalidDataError, naming the fields, when the row may not be written.
    void validateIntegrity(const ColumnValues &row, bool isInserting) const;

    [[nodiscard]] TableInfo createAlias(const QString &alias) const;
    // "alias"."column", for statements that read several tables.
    [[nodiscard]] QString qualified(const QString &column) const;
    // Every column as "alias"."column" AS "alias.column" (the keys `map` reads with a prefix).
    [[nodiscard]] QString selectList() const;

    // Statement texts for a write of the columns in `mask` (bit i = column i).
    [[nodiscard]] QString insertSql(quint64 mask) const;
    [[nodiscard]] QString upsertSql(quint64 mask) const;
    // The same for `rows` rows in one statement, with the placeholders of
    // `SqlSession::placeholder` numbered through all rows.
    [[nodiscard]] QString upsertRowsSql(quint64 mask, int rows) const;
    [[nodiscard]] QString upsertReturningRowidSql(quint64 mask) const;

private:
    [[nodiscard]] QString conflictClause(quint64 mask) const;

    QString _name;
    QString _alias;
    QList<ColumnInfo> _columns;
    QString _primaryKey;
    bool _isRowidKey;
    bool _checksIntegrity;
};

[[nodiscard]] quint64 columnMask(const ColumnValues &row);
[[nodiscard]] QVariantList columnBinds(const ColumnValues &row);
[[nodiscard]] QString quoted(const QString &identifier);

// The tables of the stored records; their columns are listed in rows.h.
const TableInfo &profilesTable();
const TableInfo &scriptsTable();
const TableInfo &rulesTable();
const TableInfo &profileRuleLinksTable();
const TableInfo &proxyGroupsTable();
const TableInfo &iconRecordsTable();

struct SchemaEntity {
    QString name; // as the database object knows it: profiles, idxRuleTarget, ...
    QString createStatement;
};

[[nodiscard]] QString idxRuleTargetStatement();
// The six tables, then the four indexes, in the order a new file creates them.
[[nodiscard]] const QList<SchemaEntity> &allSchemaEntities();

} // namespace marigold
