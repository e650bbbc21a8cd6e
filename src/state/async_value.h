#pragma once

#include "common/completer.h"
#include "common/errors.h"
#include "common/timing.h"
#include "state/container.h"

#include <QCoroTask>

#include <exception>
#include <optional>

namespace marigold {

// The state of a value that is loaded: loading, failed or there. The last good
// value stays through a reload and a failure, so a screen never goes blank.
template<typename T>
struct AsyncValue {
    enum class Status { loading, error, data };

    Status status = Status::loading;
    std::optional<T> value;
    QString error;
    quint64 load = 0; // which load this state belongs to

    bool operator==(const AsyncValue &) const = default;

    [[nodiscard]] static AsyncValue ofData(T v) { return {Status::data, std::move(v), {}, 0}; }
    [[nodiscard]] bool isLoading() const { return status == Status::loading; }
    [[nodiscard]] bool hasError() const { return status == Status::error; }
};

// Loads `task` into the cell: loading first (keeping the last value), then the
// data or the error. A load that a newer one overtook is dropped, and so is
// the result for a cell that is gone.
template<typename T>
QCoro::Task<void> loadInto(Cell<AsyncValue<T>> *cell, QCoro::Task<T> task)
{
    const LifeGuard life = cell->lifeGuard();
    AsyncValue<T> loading = cell->get();
    loading.status = AsyncValue<T>::Status::loading;
    loading.error.clear();
    loading.load = cell->get().load + 1;
    const quint64 load = loading.load;
    cell->set(loading);

    AsyncValue<T> outcome = loading;
    try {
        outcome.value = co_await std::move(task);
        outcome.status = AsyncValue<T>::Status::data;
    } catch (const std::exception &e) {
        outcome.status = AsyncValue<T>::Status::error;
        outcome.error = QString::fromUtf8(e.what());
    } catch (...) {
        outcome.status = AsyncValue<T>::Status::error;
        outcome.error = QStringLiteral("unknown error");
    }
    if (!life.alive() || cell->get().load != load)
        co_return;
    if (outcome.status == AsyncValue<T>::Status::error)
        outcome.value = cell->get().value;
    cell->set(std::move(outcome));
}

// What awaiting a loaded cell throws when its load failed.
struct AsyncValueError : Error {
    using Error::Error;
};

namespace detail {

// A cell that loads its value from another cell's value.
template<typename T>
class LoadedCell : public Cell<AsyncValue<T>> {
public:
    using Cell<AsyncValue<T>>::Cell;

    std::shared_ptr<CellNode> input; // kept while this cell lives
    Subscription inputWatch;
};

// Making a cell is not a read by the derived cell that happens to ask first.
struct UntrackedScope {
    DependencyTracker *outer = std::exchange(currentTracker(), nullptr);
    UntrackedScope() = default;
    UntrackedScope(const UntrackedScope &) = delete;
    UntrackedScope &operator=(const UntrackedScope &) = delete;
    ~UntrackedScope() { currentTracker() = outer; }
};

} // namespace detail

// A cell loaded from the value of `input`: loading at first, then what `load`
// gives for that value, and loaded again whenever the input changes (a load
// that a newer one overtook is dropped). `input` is copied, so a provider made
// on the fly serves.
template<typename T, typename In>
Provider<AsyncValue<T>> loadedProvider(QString name, Provider<In> input, std::function<QCoro::Task<T>(In)> load,
                                       bool keepAlive = false)
{
    return {std::move(name),
            [input = std::move(input), load = std::move(load)](StateContainer &c, const QString &n) {
                const detail::UntrackedScope untracked;
                auto made = std::make_shared<detail::LoadedCell<T>>(n, AsyncValue<T>{});
                Cell<In> &source = c.cell(input);
                made->input = source.shared_from_this();
                std::weak_ptr<detail::LoadedCell<T>> weak = made;
                auto start = [weak, load, n](const In &value) {
                    if (auto self = weak.lock())
                        detachTask(loadInto<T>(self.get(), load(value)), n);
                };
                made->inputWatch = source.watch([start](const In &, const In &next) { start(next); });
                start(source.get());
                return std::shared_ptr<Cell<AsyncValue<T>>>(made);
            },
            keepAlive};
}

namespace detail {

template<typename T>
QCoro::Task<T> readLoaded(std::shared_ptr<Cell<AsyncValue<T>>> cell)
{
    while (cell->get().isLoading()) {
        Completer<void> changed;
        // Watching also keeps the cell from being disposed meanwhile.
        auto watch = cell->watch([changed](const AsyncValue<T> &, const AsyncValue<T> &) mutable {
            if (!changed.isCompleted())
                changed.complete();
        });
        co_await changed;
    }
    const AsyncValue<T> &state = cell->get();
    if (state.hasError())
        throw AsyncValueError(state.error);
    co_return *state.value;
}

} // namespace detail

// The value of a loaded cell once its current load has ended; the load's
// failure as an AsyncValueError.
template<typename T>
QCoro::Task<T> readAsync(StateContainer &container, Provider<AsyncValue<T>> provider)
{
    return detail::readLoaded<T>(
        std::static_pointer_cast<Cell<AsyncValue<T>>>(container.cell(provider).shared_from_this()));
}

} // namespace marigold
