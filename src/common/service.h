#pragma once

#include <utility>

namespace marigold {

// A service that exists once in the run (core service and controller,
// database, settings store, requests, …) is reached through one accessor,
// `T &name()`, backed by its slot: the service's own instance, made on first
// use, unless a test has put another in place with ServiceOverride.
template<typename T>
class ServiceSlot {
public:
    using Make = T &(*)();
    explicit ServiceSlot(Make make) : _make(make) {}

    [[nodiscard]] T &get() const { return _override ? *_override : _make(); }
    T *exchange(T *replacement) { return std::exchange(_override, replacement); }

private:
    Make _make;
    T *_override = nullptr;
};

// The usual own instance of a service: made on first use, kept to the end.
template<typename T>
T &madeOnFirstUse()
{
    static T instance;
    return instance;
}

// The slot of a service; each service defines (and declares) its own.
template<typename T>
ServiceSlot<T> &serviceSlot();

// Puts `replacement` in place of the service while it lives (tests).
template<typename T>
class ServiceOverride {
public:
    explicit ServiceOverride(T &replacement) : _previous(serviceSlot<T>().exchange(&replacement)) {}
    ~ServiceOverride() { serviceSlot<T>().exchange(_previous); }
    ServiceOverride(const ServiceOverride &) = delete;
    ServiceOverride &operator=(const ServiceOverride &) = delete;

private:
    T *_previous;
};

} // namespace marigold
