#include "providers/database_providers.h"

#include "common/collection_ext.h"
#include "common/common_print.h"
#include "common/indexing.h"
#include "common/log_level.h"
#include "common/timing.h"
#include "database/daos.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

namespace marigold {

namespace {

template<typename T>
using ListState = AsyncValue<QList<T>>;

// Edits shown before the database has them. The database numbers its jobs
// and runs them in that order, so a read by a job after an edit's write has
// the write: the edit goes when such a read comes back (whenever the write's
// own answer comes), and stays laid over every read before. A failed write
// drops its edit at once.
template<typename T>
class ListEdits {
public:
    using Edit = std::function<QList<T>(QList<T>)>;

    virtual ~ListEdits() = default;

    // `afterJob`: the database job of the edit's write, or any later one.
    quint64 add(Edit edit, quint64 afterJob)
    {
        const quint64 id = ++_lastId;
        _edits.push_back({id, std::move(edit), afterJob});
        show();
        return id;
    }
    void written(quint64 id)
    {
        const auto it = std::find_if(_edits.begin(), _edits.end(), [id](const Entry &e) { return e.id == id; });
        // Normally the commit has set off a read that has the write; where the
        // write's answer came first, one is asked for.
        if (it != _edits.end() && lastRun() <= it->afterJob)
            readAgain();
    }
    void failed(quint64 id)
    {
        std::erase_if(_edits, [id](const Entry &entry) { return entry.id == id; });
        show();
    }

protected:
    // A read of the table by `job` came back.
    void readArrived(quint64 job)
    {
        std::erase_if(_edits, [job](const Entry &entry) { return job > entry.afterJob; });
    }
    [[nodiscard]] bool hasEdits() const { return !_edits.empty(); }
    [[nodiscard]] QList<T> applied(QList<T> stored) const
    {
        for (const Entry &entry : _edits)
            stored = entry.apply(std::move(stored));
        return stored;
    }
    // Puts the stored list with the edits over it into the cell.
    virtual void show() = 0;
    // The job of the read started last, and a new read.
    [[nodiscard]] virtual quint64 lastRun() const = 0;
    virtual void readAgain() = 0;

private:
    struct Entry {
        quint64 id;
        Edit apply;
        quint64 afterJob;
    };
    std::vector<Entry> _edits;
    quint64 _lastId = 0;
};

template<typename T, typename R>
QCoro::Task<void> awaitEditWrite(ListEdits<T> *edits, LifeGuard life, quint64 id, QCoro::Task<R> write)
{
    try {
        co_await std::move(write);
    } catch (...) {
        if (life.alive())
            edits->failed(id);
        throw;
    }
    if (life.alive())
        edits->written(id);
}

template<typename T>
QList<T> listOf(const QList<T> &list)
{
    return list;
}

template<typename T>
QList<T> listOf(const ListState<T> &state)
{
    return state.value.value_or(QList<T>{});
}

// Shows `edit` on the cell at once and writes it in the background; a failed
// write is logged under `label`. A cell made from a seed (tests) has no edits
// of its own: it simply takes the edited list.
template<typename T, typename S, typename R>
void editInBackground(Cell<S> &cell, typename ListEdits<T>::Edit edit, QCoro::Task<R> write, const QString &label)
{
    if (auto edits = std::dynamic_pointer_cast<ListEdits<T>>(cell.shared_from_this())) {
        // The write has given its job by now; a job given since only delays the edit's end.
        const quint64 id = edits->add(std::move(edit), database().lastJob());
        detachTask(awaitEditWrite<T, R>(edits.get(), cell.lifeGuard(), id, std::move(write)), label);
        return;
    }
    if constexpr (std::is_same_v<S, QList<T>>)
        cell.set(edit(cell.get()));
    else
        cell.set(S::ofData(edit(listOf(cell.get()))));
    detachTask(std::move(write), label);
}

// A cell fed by a watched query: each read of the table becomes its state,
// with the edits not yet stored over it; a failed read keeps the list it held.
// The watch ends with the cell.
template<typename T>
class WatchedListCell final : public Cell<ListState<T>>, public ListEdits<T> {
public:
    using Cell<ListState<T>>::Cell;

