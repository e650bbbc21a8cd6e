/*
 * Looks up the outside IP address and publishes it as loading, found or empty. A request passes
 * through the shared debouncer into _check, which opens a new session, shows loading and waits for
 * the answer. Opening a session outdates the one before it, so a late answer or time-out finds its
 * guard no longer current and changes nothing.
 */
#include "providers/network_detection.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "models/enums.h"
#include "net/request.h"
#include "providers/runtime_providers.h"

namespace marigold {

const Provider<NetworkDetectionState> networkDetectionProvider{
    QStringLiteral("networkDetectionProvider"),
    [](StateContainer &container, const QString &name) -> std::shared_ptr<Cell<NetworkDetectionState>> {
        return std::make_shared<NetworkDetection>(container, name);
    },
    false};

// The cast holds because the provider's own factory above builds a NetworkDetection; a factory
// giving another cell type would break it.
NetworkDetection &networkDetection(StateContainer &container)
{
    return static_cast<NetworkDetection &>(container.cell(networkDetectionProvider));
}

NetworkDetection::NetworkDetection(StateContainer &container, QString name)
    : Cell(std::move(name), NetworkDetectionState{true, std::nullopt})
    , _container(container)
    , _checkIp([](CancelToken token) { return request().checkIp(std::move(token)); })
{
}

NetworkDetection::~NetworkDetection()
{
    _newSession(std::nullopt);
}

void NetworkDetection::startCheck()
{
    // The shared debouncer outlives the cell: a pending check of a disposed cell does nothing.
    _container.debouncer().call(
        FunctionTag::checkIp,
        [this, life = lifeGuard()] {
            if (life.alive())
                detachTask(_check(), QStringLiteral("checkIp"));
        },
        kDebounce);
}

void NetworkDetection::_newSession(std::optional<CancelToken> token)
{
    if (auto timer = std::exchange(_emptyTimer, nullptr))
        timer->cancel();
    // The old guards expire before the old request is cancelled, so a check that resumes from the
    // cancellation already sees itself replaced.
    renewLife();
    if (auto previous = std::exchange(_token, std::move(token)))
        previous->cancel();
}

QCoro::Task<void> NetworkDetection::_check()
{
    if (!_container.read(initProvider))
        co_return;
    const bool started = _container.read(isStartProvider);
    // Stopped before and still stopped: the known answer stays.
    if (!started && _sawStarted == false && get().ipInfo)
        co_return;

    CancelToken token;
    _newSession(token);
    // Taken after _newSession, which renews the life; an earlier guard would already be out of
    // date.
    const LifeGuard life = lifeGuard();
    commonPrint().log(QStringLiteral("checkIp start"));
    set(NetworkDetectionState{true, std::nullopt});
    // Empty until a first check gets this far, so the skip above cannot apply to that one. After a
    // run, the value true lets the first check after stopping through.
    _sawStarted = started;

    const Result<IpInfo> result = co_await _checkIp(token);
    commonPrint().log(QStringLiteral("checkIp res: %1").arg(result.toString()));
    if (!life.current())
        co_return;
    if (result.data) {
        set(NetworkDetectionState{false, result.data});
        co_return;
    }
    // The pause counts from the answer, not from the start: a failure after 700 ms shows the empty
    // state at about 2700 ms.
    _emptyTimer = _container.scheduler().callLater(kEmptyAfter, [this, life] {
        if (!life.alive())
            return;
        // Touches a member, so the check that the cell still exists has to come first.
        _emptyTimer.reset();
        if (life.current() && !get().ipInfo)
            set(NetworkDetectionState{false, std::nullopt});
    });
}

} // namespace marigold
