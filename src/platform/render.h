#pragma once

#include "common/service.h"
#include "common/timing.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

namespace marigold {

// Where frames come from: stopping it stops all drawing until it starts again.
class FrameDispatcher {
public:
    virtual ~FrameDispatcher() = default;
    virtual void stopFrames() = 0;
    virtual void startFrames() = 0;
    virtual void requestFrame() = 0;
};

// The frames of one window: updates switched off while paused.
class WidgetFrames final : public FrameDispatcher {
public:
    explicit WidgetFrames(QWidget *window) : _window(window) {}
    void stopFrames() override;
    void startFrames() override;
    void requestFrame() override;

private:
    QPointer<QWidget> _window;
};

// Stops drawing while the window is hidden or minimised. A pause waits 5 s,
// so that a quick minimise and restore never stops anything.
class Render : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPauseDelay = std::chrono::seconds(5);

    explicit Render(Scheduler &scheduler = systemScheduler()) : _throttler(scheduler) {}

    void setDispatcher(FrameDispatcher *dispatcher) { _dispatcher = dispatcher; }

    void pause();
    void resume();
    // Draws now and pauses again after the delay.
    void active();

    [[nodiscard]] bool isPaused() const { return _paused; }

Q_SIGNALS:
    // Work that only feeds what is drawn can slow down while paused.
    void pausedChanged(bool paused);

private:
    void _pause();

    Throttler _throttler;
    FrameDispatcher *_dispatcher = nullptr;
    bool _paused = false;
};

template<>
ServiceSlot<Render> &serviceSlot<Render>();

Render &render();

} // namespace marigold
