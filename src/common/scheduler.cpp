#include "common/scheduler.h"

#include "common/timing.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

namespace marigold {

namespace {

using Clock = std::chrono::steady_clock;

class TimerQueue;

class QueuedCall final : public ScheduledCall {
public:
    void cancel() override;

    std::function<void()> fn;
    TimerQueue *queue = nullptr; // none once the call has run or was cancelled
    std::multimap<Clock::time_point, std::shared_ptr<QueuedCall>>::iterator position;
};

// All one-shot calls of a thread behind a single timer, kept for the
// earliest: a call costs a queue entry, not a timer object of its own (the
// core service schedules one per request, and most never fire).
class TimerQueue {
public:
    TimerQueue()
    {
        _timer.setSingleShot(true);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] { _fire(); });
    }

    // The queue of the calling thread; never destroyed, since calls may still
    // be cancelled while the program exits.
    static TimerQueue &current()
    {
        thread_local TimerQueue *queue = new TimerQueue;
        return *queue;
    }

    void add(std::chrono::milliseconds delay, const std::shared_ptr<QueuedCall> &call)
    {
        call->queue = this;
        // Equal times keep the order of scheduling.
        call->position = _calls.emplace(Clock::now() + delay, call);
        if (call->position == _calls.begin())
            _arm();
    }

    void remove(QueuedCall &call)
    {
        // The held reference may be the last one: let it go after the erase.
        const std::shared_ptr<QueuedCall> keep = std::move(call.position->second);
        _calls.erase(call.position);
        call.queue = nullptr;
        call.fn = {};
        // A timer left set for a removed call fires, finds nothing due and re-arms.
    }

private:
    void _fire()
    {
        const auto now = Clock::now();
        while (!_calls.empty() && _calls.begin()->first <= now) {
            const std::shared_ptr<QueuedCall> call = std::move(_calls.begin()->second);
            _calls.erase(_calls.begin());
            call->queue = nullptr;
            auto fn = std::move(call->fn);
            call->fn = {};
            // Armed before the call runs: it may spin an event loop of its own.
            _arm();
            // A throwing call must not unwind into the event loop.
            if (fn) {
                try {
                    fn();
                } catch (...) {
                    detail::logDetachedError(QStringLiteral("Scheduled call"), std::current_exception());
                }
            }
        }
        _arm();
    }

    void _arm()
    {
        if (_calls.empty())
            return;
        const Clock::time_point next = _calls.begin()->first;
        // Asked of the timer itself: a start without an event loop (yet) fails.
        if (_timer.isActive() && next == _armedFor)
            return;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        _timer.start(std::max(wait, std::chrono::milliseconds(0)));
        _armedFor = next;
    }

    QTimer _timer;
    Clock::time_point _armedFor;
    std::multimap<Clock::time_point, std::shared_ptr<QueuedCall>> _calls;
};

void QueuedCall::cancel()
{
    if (queue)
        queue->remove(*this);
}

class SystemScheduler final : public Scheduler {
public:
    std::shared_ptr<ScheduledCall> callLater(std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        auto call = std::make_shared<QueuedCall>();
        call->fn = std::move(fn);
        TimerQueue::current().add(delay, call);
        return call;
    }
};

} // namespace

Scheduler &systemScheduler()
{
    static SystemScheduler instance;
    return instance;
}

} // namespace marigold
