#include "common/scheduler.h"

#include <QTimer>

#include <utility>

namespace marigold {

namespace {

class QtCall final : public ScheduledCall, public std::enable_shared_from_this<QtCall> {
public:
    void start(std::chrono::milliseconds delay, std::function<void()> fn)
    {
        _fn = std::move(fn);
        _timer = new QTimer;
        _timer->setSingleShot(true);
        _timer->setTimerType(Qt::PreciseTimer);
        // The connection holds the call alive until the timer object goes away.
        QObject::connect(_timer, &QTimer::timeout, _timer, [self = shared_from_this()] { self->_fire(); });
        _timer->start(delay);
    }

    void cancel() override
    {
        // The timer goes at once rather than later: at shutdown no event loop
        // may run again to delete it. Never reached from inside its own
        // firing, where the timer is already released.
        const auto keep = shared_from_this(); // the connection may hold the last reference
        _fn = {};
        if (QTimer *timer = std::exchange(_timer, nullptr))
            delete timer;
    }

private:
    void _fire()
    {
        // Moved out first: whatever runs may drop the last handle to this call.
        auto fn = std::move(_fn);
        _fn = {};
        _release();
        if (fn)
            fn();
    }

    void _release()
    {
        if (!_timer)
            return;
        _timer->stop();
        _timer->deleteLater();
        _timer = nullptr;
    }

    std::function<void()> _fn;
    QTimer *_timer = nullptr;
};

class SystemScheduler final : public Scheduler {
public:
    std::shared_ptr<ScheduledCall> callLater(std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        auto call = std::make_shared<QtCall>();
        call->start(delay, std::move(fn));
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
