/*
 * Stops and restarts a window's drawing through a dispatcher, with pausing delayed and resuming
 * immediate. The paused flag lets repeated calls pass without a second signal.
 */
#include "platform/render.h"

#include "common/common_print.h"
#include "models/enums.h"

namespace marigold {

void WidgetFrames::stopFrames()
{
    if (_window)
        _window->setUpdatesEnabled(false);
}

void WidgetFrames::startFrames()
{
    if (_window)
        _window->setUpdatesEnabled(true);
}

void WidgetFrames::requestFrame()
{
    if (_window)
        _window->update();
}

void Render::pause()
{
    _throttler.call(FunctionTag::renderPause, [this] { _pause(); }, kPauseDelay);
}

void Render::_pause()
{
    if (_paused)
        return;
    _paused = true;
    if (_dispatcher)
        _dispatcher->stopFrames();
    commonPrint().log(QStringLiteral("pause"));
    Q_EMIT pausedChanged(true);
}

void Render::resume()
{
    // Comes before the check, because a pause may still be waiting while drawing runs and would
    // otherwise stop it later.
    _throttler.cancel(FunctionTag::renderPause);
    if (!_paused)
        return;
    _paused = false;
    if (_dispatcher) {
        _dispatcher->startFrames();
        // Must follow startFrames: a widget ignores update requests while its updates are
        // disabled.
        _dispatcher->requestFrame();
    }
    commonPrint().log(QStringLiteral("resume"));
    Q_EMIT pausedChanged(false);
}

void Render::active()
{
    // Resuming drops the waiting pause and the next call schedules a new one, so activity restarts
    // the delay.
    resume();
    pause();
}

template<>
ServiceSlot<Render> &serviceSlot<Render>()
{
    static ServiceSlot<Render> slot([]() -> Render & { return madeOnFirstUse<Render>(); });
    return slot;
}

Render &render()
{
    return serviceSlot<Render>().get();
}

} // namespace marigold
