/*
 * Copies of a token share one State through a shared pointer, so a cancel through one copy is seen
 * by the others and runs the listeners they registered.
 */
#include "common/cancel_token.h"

#include <map>
#include <utility>

namespace marigold {

struct CancelToken::State {
    bool cancelled = false;
    int nextId = 0;
    std::map<int, std::function<void()>> listeners;
};

CancelToken::CancelToken() : _state(std::make_shared<State>()) {}

void CancelToken::cancel()
{
    if (_state->cancelled)
        return;
    _state->cancelled = true;
    // The map is emptied before the calls, so a listener that removes itself or others cannot
    // disturb this loop.
    auto listeners = std::exchange(_state->listeners, {});
    for (auto &[id, fn] : listeners)
        fn();
}

bool CancelToken::isCancelled() const
{
    return _state->cancelled;
}

int CancelToken::onCancel(std::function<void()> fn) const
{
    if (_state->cancelled) {
        fn();
        return 0;
    }
    const int id = ++_state->nextId;
    _state->listeners.emplace(id, std::move(fn));
    return id;
}

void CancelToken::removeListener(int id) const
{
    _state->listeners.erase(id);
}

} // namespace marigold
