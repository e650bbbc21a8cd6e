// The spring behind the kit's flying cards and sliding thumbs.

#include "widgets/effects/spring.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace marigold;

namespace {

// doneAt stays at -1 if the spring never reports done during the run, so the later check that it
// is above 0 also catches a spring that does not settle.
struct SpringRun {
    double peak = 0;
    double doneAt = -1;
};

// Samples the spring every millisecond for 5 seconds. The loop goes on after the first done time,
// so the peak covers the whole run.
SpringRun runOf(const SpringSimulation &spring)
{
    SpringRun out;
    for (double t = 0; t < 5; t += 0.001) {
        out.peak = std::max(out.peak, spring.x(t));
        if (out.doneAt < 0 && spring.isDone(t))
            out.doneAt = t;
    }
    return out;
}

} // namespace

TEST(Spring, StartsAtRestAndSettlesAtTheEnd)
{
    struct Case {
        const char *name;
        SpringDescription spring;
        SpringTolerance tolerance;
        double minPeak;
        double maxPeak;
        double doneBefore;
    };
    // With mass 1, critical damping is twice the root of the stiffness: 2 * sqrt(100) = 20, so 10
    // overshoots and 40 creeps, while 2 * sqrt(503.551) gives the thumb's 44.8799.
    const Case cases[] = {
        // Underdamped: overshoots about 16 % and stops at the first swing
        // back with its loose distance tolerance.
        {"flying card", {1, 100, 10}, {0.5, 0.001, 0.01}, 1.15, 1.17, 0.4},
        // Critically damped: never passes the end.
        {"thumb", {1, 503.551, 44.8799}, {}, 0.99, 1.0, 0.6},
        {"overdamped", {1, 100, 40}, {}, 0.99, 1.0, 3.0},
    };
    for (const Case &c : cases) {
        const SpringSimulation spring(c.spring, 0, 1, 0, c.tolerance);
        EXPECT_DOUBLE_EQ(spring.x(0), 0) << c.name;
        EXPECT_NEAR(spring.dx(0), 0, 1e-9) << c.name;
        EXPECT_FALSE(spring.isDone(0)) << c.name;
        const SpringRun r = runOf(spring);
        EXPECT_GE(r.peak, c.minPeak) << c.name;
        EXPECT_LE(r.peak, c.maxPeak + 1e-9) << c.name;
        EXPECT_GT(r.doneAt, 0) << c.name;
        EXPECT_LT(r.doneAt, c.doneBefore) << c.name;
        EXPECT_NEAR(spring.x(10), 1, 1e-3) << c.name;
    }
}

TEST(Spring, KeepsAStartingVelocity)
{
    // Start and end are both 0.5, so the starting velocity alone moves this spring away from its
    // end.
    const SpringSimulation spring({1, 100, 20}, 0.5, 0.5, 2);
    EXPECT_DOUBLE_EQ(spring.x(0), 0.5);
    EXPECT_NEAR(spring.dx(0), 2, 1e-9);
    EXPECT_GT(spring.x(0.05), 0.5);
}
