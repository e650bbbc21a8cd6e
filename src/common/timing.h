#pragma once

#include "common/errors.h"
#include "common/completer.h"
#include "common/scheduler.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

namespace marigold {

using namespace std::chrono_literals;

// Key of a debounced or throttled call: an enumeration value (a FunctionTag)
// with an optional detail, such as a group name, or a plain text.
struct TimerKey {
    QString kind;
    int value = 0;
    QString detail;

    template<typename E>
        requires std::is_enum_v<E>
    TimerKey(E tag, QString detail_ = {}) // NOLINT: implicit on purpose, callers pass tags
        : kind(QString::fromLatin1(typeid(E).name())), value(int(tag)), detail(std::move(detail_))
    {
    }
    TimerKey(QString text) : detail(std::move(text)) {} // NOLINT
    TimerKey(const char *text) : detail(QString::fromUtf8(text)) {} // NOLINT

    bool operator<(const TimerKey &other) const
    {
        if (kind != other.kind)
            return kind < other.kind;
        if (value != other.value)
            return value < other.value;
        return detail < other.detail;
    }
    bool operator==(const TimerKey &other) const = default;
};

// The message of a caught exception, for log lines.
[[nodiscard]] QString describeError(const std::exception_ptr &error);

// Runs fn; an exception is logged under the label and goes no further (a
// timer callback that throws would otherwise end the process).
void runGuarded(const QString &label, const std::function<void()> &fn);

// Runs a task to its end without anyone awaiting it; its error is logged.
template<typename T>
void detachTask(QCoro::Task<T> task, QString label);

// Runs the last call for a key once, one full delay after that call.
class Debouncer {
public:
    static constexpr std::chrono::milliseconds kDefaultDelay = 600ms;

    explicit Debouncer(Scheduler &scheduler = systemScheduler()) : _scheduler(&scheduler) {}
    // Pending calls die with their debouncer: they may point into its owner.
    ~Debouncer()
    {
        for (auto &[key, call] : _pending) {
            if (call) // a cancelled key keeps an empty entry
                call->cancel();
        }
    }
    Debouncer(const Debouncer &) = delete;
    Debouncer &operator=(const Debouncer &) = delete;

    // Later calls use this scheduler (tests swap in a fake clock on the shared one).
    void setScheduler(Scheduler &scheduler) { _scheduler = &scheduler; }

    void call(const TimerKey &tag, std::function<void()> fn, std::chrono::milliseconds duration = kDefaultDelay);
    void cancel(const TimerKey &tag);
    [[nodiscard]] bool isPending(const TimerKey &tag) const;

private:
    Scheduler *_scheduler;
    std::map<TimerKey, std::shared_ptr<ScheduledCall>> _pending;
};

// Accepts one call per key and period; calls during the period are dropped.
class Throttler {
public:
    static constexpr std::chrono::milliseconds kDefaultDelay = 600ms;

    explicit Throttler(Scheduler &scheduler = systemScheduler()) : _scheduler(&scheduler) {}
    ~Throttler()
    {
        for (auto &[key, call] : _periods) {
            if (call)
                call->cancel();
        }
    }
    Throttler(const Throttler &) = delete;
    Throttler &operator=(const Throttler &) = delete;

    // Later calls use this scheduler (tests swap in a fake clock on the shared one).
    void setScheduler(Scheduler &scheduler) { _scheduler = &scheduler; }

