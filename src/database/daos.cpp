/*
 * Holds the SQL behind reading and writing profiles, scripts, rules with their links, and proxy
 * groups. Reads return a Selectable made of the table names they use and a function that runs the
 * statement on a session; writes either run through the database at once or are added to a Batch
 * that the caller commits. A rule's position and profile live in its links, so the ordered rule
 * reads share one join, and writing a rule's order means writing a link.
 */
#include "database/daos.h"

#include "common/indexing.h"
#include "database/migration.h"

#include <QSet>

namespace marigold {

namespace {

const QString kProfiles = QStringLiteral("profiles");
const QString kScripts = QStringLiteral("scripts");
const QString kRules = QStringLiteral("rules");
const QString kLinks = QStringLiteral("profile_rule_mapping");
const QString kProxyGroups = QStringLiteral("proxy_groups");

template<typename T>
QList<T> mapAll(const QList<SqlRow> &rows)
{
    QList<T> out;
    out.reserve(rows.size());
    for (const SqlRow &row : rows)
        out.append(Row<T>::map(row));
    return out;
}

// Reads the id column alone, without mapping whole records. There is no ORDER BY, so callers must
// not rely on the order of the names.
QList<QString> idFileNames(SqlSession &s, const QString &table, const QString &extension)
{
    QList<QString> out;
    for (const SqlRow &row : s.select(QStringLiteral("SELECT \"id\" FROM ") + quoted(table)))
        out.append(QString::number(row.at(0).toLongLong()) + extension);
    return out;
}

// Rules joined with their links; the result keys carry the table names as prefixes.
QString ruleJoin()
{
    // The inner join leaves out rules without a link and links whose rule is gone, and a rule with
    // several links comes back once for each. The alias given to the link's order is the text
    // mapRules looks up, so the two must change together.
    const TableInfo &links = profileRuleLinksTable();
    return QStringLiteral("SELECT %1, %2 AS \"profile_rule_mapping.order\" FROM \"rules\" INNER JOIN "
                          "\"profile_rule_mapping\" ON %3 = %4")
        .arg(rulesTable().selectList(), links.qualified(QStringLiteral("order")),
             links.qualified(QStringLiteral("rule_id")), rulesTable().qualified(QStringLiteral("id")));
}

QList<Rule> mapRules(const QList<SqlRow> &rows)
{
    QList<Rule> out;
    out.reserve(rows.size());
    const QString orderKey = QStringLiteral("profile_rule_mapping.order");
    for (const SqlRow &row : rows) {
        // A NULL key has to become an empty optional; toString() alone would turn it into an empty
        // string, which looks like a real key.
        const QVariant &order = row.value(orderKey);
        out.append(toRule(RawRule::map(row, kRules),
                          order.isNull() ? std::nullopt : std::optional<QString>(order.toString())));
    }
    return out;
}

} // namespace

Selectable<Profile> ProfilesDao::query() const
{
    // SQLite sorts NULL first in ascending order, hence the explicit NULLS LAST. The id settles
    // ties, so profiles with equal or absent orders keep a stable sequence.
    return Selectable<Profile>(&_db, {kProfiles}, [](SqlSession &s) {
        return mapAll<Profile>(
            s.select(QStringLiteral("SELECT * FROM \"profiles\" ORDER BY \"order\" ASC NULLS LAST, \"id\" ASC")));
    });
}

Selectable<QString> ProfilesDao::fileNames() const
{
    return Selectable<QString>(&_db, {kProfiles},
                               [](SqlSession &s) { return idFileNames(s, kProfiles, QStringLiteral(".yaml")); });
}

QCoro::Task<void> ProfilesDao::setAll(QList<Profile> profiles)
{
    // g++ 12 mishandles temporaries inside a co_await expression: build the task first.
    auto task = _db.batch([this, profiles](Batch &batch) { setAllWithBatch(batch, profiles); });
    co_await std::move(task);
}

void ProfilesDao::setAllWithBatch(Batch &batch, const QList<Profile> &profiles) const
{
    QList<ColumnValues> rows;
    QList<qint64> ids;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        // The list index replaces the order the profile holds: three profiles are written with 0,
        // 1 and 2, whatever they carried before.
        rows.append(toCompanion(profiles[i], int(i)).toColumns());
        ids.append(profiles[i].id);
    }
    // The final argument negates the test, so the condition picks the stored rows whose id is not
    // in the list, and those are deleted.
    TableInfoExt::setAll(batch, profilesTable(), std::move(rows), SqlCondition::in(QStringLiteral("id"), ids, true));
}

