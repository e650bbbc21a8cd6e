#include "database/schema.h"

#include "database/sql_errors.h"
#include "database/sql_session.h"

namespace marigold {

namespace {

ColumnInfo col(const char *name, const char *field, const char *type, bool nullable, QString constraint = {},
               bool hasDefault = false, bool hasConverter = false)
{
    return ColumnInfo{QString::fromLatin1(name), QString::fromLatin1(field), QString::fromLatin1(type), nullable,
                      std::move(constraint), hasDefault, hasConverter};
}

ColumnInfo converted(const char *name, const char *field, bool nullable)
{
    return col(name, field, "TEXT", nullable, {}, false, true);
}

QString boolCheck(const char *name)
{
    return QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(QLatin1String(name));
}

const QString kReferencesProfiles = QStringLiteral("REFERENCES profiles (id) ON DELETE CASCADE");
const QString kReferencesRules = QStringLiteral("REFERENCES rules (id) ON DELETE CASCADE");

} // namespace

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

int TableInfo::columnIndex(const QString &name) const
{
    for (int i = 0; i < _columns.size(); ++i)
        if (_columns[i].name == name)
            return i;
    return -1;
}

QString TableInfo::createStatement() const
{
    QStringList parts;
    for (const auto &c : _columns) {
        QString def = quoted(c.name) + QLatin1Char(' ') + c.type + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        if (!c.constraint.isEmpty())
            def += QLatin1Char(' ') + c.constraint;
        parts.append(def);
    }
    parts.append(QStringLiteral("PRIMARY KEY (%1)").arg(quoted(_primaryKey)));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quoted(_name), parts.join(QStringLiteral(", ")));
}

QStringList TableInfo::requiredOnInsert() const
{
    QStringList out;
    if (!_checksIntegrity)
        return out;
    for (const auto &c : _columns) {
        if (c.nullable || c.hasDefault || c.hasConverter || (_isRowidKey && c.name == _primaryKey))
            continue;
        out.append(c.field);
    }
    return out;
}