    // True when the call was dropped. With `fire` the function runs now and the
    // period only blocks; without it the function runs at the end of the period.
    bool call(const TimerKey &tag, std::function<void()> fn, std::chrono::milliseconds duration = kDefaultDelay,
              bool fire = false);
    void cancel(const TimerKey &tag);
    [[nodiscard]] bool isBlocked(const TimerKey &tag) const;

private:
    Scheduler *_scheduler;
    std::map<TimerKey, std::shared_ptr<ScheduledCall>> _periods;
};

Debouncer &debouncer();
Throttler &throttler();

// Waits for the delay on the scheduler's clock.
QCoro::Task<void> sleepFor(std::chrono::milliseconds delay, Scheduler &scheduler = systemScheduler());

// Misuse of retry (fewer than one attempt).
struct RetryError : Error {
    RetryError() : Error("retry error") {}
};

// Repeats task while retryIf(result) holds, up to maxAttempts, waiting delay
// in between; the last result is returned even if retryIf still holds. An
// error from the task or the predicate ends it at once.
template<typename T>
QCoro::Task<T> retry(std::function<QCoro::Task<T>()> task, std::function<bool(const T &)> retryIf,
                     std::chrono::milliseconds delay = 200ms, int maxAttempts = 3,
                     Scheduler *scheduler = &systemScheduler())
{
    if (maxAttempts < 1)
        throw RetryError();
    for (int attempt = 1;; ++attempt) {
        T result = co_await task();
        if (!retryIf(result) || attempt == maxAttempts)
            co_return result;
        co_await sleepFor(delay, *scheduler);
    }
}

// A wait that ran out of time without a time-out function to give a value.
struct TimeoutError : Error {
    using Error::Error;
};

template<typename T>
struct TimeoutOptions {
    std::chrono::milliseconds timeout = 180s;
    // The value when time runs out (one of the two; neither: TimeoutError).
    std::function<T()> onTimeout;
    std::function<QCoro::Task<T>()> onTimeoutAsync;
    // Runs 300 ms after the limit, whether or not the task finished in time.
    std::function<void()> onCleanup;
    Scheduler *scheduler = nullptr;
};

inline constexpr std::chrono::milliseconds kCleanupGrace = 300ms;

namespace detail {
template<typename T>
struct Race {
    Completer<T> result;
    bool decided = false;

    void settle(auto &&produce)
    {
        if (decided)
            return;
        decided = true;
        try {
            if constexpr (std::is_void_v<T>) {
                produce();
                result.complete();
            } else {
                result.complete(produce());
            }
        } catch (...) {
            result.completeError(std::current_exception());
        }
    }
};

template<typename T>
QCoro::Task<void> runRace(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            race->settle([] {});
        } else {
            T value = co_await std::move(task);
            race->settle([&] { return std::move(value); });
        }
    } catch (...) {
        auto error = std::current_exception();
        race->settle([&]() -> T { std::rethrow_exception(error); });
    }
}

template<typename T>
QCoro::Task<void> runAsyncTimeout(std::function<QCoro::Task<T>()> fn, Completer<T> result)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await fn();
            result.complete();
        } else {
            result.complete(co_await fn());
        }
    } catch (...) {
        result.completeError(std::current_exception());
    }
}
} // namespace detail

namespace detail {
// Arms the limit of a race: at the time-out, `giveUp` runs first (a waiter
// withdraws), then the time-out function decides the race.
template<typename T>
std::shared_ptr<ScheduledCall> armLimit(const TimeoutOptions<T> &options, std::shared_ptr<Race<T>> race,
                                        std::function<void()> giveUp = {})
{
    Scheduler &scheduler = options.scheduler ? *options.scheduler : systemScheduler();
    if (options.onCleanup) {
        scheduler.callLater(options.timeout + kCleanupGrace,
                            [cleanup = options.onCleanup] { runGuarded(QStringLiteral("withTimeout clean-up"), cleanup); });
    }
    return scheduler.callLater(options.timeout, [race, options, giveUp = std::move(giveUp)] {
        if (race->decided)
            return;
        if (giveUp)
            giveUp();
        if (options.onTimeoutAsync) {
            race->decided = true;
            runAsyncTimeout<T>(options.onTimeoutAsync, race->result);
            return;
        }
        race->settle([&]() -> T {
            if (options.onTimeout)
                return options.onTimeout();
            throw TimeoutError("Timed out after " + std::to_string(options.timeout.count()) + " ms");
        });
    });
}

template<typename T>
QCoro::Task<T> awaitRace(std::shared_ptr<Race<T>> race, std::shared_ptr<ScheduledCall> limit)
{
    // Decided either way: the limit has nothing left to do.
    struct CancelLimit {
        std::shared_ptr<ScheduledCall> call;
        ~CancelLimit() { call->cancel(); }
    } cancelLimit{std::move(limit)};
    co_return co_await race->result;
}
} // namespace detail

