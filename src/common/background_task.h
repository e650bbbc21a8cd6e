#pragma once

#include "common/outcome.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

class QThreadPool;

namespace marigold {

namespace detail {
template<typename R>
QCoro::Task<R> awaitOutcome(QFuture<Outcome<R>> future)
{
    Outcome<R> outcome = co_await future;
    co_return outcome.take();
}
} // namespace detail

// Starts `fn` on a worker thread at once (of the pool when given, else the
// shared one) and hands back its value; what `fn` throws is rethrown in the
// awaiting coroutine. `fn` must own copies of its inputs. Not a coroutine
// itself: the closure never lives in a coroutine frame.
template<typename F, typename R = std::invoke_result_t<F>>
QCoro::Task<R> runInBackground(F fn, QThreadPool *pool = nullptr)
{
    auto work = [fn = std::move(fn)]() mutable { return Outcome<R>::capture(fn); };
    QFuture<Outcome<R>> future =
        pool ? QtConcurrent::run(pool, std::move(work)) : QtConcurrent::run(std::move(work));
    return detail::awaitOutcome<R>(std::move(future));
}

} // namespace marigold
