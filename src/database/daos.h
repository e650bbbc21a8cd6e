#pragma once

#include "database/conversions.h"
#include "database/selectable.h"
#include "database/table_ops.h"

namespace marigold {

class ProfilesDao {
public:
    explicit ProfilesDao(Database &db) : _db(db) {}

    // By position ("order", nulls last), then id.
    [[nodiscard]] Selectable<Profile> query() const;
    // "<id>.yaml" for every profile.
    [[nodiscard]] Selectable<QString> fileNames() const;
    QCoro::Task<void> setAll(QList<Profile> profiles);
    // Each profile at its position in the list; the profiles not listed are deleted.
    void setAllWithBatch(Batch &batch, const QList<Profile> &profiles) const;
    // Upserts, deletes nothing.
    void putAllWithBatch(Batch &batch, const QList<ProfilesCompanion> &rows) const;

private:
    Database &_db;
};

class ScriptsDao {
public:
    explicit ScriptsDao(Database &db) : _db(db) {}

    [[nodiscard]] Selectable<Script> query() const;
    [[nodiscard]] Selectable<Script> get(qint64 id) const;
    // "<id>.js" for every script.
    [[nodiscard]] Selectable<QString> fileNames() const;
    void setAllWithBatch(Batch &batch, const QList<Script> &scripts) const;

private:
    Database &_db;
};

class RulesDao {
public:
    explicit RulesDao(Database &db) : _db(db) {}

    // Without a profile: the global rules. With one: its links of `scene` (none
    // meaning a link without scene). By the link's order key, ascending.
    [[nodiscard]] Selectable<Rule> query(std::optional<qint64> profileId = std::nullopt,
                                         std::optional<RuleScene> scene = std::nullopt) const;
    [[nodiscard]] Selectable<Rule> queryProfileCustomRules(qint64 profileId) const;
    // What a profile's standard overwrite adds: the global rules it has not
    // disabled, then its own added rules; each group by key, descending.
    [[nodiscard]] Selectable<Rule> queryAddedRules(qint64 profileId) const;

    // Upserts the rule and its global link in one transaction; the link's rowid,
    // or 0 (and no link written) when the rule's upsert reported 0.
    QCoro::Task<qint64> put(Rule rule);
    // Deletes the rules only; their links stay and no rule query shows them.
    QCoro::Task<void> delAll(QList<qint64> ids);
    // Moves the rule's global link; the number of links changed (0 without one).
    QCoro::Task<qint64> orderGlobalRule(QString order, qint64 ruleId);
    // Every rule without its order key, and every link, in the tables' row order.
    [[nodiscard]] Selectable<Rule> all() const;
    [[nodiscard]] Selectable<ProfileRuleLink> links() const;
    // Replaces every rule and link by the given ones, links keyed a0, a1, ... in list order.
    void restoreWithBatch(Batch &batch, const QList<Rule> &rules, const QList<ProfileRuleLink> &links) const;
    QCoro::Task<void> resetOrders();

private:
    Database &_db;
};

class ProxyGroupsDao {
public:
    explicit ProxyGroupsDao(Database &db) : _db(db) {}

    // The profile's groups by order key, nulls last.
    [[nodiscard]] Selectable<ProxyGroup> query(qint64 profileId) const;
    // Every group of every profile, in the table's row order.
    [[nodiscard]] Selectable<ProxyGroup> all() const;
    // Deletes every stored group of every profile, then writes these with fresh
    // keys in list order.
    void setAllWithBatch(Batch &batch, const QList<ProxyGroup> &groups) const;

private:
    Database &_db;
};

// Awaits a database write; when it fails, puts the caller's previous state back
// with `rollback` at once and rethrows the failure.
template<typename R, typename T>
QCoro::Task<R> withRollback(QCoro::Task<R> action, std::function<void(const T &)> rollback, T previous)
{
    try {
        if constexpr (std::is_void_v<R>) {
            co_await std::move(action);
            co_return;
        } else {
            co_return co_await std::move(action);
        }
    } catch (...) {
        rollback(previous);
        throw;
    }
}

} // namespace marigold