void TableInfo::validateIntegrity(const ColumnValues &row, bool isInserting) const
{
    if (!_checksIntegrity)
        return;
    QStringList failing;
    QStringList reasons;
    const quint64 mask = columnMask(row);
    for (const auto &value : row) {
        const ColumnInfo &c = _columns.at(value.column);
        if (!c.hasConverter && !c.nullable && value.value.isNull()) {
            failing.append(c.field);
            reasons.append(c.field + QStringLiteral(": may not be null"));
        }
    }
    if (isInserting) {
        for (int i = 0; i < _columns.size(); ++i) {
            const ColumnInfo &c = _columns[i];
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
    for (const auto &c : _columns)
        parts.append(qualified(c.name) + QStringLiteral(" AS ") + quoted(aliasedName() + QLatin1Char('.') + c.name));
    return parts.join(QStringLiteral(", "));
}

QString TableInfo::insertSql(quint64 mask) const
{
    QStringList names;
    QStringList marks;
    for (int i = 0; i < _columns.size(); ++i) {
        if (mask & (quint64(1) << i)) {
            names.append(quoted(_columns[i].name));
            marks.append(QStringLiteral("?"));
        }
    }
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
        if ((mask & (quint64(1) << i)) && name != _primaryKey)
            updates.append(quoted(name) + QStringLiteral(" = \"excluded\".") + quoted(name));
    }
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
    Q_ASSERT(!names.isEmpty() && rows * names.size() <= SqlSession::maxPlaceholders);
    QString values;
    int next = 0;
    for (int r = 0; r < rows; ++r) {
        values += r ? QStringLiteral(", (") : QStringLiteral("(");
        for (qsizetype c = 0; c < names.size(); ++c) {
            if (c)
                values += QStringLiteral(", ");
            values += SqlSession::placeholder(next++);
        }
        values += QLatin1Char(')');
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quoted(_name), names.join(QStringLiteral(", "))) + values
        + conflictClause(mask);
}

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

const TableInfo &profilesTable()
{
    static const TableInfo table(
        QStringLiteral("profiles"),
        {col("id", "id", "INTEGER", false),
         col("label", "label", "TEXT", false),
         col("current_group_name", "currentGroupName", "TEXT", true),
         col("url", "url", "TEXT", false),
         col("last_update_date", "lastUpdateDate", "INTEGER", true),
         converted("overwrite_type", "overwriteType", false),
         col("script_id", "scriptId", "INTEGER", true),
         col("auto_update_duration_millis", "autoUpdateDurationMillis", "INTEGER", false),
         converted("subscription_info", "subscriptionInfo", true),
         col("auto_update", "autoUpdate", "INTEGER", false, boolCheck("auto_update")),
         converted("selected_map", "selectedMap", false),
         converted("unfold_set", "unfoldSet", false),
         col("order", "order", "INTEGER", true)},
        QStringLiteral("id"), true);
    return table;
}

const TableInfo &scriptsTable()
{
    static const TableInfo table(QStringLiteral("scripts"),
                                 {col("id", "id", "INTEGER", false), col("label", "label", "TEXT", false),
                                  col("last_update_time", "lastUpdateTime", "INTEGER", false)},
                                 QStringLiteral("id"), true);
    return table;
}

const TableInfo &rulesTable()
{
    static const TableInfo table(
        QStringLiteral("rules"),
        {col("id", "id", "INTEGER", false),
         converted("rule_action", "ruleAction", false),
         col("content", "content", "TEXT", true),
         col("rule_target", "ruleTarget", "TEXT", true),
         col("rule_provider", "ruleProvider", "TEXT", true),
         col("sub_rule", "subRule", "TEXT", true),
         col("no_resolve", "noResolve", "INTEGER", false, "DEFAULT 0 " + boolCheck("no_resolve"), true),
         col("src", "src", "INTEGER", false, "DEFAULT 0 " + boolCheck("src"), true)},
        QStringLiteral("id"), true);
    return table;
}

const TableInfo &profileRuleLinksTable()
{
    static const TableInfo table(QStringLiteral("profile_rule_mapping"),
                                 {col("id", "id", "TEXT", false),
                                  col("profile_id", "profileId", "INTEGER", true, kReferencesProfiles),
                                  col("rule_id", "ruleId", "INTEGER", false, kReferencesRules),
                                  converted("scene", "scene", true),
                                  col("order", "order", "TEXT", true)},
                                 QStringLiteral("id"), false);
    return table;
}

const TableInfo &proxyGroupsTable()
{
    static const TableInfo table(
        QStringLiteral("proxy_groups"),
        {col("id", "id", "INTEGER", false),
         col("profile_id", "profileId", "INTEGER", true, kReferencesProfiles),
         col("name", "name", "TEXT", false),
         col("type", "type", "TEXT", false),
         converted("proxies", "proxies", true),
         converted("use", "use", true),
         col("url", "url", "TEXT", true),
         col("interval", "interval", "INTEGER", true),
         col("timeout", "timeout", "INTEGER", true),
         col("max_failed_times", "maxFailedTimes", "INTEGER", true),
         col("lazy", "lazy", "INTEGER", true, boolCheck("lazy")),
         col("disable_u_d_p", "disableUDP", "INTEGER", true, boolCheck("disable_u_d_p")),
         col("filter", "filter", "TEXT", true),
         col("exclude_filter", "excludeFilter", "TEXT", true),
         col("exclude_type", "excludeType", "TEXT", true),
         col("expected_status", "expectedStatus", "TEXT", true),
         col("include_all", "includeAll", "INTEGER", true, boolCheck("include_all")),
         col("include_all_proxies", "includeAllProxies", "INTEGER", true, boolCheck("include_all_proxies")),
         col("include_all_providers", "includeAllProviders", "INTEGER", true, boolCheck("include_all_providers")),
         col("hidden", "hidden", "INTEGER", true, boolCheck("hidden")),
         col("icon", "icon", "TEXT", true),
         col("order", "order", "TEXT", true)},
        QStringLiteral("id"), true);
    return table;
}

const TableInfo &iconRecordsTable()
{
    static const TableInfo table(QStringLiteral("icon_records"),
                                 {col("url", "url", "TEXT", false), col("last_accessed", "lastAccessed", "INTEGER", false)},
                                 QStringLiteral("url"), false, false);
    return table;
}

QString idxRuleTargetStatement()
{
    return QStringLiteral("CREATE INDEX idx_rule_target ON rules (rule_target)");
}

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