    // With `countReads`, every read is a new state, even with an equal list.
    void start(const Selectable<T> &query, bool countReads)
    {
        std::weak_ptr<CellNode> weak = this->weak_from_this();
        _watch = query.watchRuns(
            &_context,
            [weak, countReads](const QList<T> &rows, quint64 job) {
                if (auto self = lock(weak)) {
                    ListState<T> next = ListState<T>::ofData(rows);
                    if (countReads)
                        next.load = self->_stored.load + 1;
                    self->_stored = std::move(next);
                    self->_readJob = job;
                    self->readArrived(job);
                    self->show();
                }
            },
            [weak](const std::exception_ptr &error) {
                if (auto self = lock(weak)) {
                    self->_stored.status = ListState<T>::Status::error;
                    self->_stored.error = describeError(error);
                    self->show();
                }
            });
    }

    // The job of the read the stored list came from.
    [[nodiscard]] quint64 readJob() const { return _readJob; }
    [[nodiscard]] quint64 lastRun() const override { return _watch ? _watch->lastRun() : 0; }
    void readAgain() override
    {
        if (_watch)
            _watch->refresh();
    }

protected:
    void show() override
    {
        ListState<T> shown = _stored;
        if (this->hasEdits()) {
            shown.value = this->applied(listOf(_stored));
            // An edit is a list to show, even before the first read.
            if (shown.isLoading())
                shown.status = ListState<T>::Status::data;
        }
        this->set(std::move(shown));
    }

private:
    static std::shared_ptr<WatchedListCell> lock(const std::weak_ptr<CellNode> &weak)
    {
        return std::static_pointer_cast<WatchedListCell>(weak.lock());
    }

    ListState<T> _stored;
    quint64 _readJob = 0;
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

// The profiles as shown: the latest read of the table, which tells of every
// read, with the edits not yet stored over it.
class ProfileListCell final : public Cell<QList<Profile>>, public ListEdits<Profile> {
public:
    using Cell<QList<Profile>>::Cell;

