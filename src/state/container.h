#pragma once

#include "common/scheduler.h"
#include "state/cell.h"

#include <QObject>

namespace marigold {

class StateContainer;
class Debouncer;

// Describes a cell: how the container makes it on first use and whether it
// lives for the whole run or only while something watches it.
template<typename T>
struct Provider {
    QString name;
    std::function<std::shared_ptr<Cell<T>>(StateContainer &, const QString &name)> create;
    bool keepAlive = true;
};

template<typename T>
Provider<T> valueProvider(QString name, std::function<T()> initial, bool keepAlive = true)
{
    return {std::move(name),
            [initial = std::move(initial)](StateContainer &, const QString &n) {
                return std::make_shared<Cell<T>>(n, initial());
            },
            keepAlive};
}

template<typename T>
Provider<T> valueProvider(QString name, T initial = T{}, bool keepAlive = true)
{
    return valueProvider<T>(std::move(name), std::function<T()>([initial] { return initial; }), keepAlive);
}

// A cell computed from the cells it reads through the container.
template<typename T>
Provider<T> derivedProvider(QString name, std::function<T(StateContainer &)> compute, bool keepAlive = false)
{
    return {std::move(name),
            [compute = std::move(compute)](StateContainer &c, const QString &n) {
                return std::make_shared<Cell<T>>(n, typename Cell<T>::Derived{}, [&c, compute] { return compute(c); });
            },
            keepAlive};
}

// One cell per argument; equal arguments share a cell. `argText` gives the
// argument's printed form, which also keys the cell.
template<typename T, typename Arg>
class Family {
public:
    using Make = std::function<Provider<T>(const Arg &, QString name)>;

    Family(QString name, Make make, std::function<QString(const Arg &)> argText)
        : _name(std::move(name)), _make(std::move(make)), _argText(std::move(argText))
    {
    }

    [[nodiscard]] Provider<T> operator()(const Arg &arg) const
    {
        return _make(arg, _name + QLatin1Char('(') + _argText(arg) + QLatin1Char(')'));
    }
    [[nodiscard]] const QString &name() const { return _name; }

private:
    QString _name;
    Make _make;
    std::function<QString(const Arg &)> _argText;
};

// Keeps a subscription as long as a QObject lives, so a widget can watch a
// cell with its own lifetime.
class SubscriptionHolder : public QObject {
    Q_OBJECT
public:
    SubscriptionHolder(Subscription subscription, QObject *owner)
        : QObject(owner), _subscription(std::move(subscription))
    {
    }

private:
    Subscription _subscription;
};

// The container of cells. Cells are made on first use; seeds given before
// replace a cell's own start value.
class StateContainer {
public:
    StateContainer();
    ~StateContainer();
    StateContainer(const StateContainer &) = delete;
    StateContainer &operator=(const StateContainer &) = delete;

    template<typename T>
    Cell<T> &cell(const Provider<T> &provider)
    {
        if (auto it = _cells.find(provider.name); it != _cells.end())
            return static_cast<Cell<T> &>(*it->second);
        std::shared_ptr<Cell<T>> made;
        if (auto seed = _seeds.find(provider.name); seed != _seeds.end())
            made = std::make_shared<Cell<T>>(provider.name, *std::static_pointer_cast<T>(seed->second));
        else
            made = provider.create(*this, provider.name);
        Cell<T> &ref = *made;
        _cells.emplace(provider.name, made);
        if (!provider.keepAlive) {
            made->onUnwatched = [this](CellNode *node) { scheduleDrop(node->name()); };
            scheduleDrop(provider.name);
        }
        return ref;
    }

    template<typename T>
    [[nodiscard]] const T &read(const Provider<T> &provider) { return cell(provider).get(); }

    template<typename T>
    void set(const Provider<T> &provider, T value) { cell(provider).set(std::move(value)); }

    template<typename T, typename F>
    void update(const Provider<T> &provider, F &&f) { cell(provider).update(std::forward<F>(f)); }

    template<typename T>
    [[nodiscard]] Subscription watch(const Provider<T> &provider, typename Cell<T>::Watcher fn,
                                     QObject *context = nullptr)
    {
        return cell(provider).watch(std::move(fn), context);
    }

    // Watches for as long as `owner` lives.
    template<typename T>
    void watchWith(QObject *owner, const Provider<T> &provider, typename Cell<T>::Watcher fn)
    {
        new SubscriptionHolder(cell(provider).watch(std::move(fn), owner), owner);
    }

    // A start value for a cell that has not been made yet.
    template<typename T>
    void seed(const Provider<T> &provider, T value)
    {
        _seeds.insert_or_assign(provider.name, std::make_shared<T>(std::move(value)));
    }

    [[nodiscard]] bool contains(const QString &name) const { return _cells.count(name) > 0; }

    // Timers and clock of the cells and actions made in this container; tests swap them.
    using Clock = std::function<qint64()>; // milliseconds since the epoch
    void setTime(Scheduler &scheduler, Clock nowMs);
    [[nodiscard]] Scheduler &scheduler() const { return *_scheduler; }
    [[nodiscard]] qint64 nowMs() const { return _nowMs(); }
    // The run's shared debouncer: one pending call per key, whoever calls, on
    // this container's scheduler; pending calls end with the container.
    [[nodiscard]] Debouncer &debouncer();

    // Action objects: made on first use, never disposed.
    template<typename A, typename... Args>
    A &action(const QString &name, Args &&...args)
    {
        auto it = _actions.find(name);
        if (it == _actions.end())
            it = _actions.emplace(name, std::make_shared<A>(*this, std::forward<Args>(args)...)).first;
        return *std::static_pointer_cast<A>(it->second);
    }

private:
    void scheduleDrop(const QString &name);

    std::unordered_map<QString, std::shared_ptr<CellNode>> _cells;
    std::unordered_map<QString, std::shared_ptr<void>> _seeds;
    std::unordered_map<QString, std::shared_ptr<void>> _actions;
    Scheduler *_scheduler = &systemScheduler();
    Clock _nowMs;
    std::unique_ptr<Debouncer> _debouncer;
    QObject _guard;
};

// A start value for one cell, applied to a container before the cell is made.
using Seed = std::function<void(StateContainer &)>;

template<typename T>
[[nodiscard]] Seed seedOf(const Provider<T> &provider, T value)
{
    return [&provider, value = std::move(value)](StateContainer &c) { c.seed(provider, value); };
}

// A cell holding one part of another cell's value, so that readers of the part
// are not disturbed when only the rest changes. `source` is kept by address
// (providers are globals), so it may be defined in another file.
template<typename R, typename T, typename F>
Provider<R> selectProvider(QString name, const Provider<T> &source, F select, bool keepAlive = false)
{
    const Provider<T> *from = &source;
    return derivedProvider<R>(
        std::move(name), [from, select = std::move(select)](StateContainer &c) { return R(select(c.read(*from))); },
        keepAlive);
}

} // namespace marigold