// Each row keeps the order its companion carries; nothing is renumbered here, unlike in
// setAllWithBatch.
void ProfilesDao::putAllWithBatch(Batch &batch, const QList<ProfilesCompanion> &rows) const
{
    QList<ColumnValues> columns;
    for (const auto &row : rows)
        columns.append(row.toColumns());
    batch.upsertAll(profilesTable(), std::move(columns));
}

Selectable<Script> ScriptsDao::query() const
{
    return Selectable<Script>(&_db, {kScripts}, [](SqlSession &s) {
        return mapAll<Script>(s.select(QStringLiteral("SELECT * FROM \"scripts\"")));
    });
}

// An id that matches no script gives an empty result, not an error.
Selectable<Script> ScriptsDao::get(qint64 id) const
{
    return Selectable<Script>(&_db, {kScripts}, [id](SqlSession &s) {
        return mapAll<Script>(
            s.select(QStringLiteral("SELECT * FROM \"scripts\" WHERE \"id\" = ?"), {QVariant(qlonglong(id))}));
    });
}

Selectable<QString> ScriptsDao::fileNames() const
{
    return Selectable<QString>(&_db, {kScripts},
                               [](SqlSession &s) { return idFileNames(s, kScripts, QStringLiteral(".js")); });
}

// Ids decide what stays, as for profiles, but the position in the list is not written, so query()
// does not give it back.
void ScriptsDao::setAllWithBatch(Batch &batch, const QList<Script> &scripts) const
{
    QList<ColumnValues> rows;
    QList<qint64> ids;
    for (const Script &script : scripts) {
        rows.append(toCompanion(script).toColumns());
        ids.append(script.id);
    }
    TableInfoExt::setAll(batch, scriptsTable(), std::move(rows), SqlCondition::in(QStringLiteral("id"), ids, true));
}

Selectable<Rule> RulesDao::query(std::optional<qint64> profileId, std::optional<RuleScene> scene) const
{
    return Selectable<Rule>(&_db, {kRules, kLinks}, [profileId, scene](SqlSession &s) {
        QString sql = ruleJoin();
        // Values must be appended in the order of the question marks: the profile id first, then
        // the scene name.
        QVariantList binds;
        if (!profileId) {
            // An SQL comparison with = never matches NULL, so global links need IS NULL. The scene
            // is ignored in this branch.
            sql += QStringLiteral(" WHERE \"profile_rule_mapping\".\"profile_id\" IS NULL");
        } else {
            sql += QStringLiteral(" WHERE \"profile_rule_mapping\".\"profile_id\" = ? AND ");
            binds.append(qlonglong(*profileId));
            if (scene) {
                sql += QStringLiteral("\"profile_rule_mapping\".\"scene\" = ?");
                binds.append(enumName(*scene));
            } else {
                sql += QStringLiteral("\"profile_rule_mapping\".\"scene\" IS NULL");
            }
        }
        sql += QStringLiteral(" ORDER BY \"profile_rule_mapping\".\"order\" ASC");
        return mapRules(s.select(sql, binds));
    });
}

Selectable<Rule> RulesDao::queryProfileCustomRules(qint64 profileId) const
{
    return query(profileId, RuleScene::custom);
}

