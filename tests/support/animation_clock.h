#pragma once

#include "widgets/theme/animation.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QVariantAnimation>

#include <chrono>

namespace marigold::test {

// Drives every Qt animation from a clock that moves only when the test says,
// at the full animation factor. Installed for its lifetime.
class AnimationClock final : public QAnimationDriver {
public:
    AnimationClock()
    {
        _factorBefore = animationFactor();
        setAnimationFactor(1.0);
        install();
        // Qt loses the first tick after its driver starts; a never-ending
        // animation keeps the driver running, so every tick counts.
        _keeper.setStartValue(0.0);
        _keeper.setEndValue(1.0);
        _keeper.setDuration(1000);
        _keeper.setLoopCount(-1);
        _keeper.start();
        advanceBy(std::chrono::milliseconds(1));
        advanceBy(std::chrono::milliseconds(1));
    }
    ~AnimationClock() override
    {
        _keeper.stop();
        uninstall();
        setAnimationFactor(_factorBefore);
    }

    [[nodiscard]] qint64 elapsed() const override { return _now; }

    // Lets animations started just now register, then moves the clock.
    void advanceBy(std::chrono::milliseconds by)
    {
        QCoreApplication::processEvents();
        _now += by.count();
        advance();
        QCoreApplication::processEvents();
    }

private:
    QVariantAnimation _keeper;
    qint64 _now = 0;
    double _factorBefore = 1.0;
};

} // namespace marigold::test
