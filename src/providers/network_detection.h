#pragma once

#include "common/timing.h"
#include "models/core_message.h"
#include "models/ip_info.h"
#include "models/view_state.h"
#include "net/http_client.h"
#include "state/container.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marigold {

// Who the outside world sees: the dashboard's network detection. Checks are
// debounced on the run's shared debouncer, and only the newest one applies its answer; the one it replaced
// is cancelled. A check that finds nothing keeps loading for two seconds,
// then shows the empty state. The cell lives while something watches it.
class NetworkDetection final : public Cell<NetworkDetectionState> {
public:
    static constexpr std::chrono::milliseconds kDebounce{300};
    static constexpr std::chrono::milliseconds kEmptyAfter{2000};

    using CheckIp = std::function<QCoro::Task<Result<IpInfo>>(CancelToken)>;

    // Checks through the run's requests.
    NetworkDetection(StateContainer &container, QString name);
    ~NetworkDetection() override;

    // Schedules a check; of several within the pause only the last one runs.
    void startCheck();
    void setCheckIp(CheckIp checkIp) { _checkIp = std::move(checkIp); }

private:
    QCoro::Task<void> _check();
    // Ends the session in flight: its request, its time-out and its answer.
    void _newSession(std::optional<CancelToken> token);

    StateContainer &_container;
    CheckIp _checkIp;
    std::optional<CancelToken> _token;
    std::shared_ptr<ScheduledCall> _emptyTimer;
    std::optional<bool> _sawStarted;
};

extern const Provider<NetworkDetectionState> networkDetectionProvider;

// The cell, made when nothing holds it yet.
NetworkDetection &networkDetection(StateContainer &container);

} // namespace marigold
