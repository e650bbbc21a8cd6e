#pragma once

#include "state/container.h"

namespace marigold::test {

// Counts what the watchers of a cell are told.
template<typename T>
struct Told {
    Told(StateContainer &c, const Provider<T> &p) : sub(c.watch(p, [this](const T &, const T &) { ++count; })) {}
    int count = 0;
    Subscription sub;
};

} // namespace marigold::test
