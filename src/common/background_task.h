#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace marigold {

namespace detail {
template<typename R>
struct BackgroundOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};

template<typename R>
QCoro::Task<R> awaitOutcome(QFuture<BackgroundOutcome<R>> future)
{
    BackgroundOutcome<R> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}
} // namespace detail

// Starts `fn` on a worker thread at once and hands back its value; what `fn`
// throws is rethrown in the awaiting coroutine. `fn` must own copies of its
// inputs. Not a coroutine itself: the closure never lives in a coroutine frame.
template<typename F, typename R = std::invoke_result_t<F>>
QCoro::Task<R> runInBackground(F fn)
{
    QFuture<detail::BackgroundOutcome<R>> future = QtConcurrent::run([fn = std::move(fn)]() mutable {
        detail::BackgroundOutcome<R> outcome;
        try {
            outcome.value.emplace(fn());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    return detail::awaitOutcome<R>(std::move(future));
}

} // namespace marigold
