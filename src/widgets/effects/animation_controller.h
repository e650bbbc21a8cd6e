#pragma once

#include "widgets/effects/motion.h"
#include "widgets/effects/spring.h"

#include <QObject>

#include <chrono>

class QVariantAnimation;

namespace marigold {

// One number between 0 and 1 that runs forward, in reverse or to a target
// over its duration (scaled by the global animation factor). Every run starts
// from the current value and takes the share of the duration that its
// distance asks for, so a reversal halfway takes half the time and never jumps.
class AnimationController : public QObject {
    Q_OBJECT
public:
    explicit AnimationController(std::chrono::milliseconds duration, QObject *parent = nullptr, double value = 0);

    [[nodiscard]] double value() const { return _value; }
    [[nodiscard]] AnimationStatus status() const { return _status; }
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] std::chrono::milliseconds duration() const { return _duration; }
    void setDuration(std::chrono::milliseconds duration) { _duration = duration; }
    // Runs in reverse take this long when set.
    void setReverseDuration(std::chrono::milliseconds duration) { _reverseDuration = duration; }

    void forward() { animateTo(1.0); }
    void reverse() { animateTo(0.0); }
    void animateTo(double target);
    // Stops and jumps to the value.
    void setValue(double value);
    // Runs 0 to 1 again and again (and back each time when `reverse`), until
    // stopped; with the animation factor at 0 it stands still.
    void repeat(bool reverse = false);
    void stop();
    // Follows the simulation from its start until it comes to rest, then
    // stands at its end. The value may pass 0 and 1 on the way (a spring
    // that overshoots).
    void animateWith(const SpringSimulation &simulation);

Q_SIGNALS:
    void valueChanged(double value);
    void statusChanged(AnimationStatus status);

private:
    void _setValue(double value);
    void _setStatus(AnimationStatus status);
    void _settle();

    QVariantAnimation *_animation;
    std::chrono::milliseconds _duration;
    std::optional<std::chrono::milliseconds> _reverseDuration;
    double _value;
    double _target;
    bool _repeating = false;
    std::optional<SpringSimulation> _simulation;
    // How long the simulation runs, in its own seconds.
    double _simulationSeconds = 0;
    AnimationStatus _status;
};

} // namespace marigold