Selectable<Rule> RulesDao::queryAddedRules(qint64 profileId) const
{
    return Selectable<Rule>(&_db, {kRules, kLinks}, [profileId](SqlSession &s) {
        // The CASE gives 1 for a global link and NULL for the profile's own; SQLite treats NULL as
        // the smallest value, so DESC puts the global rules first. With global keys a0 and a1 and
        // an added rule at a2, the result is a1, a0, a2. The NOT IN test covers both groups, so a
        // disabled rule is left out even if the profile also added it.
        const QString sql =
            ruleJoin()
            + QStringLiteral(
                " WHERE (\"profile_rule_mapping\".\"profile_id\" IS NULL OR (\"profile_rule_mapping\".\"profile_id\" = ? "
                "AND \"profile_rule_mapping\".\"scene\" = ?)) AND \"profile_rule_mapping\".\"rule_id\" NOT IN "
                "(SELECT \"rule_id\" FROM \"profile_rule_mapping\" WHERE \"profile_id\" = ? AND \"scene\" = ?) "
                "ORDER BY CASE WHEN \"profile_rule_mapping\".\"profile_id\" IS NULL THEN 1 END DESC, "
                "\"profile_rule_mapping\".\"order\" DESC");
        const QVariant id = QVariant(qlonglong(profileId));
        // The profile id is bound twice, once for the added links and once for the subquery of
        // disabled ones.
        return mapRules(s.select(sql, {id, enumName(RuleScene::added), id, enumName(RuleScene::disabled)}));
    });
}

QCoro::Task<qint64> RulesDao::put(Rule rule)
{
    const ColumnValues ruleRow = toCompanion(rule).toColumns();
    // The two empty members make the link global, with neither profile nor scene. The rule's order
    // goes into the link because the rule row does not hold it.
    const ColumnValues linkRow =
        toCompanion(ProfileRuleLink{std::nullopt, rule.id, std::nullopt, rule.order}).toColumns();
    // Both rows are checked before the job is handed over, so an invalid link is found before the
    // rule has been written.
    rulesTable().validateIntegrity(ruleRow, true);
    profileRuleLinksTable().validateIntegrity(linkRow, true);
    auto task = _db.run([ruleRow, linkRow](SqlSession &s) {
        return s.transaction([&]() -> qint64 {
            if (sqlops::upsertReturningRowid(s, rulesTable(), ruleRow) == 0)
                return 0;
            return sqlops::upsertReturningRowid(s, profileRuleLinksTable(), linkRow);
        });
    });
    co_return co_await std::move(task);
}

QCoro::Task<void> RulesDao::delAll(QList<qint64> ids)
{
    // The condition is not negated here, so it matches the listed ids themselves. Links left
    // behind drop out of the joined queries but still appear in links().
    auto task = TableInfoExt::remove(&_db, rulesTable(), SqlCondition::in(QStringLiteral("id"), ids));
    co_await std::move(task);
}

QCoro::Task<qint64> RulesDao::orderGlobalRule(QString order, qint64 ruleId)
{
    auto task = _db.run([order, ruleId](SqlSession &s) {
        const auto result = s.execute(
            QStringLiteral("UPDATE \"profile_rule_mapping\" SET \"order\" = ? WHERE \"profile_id\" IS NULL AND "
                           "\"rule_id\" = ? AND \"scene\" IS NULL"),
            {order, QVariant(qlonglong(ruleId))});
        // The SQL is handwritten, so the table it changes is named here; this happens even when no
        // link matched.
        s.noteWrite(kLinks);
        return result.rowsAffected;
    });
    co_return co_await std::move(task);
}

