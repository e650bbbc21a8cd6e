#include "providers/database_providers.h"

#include "common/collection_ext.h"
#include "common/common_print.h"
#include "common/indexing.h"
#include "common/log_level.h"
#include "common/timing.h"
#include "database/daos.h"

namespace marigold {

namespace {

template<typename T>
using ListState = AsyncValue<QList<T>>;

// A cell fed by a watched query: each read of the table becomes its state;
// a failed read keeps the list it held. The watch ends with the cell.
template<typename T>
class WatchedListCell : public Cell<ListState<T>> {
public:
    using Cell<ListState<T>>::Cell;

    // With `countReads`, every read is a new state, even with an equal list.
    void start(const Selectable<T> &query, bool countReads)
    {
        std::weak_ptr<CellNode> weak = this->weak_from_this();
        _watch = query.watch(
            &_context,
            [weak, countReads](const QList<T> &rows) {
                if (auto self = lock(weak)) {
                    ListState<T> next = ListState<T>::ofData(rows);
                    if (countReads)
                        next.load = self->get().load + 1;
                    self->set(std::move(next));
                }
            },
            [weak](const std::exception_ptr &error) {
                if (auto self = lock(weak)) {
                    ListState<T> next = self->get();
                    next.status = ListState<T>::Status::error;
                    next.error = describeError(error);
                    self->set(std::move(next));
                }
            });
    }

private:
    static std::shared_ptr<WatchedListCell> lock(const std::weak_ptr<CellNode> &weak)
    {
        return std::static_pointer_cast<WatchedListCell>(weak.lock());
    }

    QObject _context;
    std::unique_ptr<QueryWatch> _watch;
};

// Watchers hear of a change of the list only; while there is no list yet,
// of a change of status too, so a first empty list still counts.
template<typename T>
bool listChanged(const ListState<T> &previous, const ListState<T> &next)
{
    return previous.value != next.value || (!next.value && previous.status != next.status);
}

template<typename T>
Provider<ListState<T>> watchedListProvider(QString name, std::function<Selectable<T>()> query, bool countReads,
                                           bool notifyOnListChangeOnly)
{
    return {std::move(name),
            [query = std::move(query), countReads, notifyOnListChangeOnly](StateContainer &, const QString &n) {
                auto cell = std::make_shared<WatchedListCell<T>>(n, ListState<T>{});
                if (notifyOnListChangeOnly)
                    cell->notifyWhen(&listChanged<T>);
                cell->start(query(), countReads);
                return std::static_pointer_cast<Cell<ListState<T>>>(cell);
            },
            false};
}

template<typename T>
ListState<T> withList(QList<T> list)
{
    return ListState<T>::ofData(std::move(list));
}

// Writes in the background. When the write fails, the cell gets `previous`
// back (unless it is gone) and the failure is logged under `label`.
template<typename S, typename R>
void writeInBackground(Cell<S> &cell, S previous, QCoro::Task<R> write, const QString &label)
{
    std::weak_ptr<CellNode> weak = cell.weak_from_this();
    std::function<void(const S &)> rollback = [weak](const S &value) {
        if (auto self = std::static_pointer_cast<Cell<S>>(weak.lock()))
            self->set(value);
    };
    detachTask(withRollback<R, S>(std::move(write), std::move(rollback), std::move(previous)), label);
}

QCoro::Task<void> reloadGlobalRules(std::weak_ptr<CellNode> weak)
{
    const QList<Rule> stored = co_await database().rulesDao().query().get();
    if (auto self = std::static_pointer_cast<Cell<ListState<Rule>>>(weak.lock()))
        self->set(withList(stored));
}

} // namespace

const Provider<AsyncValue<QList<Profile>>> profilesStreamProvider = watchedListProvider<Profile>(
    "profilesStreamProvider", [] { return database().profilesDao().query(); }, true, false);

const Provider<QList<Profile>> profilesProvider{
    "profilesProvider",
    [](StateContainer &c, const QString &name) {
        auto cell = std::make_shared<Cell<QList<Profile>>>(name, Cell<QList<Profile>>::Derived{}, [&c] {
            return c.read(profilesStreamProvider).value.value_or(QList<Profile>{});
        });
        cell->notifyWhen([](const QList<Profile> &previous, const QList<Profile> &next) { return previous != next; });
        return cell;
    },
    true};

const Provider<AsyncValue<QList<Script>>> scriptsProvider =
    watchedListProvider<Script>("scriptsProvider", [] { return database().scriptsDao().query(); }, false, true);

const Family<AsyncValue<std::optional<Script>>, std::optional<qint64>> scriptProvider(
    "scriptProvider",
    [](const std::optional<qint64> &id, QString name) {
        return derivedProvider<AsyncValue<std::optional<Script>>>(std::move(name), [id](StateContainer &c) {
            const ListState<Script> &scripts = c.read(scriptsProvider);
            if (scripts.value)
                return AsyncValue<std::optional<Script>>::ofData(getScript(*scripts.value, id));
            AsyncValue<std::optional<Script>> waiting;
            if (scripts.hasError()) {
                waiting.status = AsyncValue<std::optional<Script>>::Status::error;
                waiting.error = scripts.error;
            }
            return waiting;
        });
    },
    [](const std::optional<qint64> &id) { return id ? QString::number(*id) : QStringLiteral("null"); });

const Provider<AsyncValue<QList<Rule>>> globalRulesProvider =
    watchedListProvider<Rule>("globalRulesProvider", [] { return database().rulesDao().query(); }, false, true);

void Profiles::put(const Profile &profile)
{
    Cell<QList<Profile>> &cell = _container.cell(profilesProvider);
    QList<Profile> previous = cell.get();
    const Profile named = optimizeLabel(previous, profile);
    cell.set(copyAndPut(previous, [&](const Profile &p) { return p.id == named.id; }, named));
    writeInBackground(cell, std::move(previous),
                      TableInfoExt::put(database(), profilesTable(), toCompanion(named).toColumns()),
                      QStringLiteral("Profiles.put"));
}

void Profiles::setAndReorder(const QList<Profile> &profiles)
{
    Cell<QList<Profile>> &cell = _container.cell(profilesProvider);
    QList<Profile> previous = cell.get();
    cell.set(QList<Profile>(profiles.begin(), profiles.end()));
    writeInBackground(cell, std::move(previous), database().profilesDao().setAll(profiles),
                      QStringLiteral("Profiles.setAndReorder"));
}

QList<Script> Scripts::value() const
{
    return _container.read(scriptsProvider).value.value_or(QList<Script>{});
}

void Scripts::put(const Script &script)
{
    Cell<ListState<Script>> &cell = _container.cell(scriptsProvider);
    ListState<Script> previous = cell.get();
    QList<Script> next = previous.value.value_or(QList<Script>{});
    const auto it = std::find_if(next.begin(), next.end(), [&](const Script &s) { return s.id == script.id; });
    if (it != next.end())
        *it = script;
    else
        next.append(script);
    cell.set(withList(std::move(next)));
    writeInBackground(cell, std::move(previous),
                      TableInfoExt::put(database(), scriptsTable(), toCompanion(script).toColumns()),
                      QStringLiteral("Scripts.put"));
}

void Scripts::del(qint64 id)
{
    Cell<ListState<Script>> &cell = _container.cell(scriptsProvider);
    ListState<Script> previous = cell.get();
    QList<Script> next = previous.value.value_or(QList<Script>{});
    if (next.removeIf([id](const Script &s) { return s.id == id; }) == 0)
        return;
    cell.set(withList(std::move(next)));
    const SqlCondition withId = SqlCondition::in(QStringLiteral("id"), QList<qint64>{id});
    writeInBackground(cell, std::move(previous), TableInfoExt::remove(database(), scriptsTable(), withId),
                      QStringLiteral("Scripts.del"));
}

bool Scripts::isExits(const QString &label) const
{
    const QList<Script> scripts = value();
    return std::any_of(scripts.begin(), scripts.end(), [&](const Script &s) { return s.label == label; });
}

QList<Rule> GlobalRules::value() const
{
    return _container.read(globalRulesProvider).value.value_or(QList<Rule>{});
}

void GlobalRules::put(const Rule &rule)
{
    Cell<ListState<Rule>> &cell = _container.cell(globalRulesProvider);
    ListState<Rule> previous = cell.get();
    const QList<Rule> current = previous.value.value_or(QList<Rule>{});
    std::optional<QString> first;
    if (!current.isEmpty() && current.first().order && !current.first().order->isEmpty())
        first = current.first().order;
    Rule keyed;
    try {
        keyed = rule.autoOrder(first);
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("GlobalRules.put ===> ") + QString::fromUtf8(e.what()), LogLevel::error);
        return;
    }
    cell.set(withList(copyAndPut(current, [&](const Rule &r) { return r.id == keyed.id; }, keyed)));
    writeInBackground(cell, std::move(previous), database().rulesDao().put(keyed), QStringLiteral("GlobalRules.put"));
}

