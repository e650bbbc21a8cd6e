#pragma once

#include "common/scheduler.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace marigold::test {

// A scheduler whose clock moves only when the test advances it; due calls run
// in time order (ties in the order they were scheduled).
class FakeScheduler final : public Scheduler {
public:
    std::shared_ptr<ScheduledCall> callLater(std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        auto call = std::make_shared<Call>();
        call->due = _now + delay;
        call->order = _nextOrder++;
        call->fn = std::move(fn);
        _calls.push_back(call);
        return call;
    }

    // Moves the clock forward, running every call that falls due on the way.
    void advance(std::chrono::milliseconds by) { advanceTo(_now + by); }

    void advanceTo(std::chrono::milliseconds target)
    {
        for (;;) {
            std::erase_if(_calls, [](const auto &c) { return c->cancelled; });
            auto next = std::min_element(_calls.begin(), _calls.end(), [](const auto &a, const auto &b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
            if (next == _calls.end() || (*next)->due > target)
                break;
            auto call = *next;
            _calls.erase(next);
            _now = std::max(_now, call->due);
            auto fn = std::move(call->fn);
            call->cancelled = true;
            fn();
        }
        _now = std::max(_now, target);
    }

    [[nodiscard]] std::chrono::milliseconds now() const { return _now; }
    // When the earliest pending call falls due, if any.
    [[nodiscard]] std::optional<std::chrono::milliseconds> nextDue() const
    {
        std::optional<std::chrono::milliseconds> due;
        for (const auto &c : _calls) {
            if (!c->cancelled && (!due || c->due < *due))
                due = c->due;
        }
        return due;
    }
    // How many calls were ever scheduled: a new one shows that code re-armed a limit.
    [[nodiscard]] quint64 scheduledCount() const { return _nextOrder; }
    [[nodiscard]] std::size_t pendingCount() const
    {
        return std::count_if(_calls.begin(), _calls.end(), [](const auto &c) { return !c->cancelled; });
    }

private:
    struct Call final : ScheduledCall {
        std::chrono::milliseconds due{};
        quint64 order = 0;
        std::function<void()> fn;
        bool cancelled = false;
        void cancel() override
        {
            cancelled = true;
            fn = {};
        }
    };

    std::chrono::milliseconds _now{0};
    quint64 _nextOrder = 0;
    std::vector<std::shared_ptr<Call>> _calls;
};

} // namespace marigold::test
