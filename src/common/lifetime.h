#pragma once

#include <cstdint>
#include <memory>

namespace marigold {

class LifeGuard;

// What a coroutine checks after each co_await before it touches its owner
// again. The owner (an action, a service, a cell) keeps a Lifetime as a
// member; a flow takes a guard from it before its first wait. `renew` starts a
// new generation, so a flow of an earlier one can tell that it was overtaken
// (a slow reply of an old session never lands in a new one).
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;

    [[nodiscard]] LifeGuard guard() const;
    // Guards taken before stay alive but are no longer current; gives the new one.
    LifeGuard renew();
    [[nodiscard]] std::uint64_t generation() const { return *_generation; }

private:
    std::shared_ptr<std::uint64_t> _generation = std::make_shared<std::uint64_t>(0);
};

// A flow's view of its owner's Lifetime; cheap to copy into a coroutine frame.
// A default guard belongs to no owner and is never alive.
class LifeGuard {
public:
    LifeGuard() = default;

    // The owner still exists.
    [[nodiscard]] bool alive() const { return !_generation.expired(); }
    // The owner still exists and has not begun a new generation since.
    [[nodiscard]] bool current() const
    {
        const auto generation = _generation.lock();
        return generation && *generation == _taken;
    }

private:
    friend class Lifetime;
    LifeGuard(std::weak_ptr<const std::uint64_t> generation, std::uint64_t taken)
        : _generation(std::move(generation)), _taken(taken)
    {
    }

    std::weak_ptr<const std::uint64_t> _generation;
    std::uint64_t _taken = 0;
};

inline LifeGuard Lifetime::guard() const
{
    return {_generation, *_generation};
}

inline LifeGuard Lifetime::renew()
{
    ++*_generation;
    return guard();
}

} // namespace marigold
