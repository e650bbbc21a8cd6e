#pragma once

#include "common/errors.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

namespace marigold {

struct CompleterError : Error {
    using Error::Error;
};

// A one-shot result that any number of coroutines can await. Copies share the
// same result; "replaced, never reset" means making a new Completer.
template<typename T>
class Completer {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        [[nodiscard]] bool done() const { return value.has_value() || error; }
    };

public:
    Completer() : _state(std::make_shared<State>()) {}

    template<typename... Args>
    void complete(Args &&...args)
    {
        _check();
        _state->value.emplace(std::forward<Args>(args)...);
        _resume();
    }

    void completeError(std::exception_ptr error)
    {
        _check();
        _state->error = std::move(error);
        _resume();
    }

    [[nodiscard]] bool isCompleted() const { return _state->done(); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    Awaiter operator co_await() const { return Awaiter{_state}; }

    // The result as a task, for APIs that take one.
    [[nodiscard]] QCoro::Task<T> future() const
    {
        co_return co_await *this;
    }

private:
    void _check() const
    {
        if (_state->done())
            throw CompleterError("Completer already completed");
    }

    void _resume()
    {
        auto state = _state; // a waiter may drop the last other copy
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> _state;
};

// Completes with the empty value (null) unless already completed.
template<typename T>
void safeCompleter(Completer<T> &completer)
{
    if (completer.isCompleted())
        return;
    if constexpr (std::is_void_v<T>)
        completer.complete();
    else
        completer.complete(T{});
}

} // namespace marigold
