#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>

namespace marigold::tessera {

// Counts bytes up and down, all traffic and the part that went through
// proxies. The rate is the traffic since the previous rate query, per second.
class TrafficMeter {
public:
    TrafficMeter() { reset(); }

    void add(bool viaProxy, qint64 up, qint64 down)
    {
        _all.up += up;
        _all.down += down;
        if (viaProxy) {
            _proxy.up += up;
            _proxy.down += down;
        }
    }

    struct Sample {
        qint64 up = 0;
        qint64 down = 0;
    };

    [[nodiscard]] Sample total(bool onlyProxy) const { return onlyProxy ? _proxy : _all; }

    Sample rate(bool onlyProxy)
    {
        Mark &mark = onlyProxy ? _proxyMark : _allMark;
        const Sample now = total(onlyProxy);
        // The client asks once a second; a quicker second query must not
        // inflate the rate.
        const double seconds = std::max(1.0, double(mark.clock.elapsed()) / 1000.0);
        const Sample out{qint64(double(now.up - mark.at.up) / seconds), qint64(double(now.down - mark.at.down) / seconds)};
        mark.at = now;
        mark.clock.restart();
        return out;
    }

    void reset()
    {
        _all = {};
        _proxy = {};
        _allMark = {};
        _proxyMark = {};
        _allMark.clock.start();
        _proxyMark.clock.start();
    }

private:
    struct Mark {
        Sample at;
        QElapsedTimer clock;
    };
    Sample _all;
    Sample _proxy;
    Mark _allMark;
    Mark _proxyMark;
};

} // namespace marigold::tessera