void RulesDao::restoreWithBatch(Batch &batch, const QList<Rule> &rules, const QList<ProfileRuleLink> &links) const
{
    // Each row is made, checked and written on the database thread: a
    // restore of many rules never holds all of their rows at once.
    batch.add([rules, links](SqlSession &s) {
        QList<qint64> ruleIds;
        ruleIds.reserve(rules.size());
        sqlops::RowWriter ruleWriter(s, rulesTable());
        for (const Rule &rule : rules) {
            ruleWriter.write(toCompanion(rule).toColumns());
            ruleIds.append(rule.id);
        }
        // Runs after the writes, since the id list is complete only then; it removes the stored
        // rules that were not given.
        sqlops::deleteUnlisted(s, rulesTable(), QStringLiteral("id"), ruleIds);

        // One key is made for each link, which keeps keys[i] in range below. The link's own order
        // is replaced: three links get a0, a1 and a2.
        const QStringList keys = indexing().generateNKeysBetween(int(links.size()));
        QStringList linkIds;
        linkIds.reserve(links.size());
        sqlops::RowWriter linkWriter(s, profileRuleLinksTable());
        for (qsizetype i = 0; i < links.size(); ++i) {
            // The id kept for the later delete is taken from the very row being written, so both
            // use the same text.
            const ColumnValues row = toCompanion(links[i], keys[i]).toColumns();
            linkIds.append(row.first().value.toString()); // the link key, the row's first column
            linkWriter.write(row);
        }
        sqlops::deleteUnlisted(s, profileRuleLinksTable(), QStringLiteral("id"), linkIds);
    });
}

QCoro::Task<void> RulesDao::resetOrders()
{
    auto task = _db.run([](SqlSession &s) { resetLinkOrders(s); });
    co_await std::move(task);
}

Selectable<ProxyGroup> ProxyGroupsDao::query(qint64 profileId) const
{
    return Selectable<ProxyGroup>(&_db, {kProxyGroups}, [profileId](SqlSession &s) {
        return mapAll<ProxyGroup>(
            s.select(QStringLiteral("SELECT * FROM \"proxy_groups\" WHERE \"profile_id\" = ? ORDER BY \"order\" ASC "
                                    "NULLS LAST"),
                     {QVariant(qlonglong(profileId))}));
    });
}

void ProxyGroupsDao::setAllWithBatch(Batch &batch, const QList<ProxyGroup> &groups) const
{
    // One run of keys spans the whole list, so the groups of a profile keep their relative order
    // even when groups of other profiles stand between them.
    const QStringList keys = indexing().generateNKeysBetween(int(groups.size()));
    QList<ColumnValues> rows;
    for (qsizetype i = 0; i < groups.size(); ++i)
        rows.append(toCompanion(groups[i], keys[i]).toColumns());
    // The empty condition covers the whole table, so the list must hold the groups of all
    // profiles; passing those of one profile would delete the others.
    TableInfoExt::setAll(batch, proxyGroupsTable(), std::move(rows), SqlCondition{}, true);
}

// Reads the rules table without the join, so rules that have no link are included and a rule with
// several links appears once.
Selectable<Rule> RulesDao::all() const
{
    return Selectable<Rule>(&_db, {kRules}, [](SqlSession &s) {
        return mapAll<Rule>(s.select(QStringLiteral("SELECT * FROM \"rules\" ORDER BY rowid")));
    });
}

// Reads the links alone, so a link whose rule was removed by delAll() is still returned.
Selectable<ProfileRuleLink> RulesDao::links() const
{
    return Selectable<ProfileRuleLink>(&_db, {kLinks}, [](SqlSession &s) {
        return mapAll<ProfileRuleLink>(s.select(QStringLiteral("SELECT * FROM \"profile_rule_mapping\" ORDER BY rowid")));
    });
}

Selectable<ProxyGroup> ProxyGroupsDao::all() const
{
    return Selectable<ProxyGroup>(&_db, {kProxyGroups}, [](SqlSession &s) {
        return mapAll<ProxyGroup>(s.select(QStringLiteral("SELECT * FROM \"proxy_groups\" ORDER BY rowid")));
    });
}

} // namespace marigold
