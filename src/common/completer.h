#pragma once

#include "common/errors.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace marigold {

// Misuse of a Completer: completing one that is already complete.
struct CompleterError : Error {
    using Error::Error;
};

// A one-shot result that any number of coroutines can await. Copies share the
// same result; "replaced, never reset" means making a new Completer through
// `renew`, which hands the old one's waiters on to the new one.
template<typename T>
class Completer {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Value> value;
        std::exception_ptr error;
        // Call-backs that run once the result is in, with the id that withdraws them.
        std::vector<std::pair<quint64, std::function<void(const Completer &)>>> waiters;
        quint64 lastId = 0;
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

    // The value, or the error thrown; only once completed.
    T result() const
    {
        if (_state->error)
            std::rethrow_exception(_state->error);
        if constexpr (!std::is_void_v<T>)
            return *_state->value;
    }

    // Runs fn with the completed completer once the result is in, at once
    // when it already is (then 0 is returned). A waiter that gives up
    // withdraws its call-back by the id.
    quint64 whenDone(std::function<void(const Completer &)> fn) const
    {
        if (_state->done()) {
            fn(*this);
            return 0;
        }
        _state->waiters.emplace_back(++_state->lastId, std::move(fn));
        return _state->lastId;
    }

    void withdraw(quint64 id) const
    {
        std::erase_if(_state->waiters, [id](const auto &waiter) { return waiter.first == id; });
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            state->waiters.emplace_back(++state->lastId, [handle](const Completer &) { handle.resume(); });
        }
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

    // Gives this completer's outcome to `other` once it is in.
    void forwardTo(Completer other) const
    {
        whenDone([other](const Completer &from) mutable {
            if (other.isCompleted())
                return;
            if (from._state->error)
                other.completeError(from._state->error);
            else if constexpr (std::is_void_v<T>)
                other.complete();
            else
                other.complete(*from._state->value);
        });
    }

private:
    void _check() const
    {
        if (_state->done())
            throw CompleterError("Completer already completed");
    }

    void _resume()
    {
        const Completer self = *this; // a waiter may drop the last other copy
        auto waiters = std::move(self._state->waiters);
        self._state->waiters.clear();
        for (auto &[id, fn] : waiters)
            fn(self);
    }

    std::shared_ptr<State> _state;
};

// Puts a fresh completer in the slot. Nobody waiting on the old one is
// dropped: a pending old one completes (or fails) with the new one.
template<typename T>
void renew(Completer<T> &slot)
{
    Completer<T> old = std::exchange(slot, Completer<T>());
    if (!old.isCompleted())
        slot.forwardTo(old);
}

// Fails a pending completer with the error (a closed link, a stopped wait).
template<typename T, typename E>
void failIfPending(Completer<T> completer, E error)
{
    if (!completer.isCompleted())
        completer.completeError(std::make_exception_ptr(std::move(error)));
}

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
