#pragma once

#include "common/service.h"

#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace marigold {

class StateContainer;
enum class LoadingTag;

struct SafeRunOptions {
    // A failure becomes a short message; otherwise a dialog.
    bool silence = true;
    std::optional<QString> title;
    std::function<void()> onStart;
    std::function<void()> onEnd;
};

// What safeRun gives: the task's value, or none after a failure; for a task
// without a value, whether it succeeded.
template<typename T>
using SafeRunResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

template<typename F>
using TaskValue = typename std::invoke_result_t<F &>::value_type;

// The edge where failures stop: a guarded task's failure is logged and shown
// to the user instead of reaching its caller.
class Guards {
public:
    Guards() = default;
    virtual ~Guards() = default;
    Guards(const Guards &) = delete;
    Guards &operator=(const Guards &) = delete;

    // Runs the task so that its failure never reaches the caller: it is logged
    // and shown. onEnd runs exactly once. Only a failure to report the
    // failure (no window for the dialog) is passed on.
    template<typename F, typename T = TaskValue<F>>
    QCoro::Task<SafeRunResult<T>> safeRun(F task, SafeRunOptions options = {})
    {
        if constexpr (std::is_void_v<T>) {
            co_return co_await _guarded([&task]() -> QCoro::Task<void> { co_await task(); }, std::move(options));
        } else {
            std::optional<T> value;
            const bool succeeded = co_await _guarded(
                [&task, &value]() -> QCoro::Task<void> { value.emplace(co_await task()); }, std::move(options));
            if (!succeeded)
                value.reset();
            co_return value;
        }
    }

    // safeRun with a dialog for the failure, and the tag's loading flag of
    // the container up while it runs (at least a second).
    template<typename F, typename T = TaskValue<F>>
    QCoro::Task<SafeRunResult<T>> loadingRun(StateContainer &state, F task, LoadingTag tag,
                                             std::optional<QString> title = std::nullopt)
    {
        return safeRun(std::move(task), _loadingOptions(state, tag, std::move(title)));
    }

protected:
    // Every guarded run goes through here (tests count the runs that ended).
    virtual QCoro::Task<bool> _guarded(std::function<QCoro::Task<void>()> body, SafeRunOptions options);

private:
    static void _report(const std::exception_ptr &failure, const SafeRunOptions &options);
    static SafeRunOptions _loadingOptions(StateContainer &state, LoadingTag tag, std::optional<QString> title);
};

template<>
ServiceSlot<Guards> &serviceSlot<Guards>();

Guards &guards();

} // namespace marigold
