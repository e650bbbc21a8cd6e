#pragma once

// Observable cells. A cell holds one value; storing a value that equals the
// current one tells nobody. Derived cells recompute from the cells they read.

#include "common/lifetime.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace marigold {

template<typename T>
class FixedList;

// Lists, sets and maps held directly by a cell change by identity: a new list
// with the same elements is a change, the very same list is not.
template<typename T>
struct IsIdentityCompared : std::false_type {};
template<typename T>
struct IsIdentityCompared<QList<T>> : std::true_type {};
template<typename T>
struct IsIdentityCompared<QSet<T>> : std::true_type {};
template<typename K, typename V>
struct IsIdentityCompared<QMap<K, V>> : std::true_type {};
template<typename K, typename V>
struct IsIdentityCompared<QHash<K, V>> : std::true_type {};
template<typename T>
struct IsIdentityCompared<FixedList<T>> : std::true_type {};

template<typename T>
concept SharedIdentity = requires(const T &a, const T &b) { { a.isSharedWith(b) } -> std::convertible_to<bool>; };

template<typename T>
[[nodiscard]] bool cellEquals(const T &a, const T &b)
{
    if constexpr (IsIdentityCompared<T>::value) {
        if constexpr (SharedIdentity<T>)
            return a.isSharedWith(b) && a.size() == b.size();
        else
            return &a == &b;
    } else if constexpr (requires { a.sameObject(b); }) {
        return a.sameObject(b);
    } else if constexpr (std::is_floating_point_v<T>) {
        return a == b; // NaN is never equal, so storing it always counts
    } else {
        return a == b;
    }
}

// Ends a watch when destroyed (or on cancel()).
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    Subscription(Subscription &&other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            _cancel = std::exchange(other._cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto c = std::exchange(_cancel, {}))
            c();
    }
    [[nodiscard]] bool active() const { return bool(_cancel); }

private:
    std::function<void()> _cancel;
};

class CellNode;

namespace detail {
// Collects the cells a derived cell reads while it computes.
struct DependencyTracker {
    std::vector<std::shared_ptr<CellNode>> reads;
};
DependencyTracker *&currentTracker();
void reportWatcherError(const QString &cell, const char *what);
} // namespace detail

// The type-free part of a cell: its name, its watcher count and the hook that
// tells the owner when nobody watches any more.
class CellNode : public std::enable_shared_from_this<CellNode> {
public:
    explicit CellNode(QString name) : _name(std::move(name)) {}
    virtual ~CellNode() = default;

    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] int watcherCount() const { return _watcherCount; }
    // Watches without knowing the value type: how derived cells follow what they read.
    [[nodiscard]] virtual Subscription watchAny(std::function<void()> fn) = 0;
    std::function<void(CellNode *)> onUnwatched;
    // What a flow that waits checks before it touches the cell again.
    [[nodiscard]] LifeGuard lifeGuard() const { return _life.guard(); }

protected:
    void trackRead()
    {
        if (auto *t = detail::currentTracker())
            t->reads.push_back(shared_from_this());
    }
    void watcherAdded() { ++_watcherCount; }
    void watcherRemoved()
    {
        if (--_watcherCount == 0 && onUnwatched)
            onUnwatched(this);
    }
    // Flows begun before stop being current.
    LifeGuard renewLife() { return _life.renew(); }

private:
    QString _name;
    int _watcherCount = 0;
    Lifetime _life;
};

template<typename T>
class Cell : public CellNode {
public:
    using Watcher = std::function<void(const T &previous, const T &next)>;
    using Compute = std::function<T()>;

    struct Derived {};

    Cell(QString name, T initial) : CellNode(std::move(name)), _value(std::move(initial)) {}
    // A derived cell: `compute` reads other cells; it runs again when one of them changes.
    Cell(QString name, Derived, Compute compute) : CellNode(std::move(name)), _compute(std::move(compute)) {}

    [[nodiscard]] const T &get()
    {
        trackRead();
        if (_compute && !_computed)
            recompute(false);
        return _value;
    }

    void set(T value)
    {
        if (_compute && !_computed)
            recompute(false);
        if (cellEquals(_value, value))
            return;
        T previous = std::exchange(_value, std::move(value));
        notify(previous);
    }

