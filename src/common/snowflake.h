#pragma once

#include <QtGlobal>

#include "common/errors.h"

#include <functional>

namespace marigold {

// 64-bit ids of stored records: milliseconds since 2024-01-01 in the high bits,
// worker id 1, and a 12-bit sequence within the millisecond.
class Snowflake {
public:
    using Clock = std::function<qint64()>; // microseconds since the Unix epoch

    explicit Snowflake(Clock clockMicros = {});

    [[nodiscard]] qint64 id();

    static constexpr qint64 kEpochMs = 1704067200000;
    static constexpr qint64 kWorkerId = 1;

private:
    [[nodiscard]] qint64 nowMs() const;

    Clock _clock;
    qint64 _lastMs = -1;
    qint64 _sequence = 0;
};

Snowflake &snowflake();

} // namespace marigold
