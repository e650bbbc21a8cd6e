#pragma once

#include <functional>
#include <memory>

namespace marigold {

// A one-way cancel signal shared by everyone holding a copy.
class CancelToken {
public:
    CancelToken();

    void cancel();
    [[nodiscard]] bool isCancelled() const;
    // Runs fn once on cancel (at once when already cancelled). The returned id
    // removes it again.
    int onCancel(std::function<void()> fn) const;
    void removeListener(int id) const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace marigold
