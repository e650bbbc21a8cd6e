/*
 * Evaluates a damped spring in closed form. The constructor solves the motion of the offset from
 * the end value and stores its constants; position, speed and the finished test are then computed
 * from the time alone. Times can therefore be asked for in no particular order, and skipped frames
 * add no error.
 */
#include "widgets/effects/spring.h"

#include <cmath>

namespace marigold {

SpringSimulation::SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                                   SpringTolerance tolerance)
    : _end(end)
    , _tolerance(tolerance)
{
    const double m = spring.mass;
    const double c = spring.damping;
    const double d = start - end;
    // The sign of the discriminant picks the kind. With mass 1 and stiffness 100, damping 20 gives
    // 0 (critical), 30 gives 500 (over) and 10 gives -300 (under). Mass must not be zero, since
    // the roots divide by it.
    const double cmk = c * c - 4 * m * spring.stiffness;
    if (cmk == 0) {
        _kind = Kind::critical;
        _r1 = -c / (2 * m);
        _c1 = d;
        _c2 = velocity - _r1 * d;
    } else if (cmk > 0) {
        _kind = Kind::over;
        _r1 = (-c - std::sqrt(cmk)) / (2 * m);
        _r2 = (-c + std::sqrt(cmk)) / (2 * m);
        // The constants follow from the state at time 0: c1 + c2 = d and r1 c1 + r2 c2 = velocity.
        // The roots differ here because the discriminant is positive.
        _c2 = (velocity - _r1 * d) / (_r2 - _r1);
        _c1 = d - _c2;
    } else {
        _kind = Kind::under;
        _r1 = -c / (2 * m);            // decay
        _r2 = std::sqrt(-cmk) / (2 * m); // angular frequency
        _c1 = d;
        _c2 = (velocity - _r1 * d) / _r2;
    }
}

double SpringSimulation::_offset(double t) const
{
    switch (_kind) {
    case Kind::critical:
        return (_c1 + _c2 * t) * std::exp(_r1 * t);
    case Kind::over:
        return _c1 * std::exp(_r1 * t) + _c2 * std::exp(_r2 * t);
    case Kind::under:
        return std::exp(_r1 * t) * (_c1 * std::cos(_r2 * t) + _c2 * std::sin(_r2 * t));
    }
    return 0;
}

double SpringSimulation::_rate(double t) const
{
    switch (_kind) {
    case Kind::critical: {
        const double e = std::exp(_r1 * t);
        // Product rule on the offset above; _rate() must change together with _offset().
        return _r1 * (_c1 + _c2 * t) * e + _c2 * e;
    }
    case Kind::over:
        return _c1 * _r1 * std::exp(_r1 * t) + _c2 * _r2 * std::exp(_r2 * t);
    case Kind::under: {
        const double e = std::exp(_r1 * t);
        const double cosT = std::cos(_r2 * t);
        const double sinT = std::sin(_r2 * t);
        return e * (_c2 * _r2 * cosT - _c1 * _r2 * sinT) + _r1 * e * (_c2 * sinT + _c1 * cosT);
    }
    }
    return 0;
}

double SpringSimulation::x(double seconds) const
{
    return _end + _offset(seconds);
}

double SpringSimulation::dx(double seconds) const
{
    return _rate(seconds);
}

bool SpringSimulation::isDone(double seconds) const
{
    // Both tests are needed: an underdamped spring crosses the end at speed, and stands still for
    // an instant at its turning points. x() does not snap to the end, so it may still be off by
    // less than the distance tolerance.
    return std::abs(_offset(seconds)) < _tolerance.distance && std::abs(_rate(seconds)) < _tolerance.velocity;
}

} // namespace marigold
