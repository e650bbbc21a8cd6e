/*
 * Packs the clock's millisecond, a fixed worker number and a sequence into increasing ids; _lastMs
 * and _sequence carry the state from one id() call to the next.
 */
#include "common/snowflake.h"

#include <QDateTime>

#include <string>

namespace marigold {

Snowflake::Snowflake(Clock clockMicros)
    : _clock(std::move(clockMicros))
{
    if (!_clock)
        _clock = [] { return QDateTime::currentMSecsSinceEpoch() * 1000; };
}

qint64 Snowflake::nowMs() const
{
    const qint64 micros = _clock();
    // Floor division, also before 1970.
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

qint64 Snowflake::id()
{
    qint64 ms = nowMs();
    if (ms < _lastMs)
        throw ArgumentError("Clock moved backwards. Refusing to generate id for "
                            + std::to_string(_lastMs - ms) + " milliseconds");
    if (ms == _lastMs) {
        _sequence = (_sequence + 1) % 4096;
        // All 4096 values of this millisecond are used: spin until the clock moves on, or sequence
        // 0 would repeat an id.
        if (_sequence == 0) {
            while (ms <= _lastMs)
                ms = nowMs();
        }
    } else {
        _sequence = 0;
    }
    _lastMs = ms;
    // One millisecond past kEpochMs, the first id is (1 << 22) | (1 << 12) | 0 = 4198400.
    return ((ms - kEpochMs) << 22) | (kWorkerId << 12) | _sequence;
}

Snowflake &snowflake()
{
    static Snowflake instance;
    return instance;
}

} // namespace marigold