void GlobalRules::delAll(const QList<qint64> &ids)
{
    Cell<ListState<Rule>> &cell = _container.cell(globalRulesProvider);
    ListState<Rule> previous = cell.get();
    const QSet<qint64> gone(ids.begin(), ids.end());
    QList<Rule> next = previous.value.value_or(QList<Rule>{});
    next.removeIf([&](const Rule &r) { return gone.contains(r.id); });
    cell.set(withList(std::move(next)));
    writeInBackground(cell, std::move(previous), database().rulesDao().delAll(ids),
                      QStringLiteral("GlobalRules.delAll"));
}

void GlobalRules::order(int oldIndex, int newIndex)
{
    Cell<ListState<Rule>> &cell = _container.cell(globalRulesProvider);
    ListState<Rule> previous = cell.get();
    QList<Rule> next = previous.value.value_or(QList<Rule>{});
    if (oldIndex < 0 || oldIndex >= next.size() || newIndex < 0 || newIndex > next.size())
        return;
    const Rule moved = next.takeAt(oldIndex);
    const qsizetype at = oldIndex < newIndex ? newIndex - 1 : newIndex;
    next.insert(at, moved);
    const std::optional<QString> before = at > 0 ? next[at - 1].order : std::nullopt;
    const std::optional<QString> after = at + 1 < next.size() ? next[at + 1].order : std::nullopt;
    cell.set(withList(next));
    QString key;
    try {
        key = indexing().generateKeyBetween(before, after);
    } catch (const std::exception &e) {
        // Neighbours with one key leave no key between them: nothing can be
        // stored, so the list goes back to what the database holds.
        commonPrint().log(QStringLiteral("GlobalRules.order ===> ") + QString::fromUtf8(e.what()), LogLevel::error);
        cell.set(std::move(previous));
        detachTask(reloadGlobalRules(cell.weak_from_this()), QStringLiteral("GlobalRules.order"));
        return;
    }
    writeInBackground(cell, std::move(previous), database().rulesDao().orderGlobalRule(key, moved.id),
                      QStringLiteral("GlobalRules.order"));
}

} // namespace marigold
