#pragma once

// Cells that mirror database tables: the profiles, the override scripts and
// the global added rules. An edit shows at once and is written in the
// background; it stays shown over every read of the table until a read has it,
// so a read that was under way does not take it back. A failed write drops the
// edit and is logged. Every committed change comes back through the table's
// watch.

#include "models/profile.h"
#include "models/rule.h"
#include "state/async_value.h"
#include "state/container.h"

#include <optional>

namespace marigold {

// Every stored profile, by `order` (absent last), then id; each read of the
// table is a new state, even when its list is equal to the last.
extern const Provider<AsyncValue<QList<Profile>>> profilesStreamProvider;
// The latest stored list (empty until the first read) with the edits not yet
// stored over it. Kept for the whole run; told only when the list differs
// element-wise.
extern const Provider<QList<Profile>> profilesProvider;
// The script rows, in no defined order.
extern const Provider<AsyncValue<QList<Script>>> scriptsProvider;
// The script of an id, once the script list is there; none for a null id.
extern const Family<AsyncValue<std::optional<Script>>, std::optional<qint64>> scriptProvider;
// The global added rules, by their order key.
extern const Provider<AsyncValue<QList<Rule>>> globalRulesProvider;

class Profiles {
public:
    explicit Profiles(StateContainer &container) : _container(container) {}

    // Replaces the profile of the same id in place, or puts it first; its label
    // is made unique in the list.
    void put(const Profile &profile);
    // The whole list, stored in this order; profiles not in it are deleted.
    void setAndReorder(const QList<Profile> &profiles);

private:
    StateContainer &_container;
};

class Scripts {
public:
    explicit Scripts(StateContainer &container) : _container(container) {}

    // The current list, or the one held through a reload or failure; empty when none.
    [[nodiscard]] QList<Script> value() const;
    // Replaces the script of the same id in place, or appends it (its row only).
    void put(const Script &script);
    // An id no script has changes nothing and writes nothing.
    void del(qint64 id);
    [[nodiscard]] bool isExits(const QString &label) const;

private:
    StateContainer &_container;
};

class GlobalRules {
public:
    explicit GlobalRules(StateContainer &container) : _container(container) {}

    [[nodiscard]] QList<Rule> value() const;
    // Replaces the rule of the same id in place, or puts it first; a rule
    // without an order key gets one before the first rule's.
    void put(const Rule &rule);
    void delAll(const QList<qint64> &ids);
    // Moves one rule as a drag-to-reorder list does: `newIndex` counts positions
    // before the moved rule is taken out.
    void order(int oldIndex, int newIndex);

private:
    StateContainer &_container;
};

} // namespace marigold
