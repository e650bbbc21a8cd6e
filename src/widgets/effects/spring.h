#pragma once

// A damped spring between two positions, as a function of time: the motion
// behind the kit's thumbs and flying cards.

namespace marigold {

struct SpringDescription {
    double mass = 1;
    double stiffness = 100;
    double damping = 10;
};

// When a simulation counts as at rest.
struct SpringTolerance {
    double distance = 1e-3;
    double time = 1e-3;
    double velocity = 1e-3;
};

class SpringSimulation {
public:
    SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                     SpringTolerance tolerance = {});

    // Position and velocity after `seconds`.
    [[nodiscard]] double x(double seconds) const;
    [[nodiscard]] double dx(double seconds) const;
    // Near enough the end and slow enough to stop.
    [[nodiscard]] bool isDone(double seconds) const;
    [[nodiscard]] double end() const { return _end; }

private:
    enum class Kind { critical, over, under };

    // The distance from the end and its rate.
    [[nodiscard]] double _offset(double t) const;
    [[nodiscard]] double _rate(double t) const;

    double _end;
    SpringTolerance _tolerance;
    Kind _kind;
    double _r1 = 0;
    double _r2 = 0;
    double _c1 = 0;
    double _c2 = 0;
};

} // namespace marigold
