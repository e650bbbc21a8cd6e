#pragma once

#include "state/cell.h"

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
QCoro::Task<void> loadInto(Cell<AsyncValue<T>> &cell, QCoro::Task<T> task)
{
    std::weak_ptr<CellNode> weak = cell.shared_from_this();
    AsyncValue<T> loading = cell.get();
    loading.status = AsyncValue<T>::Status::loading;
    loading.error.clear();
    loading.load = cell.get().load + 1;
    const quint64 load = loading.load;
    cell.set(loading);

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
    auto self = std::static_pointer_cast<Cell<AsyncValue<T>>>(weak.lock());
    if (!self || self->get().load != load)
        co_return;
    if (outcome.status == AsyncValue<T>::Status::error)
        outcome.value = self->get().value;
    self->set(std::move(outcome));
}

} // namespace marigold
