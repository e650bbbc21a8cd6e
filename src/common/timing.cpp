/*
 * Delays or limits repeated calls per key, using timers from a Scheduler and a map from each key
 * to its timer's handle. A key is busy only while its entry holds a non-empty handle, so both
 * cancelling and finishing free it. Debounced and throttled functions run through runGuarded,
 * which turns an exception into a log line.
 */
#include "common/timing.h"

#include "common/common_print.h"
#include "common/log_level.h"

namespace marigold {

QString describeError(const std::exception_ptr &error)
{
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void runGuarded(const QString &label, const std::function<void()> &fn)
{
    try {
        fn();
    } catch (...) {
        commonPrint().log(label + QStringLiteral(" ===> ") + describeError(std::current_exception()), LogLevel::error);
    }
}

void detail::logDetachedError(const QString &label, const std::exception_ptr &error)
{
    commonPrint().log(label + QStringLiteral(" ===> ") + describeError(error), LogLevel::error);
}

void Debouncer::call(const TimerKey &tag, std::function<void()> fn, std::chrono::milliseconds duration)
{
    // Restarts the delay: with 600 ms, calls at 0 and 400 run only the second function, at 1000.
    cancel(tag);
    _pending[tag] = _scheduler->callLater(duration, [this, tag, fn = std::move(fn)] {
        // Erased before fn runs, so fn can schedule the same key again without its new entry being
        // lost.
        _pending.erase(tag);
        runGuarded(QStringLiteral("debounced call"), fn);
    });
}

void Debouncer::cancel(const TimerKey &tag)
{
    const auto it = _pending.find(tag);
    if (it == _pending.end())
        return;
    if (it->second)
        it->second->cancel();
    // The entry stays in the map with an empty handle, which isPending reads as not pending.
    it->second.reset();
}

bool Debouncer::isPending(const TimerKey &tag) const
{
    const auto it = _pending.find(tag);
    return it != _pending.end() && it->second;
}

bool Throttler::call(const TimerKey &tag, std::function<void()> fn, std::chrono::milliseconds duration, bool fire)
{
    if (isBlocked(tag))
        return true;
    if (fire) {
        // The period opens before fn runs, so a nested call with the same key is dropped.
        _periods[tag] = _scheduler->callLater(duration, [this, tag] { _periods.erase(tag); });
        runGuarded(QStringLiteral("throttled call"), fn);
    } else {
        // The callback must recognise its own handle, which exists only once callLater returns;
        // the shared holder is filled in afterwards.
        auto holder = std::make_shared<std::shared_ptr<ScheduledCall>>();
        *holder = _scheduler->callLater(duration, [this, tag, holder, fn = std::move(fn)] {
            // The key stays blocked while the function runs; a period the
            // function opened after cancelling this one stays in place.
            runGuarded(QStringLiteral("throttled call"), fn);
            const auto it = _periods.find(tag);
            if (it != _periods.end() && it->second == *holder)
                _periods.erase(it);
            // The callback owns holder and holder owns the call; emptying it breaks that cycle.
            holder->reset();
        });
        _periods[tag] = *holder;
    }
    return false;
}

void Throttler::cancel(const TimerKey &tag)
{
    const auto it = _periods.find(tag);
    if (it == _periods.end())
        return;
    if (it->second)
        it->second->cancel();
    it->second.reset();
}

bool Throttler::isBlocked(const TimerKey &tag) const
{
    const auto it = _periods.find(tag);
    return it != _periods.end() && it->second;
}

Debouncer &debouncer()
{
    static Debouncer instance;
    return instance;
}

Throttler &throttler()
{
    static Throttler instance;
    return instance;
}

namespace {

// The frame holds its own copy: the caller's may be gone when it resumes.
QCoro::Task<void> awaitCompletion(Completer<void> done)
{
    co_await done;
}

} // namespace

// Not a coroutine itself: the scheduler is only needed to set the timer.
QCoro::Task<void> sleepFor(std::chrono::milliseconds delay, Scheduler &scheduler)
{
    // The delay counts from the call to sleepFor, not from when the returned task is awaited.
    Completer<void> done;
    scheduler.callLater(delay, [done]() mutable { done.complete(); });
    return awaitCompletion(done);
}

} // namespace marigold