// Bounds the wait for a task: its value (or error) when it finishes in time,
// else the time-out function's value; a late finish is ignored. The task
// itself runs on: whoever owns what it waits for must let it end.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, TimeoutOptions<std::type_identity_t<T>> options = {})
{
    auto race = std::make_shared<detail::Race<T>>();
    auto limit = detail::armLimit<T>(options, race);
    detail::runRace<T>(std::move(task), race);
    return detail::awaitRace<T>(race, std::move(limit));
}

// Bounds the wait for a one-shot signal the same way; at the time-out the
// wait withdraws from the signal, so nothing is left waiting on it.
template<typename T>
QCoro::Task<T> withTimeout(Completer<T> source, TimeoutOptions<std::type_identity_t<T>> options = {})
{
    auto race = std::make_shared<detail::Race<T>>();
    const quint64 waiter =
        source.whenDone([race](const Completer<T> &done) { race->settle([&]() -> T { return done.result(); }); });
    auto limit = detail::armLimit<T>(options, race, [source, waiter] { source.withdraw(waiter); });
    return detail::awaitRace<T>(race, std::move(limit));
}

// How a wait with a limit ended: in time, with the value, or out of time.
template<typename T>
class Timed {
public:
    explicit Timed(T value) : _value(std::move(value)) {}
    [[nodiscard]] static Timed outOfTime() { return Timed(); }

    [[nodiscard]] bool timedOut() const { return !_value; }
    // Only when in time.
    [[nodiscard]] T &value() { return *_value; }

private:
    Timed() = default;
    std::optional<T> _value;
};

template<>
class Timed<void> {
public:
    [[nodiscard]] static Timed inTime() { return Timed(false); }
    [[nodiscard]] static Timed outOfTime() { return Timed(true); }
    [[nodiscard]] bool timedOut() const { return _timedOut; }

private:
    explicit Timed(bool timedOut) : _timedOut(timedOut) {}
    bool _timedOut;
};

// Bounds the wait for a one-shot signal and tells the caller how it ended: in
// time with its value (its error travels on), or out of time, when the wait
// withdraws from the signal.
template<typename T>
QCoro::Task<Timed<T>> withTimeout(Completer<T> source, std::chrono::milliseconds limit, Scheduler &scheduler)
{
    auto race = std::make_shared<detail::Race<Timed<T>>>();
    const quint64 waiter = source.whenDone([race](const Completer<T> &done) {
        race->settle([&] {
            if constexpr (std::is_void_v<T>) {
                done.result();
                return Timed<void>::inTime();
            } else {
                return Timed<T>(done.result());
            }
        });
    });
    TimeoutOptions<Timed<T>> options;
    options.timeout = limit;
    options.scheduler = &scheduler;
    options.onTimeout = [] { return Timed<T>::outOfTime(); };
    auto armed = detail::armLimit<Timed<T>>(options, race, [source, waiter] { source.withdraw(waiter); });
    return detail::awaitRace<Timed<T>>(race, std::move(armed));
}

namespace detail {
void logDetachedError(const QString &label, const std::exception_ptr &error);

template<typename T>
QCoro::Task<void> awaitDetached(QCoro::Task<T> task, QString label)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logDetachedError(label, std::current_exception());
    }
}
} // namespace detail

template<typename T>
void detachTask(QCoro::Task<T> task, QString label)
{
    detail::awaitDetached<T>(std::move(task), std::move(label));
}

} // namespace marigold