    void follow(Cell<ListState<Profile>> &reads)
    {
        _reads = std::dynamic_pointer_cast<WatchedListCell<Profile>>(reads.shared_from_this());
        std::weak_ptr<CellNode> weak = weak_from_this();
        _watch = reads.watch([weak](const ListState<Profile> &, const ListState<Profile> &next) {
            auto self = std::static_pointer_cast<ProfileListCell>(weak.lock());
            if (!self)
                return;
            if (next.status == ListState<Profile>::Status::data && self->_reads)
                self->readArrived(self->_reads->readJob());
            self->_stored = listOf(next);
            self->show();
        });
        _stored = listOf(reads.get());
        show();
    }

protected:
    void show() override { set(applied(_stored)); }
    [[nodiscard]] quint64 lastRun() const override { return _reads ? _reads->lastRun() : 0; }
    void readAgain() override
    {
        if (_reads)
            _reads->readAgain();
    }

private:
    QList<Profile> _stored;
    std::shared_ptr<WatchedListCell<Profile>> _reads; // kept while this cell lives; none where a test seeded it
    Subscription _watch;
};

} // namespace

const Provider<AsyncValue<QList<Profile>>> profilesStreamProvider = watchedListProvider<Profile>(
    "profilesStreamProvider", [] { return database().profilesDao().query(); }, true, false);

const Provider<QList<Profile>> profilesProvider{
    "profilesProvider",
    [](StateContainer &c, const QString &name) {
        // Made on a read from a derived cell, but not one of its reads.
        const detail::UntrackedScope untracked;
        auto cell = std::make_shared<ProfileListCell>(name, QList<Profile>{});
        cell->notifyWhen([](const QList<Profile> &previous, const QList<Profile> &next) { return previous != next; });
        cell->follow(c.cell(profilesStreamProvider));
        return std::static_pointer_cast<Cell<QList<Profile>>>(cell);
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
    const Profile named = optimizeLabel(_container.read(profilesProvider), profile);
    editInBackground<Profile>(
        _container.cell(profilesProvider),
        [named](const QList<Profile> &list) {
            return copyAndPut(list, [&](const Profile &p) { return p.id == named.id; }, named);
        },
        TableInfoExt::put(&database(), profilesTable(), toCompanion(named).toColumns()), QStringLiteral("Profiles.put"));
}

void Profiles::setAndReorder(const QList<Profile> &profiles)
{
    // Shown as they are stored: each with its place as its order.
    QList<Profile> ordered = profiles;
    for (qsizetype i = 0; i < ordered.size(); ++i)
        ordered[i].order = int(i);
    editInBackground<Profile>(
        _container.cell(profilesProvider), [ordered](const QList<Profile> &) { return ordered; },
        database().profilesDao().setAll(profiles), QStringLiteral("Profiles.setAndReorder"));
}

QList<Script> Scripts::value() const
{
    return _container.read(scriptsProvider).value.value_or(QList<Script>{});
}

void Scripts::put(const Script &script)
{
    editInBackground<Script>(
        _container.cell(scriptsProvider),
        [script](QList<Script> list) {
            const auto it = std::find_if(list.begin(), list.end(), [&](const Script &s) { return s.id == script.id; });
            if (it != list.end())
                *it = script;
            else
                list.append(script);
            return list;
        },
        TableInfoExt::put(&database(), scriptsTable(), toCompanion(script).toColumns()), QStringLiteral("Scripts.put"));
}

void Scripts::del(qint64 id)
{
    const QList<Script> current = value();
    if (std::none_of(current.begin(), current.end(), [id](const Script &s) { return s.id == id; }))
        return;
    const SqlCondition withId = SqlCondition::in(QStringLiteral("id"), QList<qint64>{id});
    editInBackground<Script>(
        _container.cell(scriptsProvider),
        [id](QList<Script> list) {
            list.removeIf([id](const Script &s) { return s.id == id; });
            return list;
        },
        TableInfoExt::remove(&database(), scriptsTable(), withId), QStringLiteral("Scripts.del"));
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
    const QList<Rule> current = value();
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
    editInBackground<Rule>(
        _container.cell(globalRulesProvider),
        [keyed](const QList<Rule> &list) { return copyAndPut(list, [&](const Rule &r) { return r.id == keyed.id; }, keyed); },
        database().rulesDao().put(keyed), QStringLiteral("GlobalRules.put"));
}

void GlobalRules::delAll(const QList<qint64> &ids)
{
    const QSet<qint64> gone(ids.begin(), ids.end());
    editInBackground<Rule>(
        _container.cell(globalRulesProvider),
        [gone](QList<Rule> list) {
            list.removeIf([&](const Rule &r) { return gone.contains(r.id); });
            return list;
        },
        database().rulesDao().delAll(ids), QStringLiteral("GlobalRules.delAll"));
}

void GlobalRules::order(int oldIndex, int newIndex)
{
    QList<Rule> next = value();
    if (oldIndex < 0 || oldIndex >= next.size() || newIndex < 0 || newIndex > next.size())
        return;
    const Rule moved = next.takeAt(oldIndex);
    const qsizetype at = oldIndex < newIndex ? newIndex - 1 : newIndex;
    next.insert(at, moved);
    const std::optional<QString> before = at > 0 ? next[at - 1].order : std::nullopt;
    const std::optional<QString> after = at + 1 < next.size() ? next[at + 1].order : std::nullopt;
    QString key;
    try {
        key = indexing().generateKeyBetween(before, after);
    } catch (const std::exception &e) {
        // Neighbours with one key leave no key between them: nothing can be
        // stored, so the list stays as the database holds it.
        commonPrint().log(QStringLiteral("GlobalRules.order ===> ") + QString::fromUtf8(e.what()), LogLevel::error);
        return;
    }
    // Shown where it was dropped, with its old key until the stored one comes back.
    editInBackground<Rule>(
        _container.cell(globalRulesProvider),
        [id = moved.id, at](QList<Rule> list) {
            const auto it = std::find_if(list.begin(), list.end(), [id](const Rule &r) { return r.id == id; });
            if (it == list.end())
                return list;
            const Rule rule = *it;
            list.erase(it);
            list.insert(std::min(at, list.size()), rule);
            return list;
        },
        database().rulesDao().orderGlobalRule(key, moved.id), QStringLiteral("GlobalRules.order"));
}

} // namespace marigold
