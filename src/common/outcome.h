#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace marigold {

// What a piece of work gave: its value, or the exception it threw. Carries the
// result from where the work ran (a worker, the database thread) back to the
// coroutine that waits for it, where `take` gives the value or rethrows.
template<typename R>
class Outcome {
public:
    template<typename F>
    static Outcome capture(F &&fn) noexcept
    {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                outcome._value.emplace();
            } else {
                outcome._value.emplace(fn());
            }
        } catch (...) {
            outcome._error = std::current_exception();
        }
        return outcome;
    }

    static Outcome failure(std::exception_ptr error)
    {
        Outcome outcome;
        outcome._error = std::move(error);
        return outcome;
    }

    [[nodiscard]] bool failed() const { return bool(_error); }

    R take()
    {
        if (_error)
            std::rethrow_exception(_error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*_value);
    }

private:
    struct Nothing {};
    std::optional<std::conditional_t<std::is_void_v<R>, Nothing, R>> _value;
    std::exception_ptr _error;
};

// Awaits the task and keeps what it gave or threw, for the caller to look at
// once other work it started has been awaited too.
template<typename T>
QCoro::Task<Outcome<T>> settle(QCoro::Task<T> task)
{
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return Outcome<T>::capture([] {});
        } else {
            T value = co_await std::move(task);
            co_return Outcome<T>::capture([&] { return std::move(value); });
        }
    } catch (...) {
        error = std::current_exception();
    }
    co_return Outcome<T>::failure(error);
}

} // namespace marigold