    template<typename F>
    void update(F &&f)
    {
        const T &current = get();
        T next = std::forward<F>(f)(current);
        set(std::move(next));
    }

    // Which stored changes the watchers hear of (by default every one). A change
    // it passes over is still stored, so reads see it.
    using NotifyTest = std::function<bool(const T &previous, const T &next)>;
    void notifyWhen(NotifyTest test) { _notifyWhen = std::move(test); }

    // How often a derived cell has computed its value (tests and diagnostics).
    [[nodiscard]] int computeCount() const { return _computeCount; }

    // Tells `fn` about every change. With a context object the watch ends when the context goes.
    [[nodiscard]] Subscription watch(Watcher fn, QObject *context = nullptr)
    {
        if (_compute && !_computed)
            recompute(false);
        const int id = ++_nextWatcherId;
        _watchers.push_back({id, std::move(fn), context, context != nullptr});
        watcherAdded();
        std::weak_ptr<CellNode> weak = shared_from_this();
        return Subscription([weak, id] {
            if (auto self = std::static_pointer_cast<Cell<T>>(weak.lock()))
                self->removeWatcher(id);
        });
    }

private:
    struct Entry {
        int id;
        Watcher fn;
        QPointer<QObject> context;
        bool hasContext;
    };

    void removeWatcher(int id)
    {
        const auto before = _watchers.size();
        std::erase_if(_watchers, [id](const Entry &e) { return e.id == id; });
        if (_watchers.size() != before)
            watcherRemoved();
    }

    void notify(const T &previous)
    {
        if (_notifyWhen && !_notifyWhen(previous, _value))
            return;
        // A copy: watchers may add or remove watchers while being told.
        const auto watchers = _watchers;
        for (const auto &w : watchers) {
            if (w.hasContext && !w.context)
                continue;
            try {
                w.fn(previous, _value);
            } catch (const std::exception &e) {
                detail::reportWatcherError(name(), e.what());
            } catch (...) {
                detail::reportWatcherError(name(), "unknown error");
            }
        }
    }

    void recompute(bool tell)
    {
        ++_computeCount;
        detail::DependencyTracker tracker;
        auto *outer = std::exchange(detail::currentTracker(), &tracker);
        T next = [&] {
            struct Restore {
                detail::DependencyTracker *outer;
                ~Restore() { detail::currentTracker() = outer; }
            } restore{outer};
            return _compute();
        }();
        _computed = true;
        resubscribe(tracker.reads);
        if (!tell) {
            _value = std::move(next);
            return;
        }
        if (cellEquals(_value, next))
            return;
        T previous = std::exchange(_value, std::move(next));
        notify(previous);
    }

    void resubscribe(const std::vector<std::shared_ptr<CellNode>> &reads)
    {
        std::vector<Subscription> subscriptions;
        std::vector<std::shared_ptr<CellNode>> seen;
        std::weak_ptr<CellNode> weak = shared_from_this();
        for (const auto &dep : reads) {
            if (std::find(seen.begin(), seen.end(), dep) != seen.end() || dep.get() == this)
                continue;
            seen.push_back(dep);
            subscriptions.push_back(subscribeTo(dep, weak));
        }
        _dependencies = std::move(seen); // keeps what we read alive while we exist
        _dependencySubscriptions = std::move(subscriptions);
    }

    static Subscription subscribeTo(const std::shared_ptr<CellNode> &dep, std::weak_ptr<CellNode> weak)
    {
        return dep->watchAny([weak] {
            if (auto self = std::static_pointer_cast<Cell<T>>(weak.lock()))
                self->recompute(true);
        });
    }

    T _value{};
    Compute _compute;
    NotifyTest _notifyWhen;
    bool _computed = false;
    int _computeCount = 0;
    std::vector<Entry> _watchers;
    int _nextWatcherId = 0;
    std::vector<std::shared_ptr<CellNode>> _dependencies;
    std::vector<Subscription> _dependencySubscriptions;

public:
    [[nodiscard]] Subscription watchAny(std::function<void()> fn) override
    {
        return watch([fn = std::move(fn)](const T &, const T &) { fn(); });
    }
};

} // namespace marigold
