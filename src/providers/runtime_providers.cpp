/*
 * Defines the cells for run-time values, their small operations, and the seeds that fill them at
 * start-up. Most are plain values with a default; whether the proxy runs is derived from the run
 * time, so the two cannot disagree. Loading adds timing to a flag cell: start raises it at once,
 * while stop may leave the lowering to a scheduled call.
 */
#include "providers/runtime_providers.h"

#include "providers/list_providers.h"

namespace marigold {

const Provider<bool> initProvider = valueProvider<bool>("initProvider", false);
const Provider<int> versionProvider = valueProvider<int>("versionProvider", 0);
const Provider<QSizeF> viewSizeProvider = valueProvider<QSizeF>("viewSizeProvider", QSizeF(0, 0));
const Provider<double> sideWidthProvider = valueProvider<double>("sideWidthProvider", 0.0);
const Provider<std::optional<QString>> localIpProvider = valueProvider<std::optional<QString>>("localIpProvider");
const Provider<std::optional<qint64>> runTimeProvider = valueProvider<std::optional<qint64>>("runTimeProvider");
const Provider<Traffic> totalTrafficProvider = valueProvider<Traffic>("totalTrafficProvider");
const Provider<int> checkIpNumProvider = valueProvider<int>("checkIpNumProvider", 0);
const Provider<int> sortNumProvider = valueProvider<int>("sortNumProvider", 0);
const Provider<std::optional<QString>> currentSSIDProvider = valueProvider<std::optional<QString>>("currentSSIDProvider");
const Provider<Brightness> systemBrightnessProvider =
    valueProvider<Brightness>("systemBrightnessProvider", Brightness::dark);
const Provider<bool> batteryOptimizationDisableProvider =
    valueProvider<bool>("batteryOptimizationDisableProvider", false);
const Provider<WifiSsidPermission> locationPermissionsProvider =
    valueProvider<WifiSsidPermission>("locationPermissionsProvider", WifiSsidPermission::denied);
// Only this one may go while unwatched; it comes back as false.
const Provider<bool> realTunEnableProvider = valueProvider<bool>("realTunEnableProvider", false, false);
const Provider<PageLabel> currentPageLabelProvider =
    valueProvider<PageLabel>("currentPageLabelProvider", PageLabel::dashboard);
const Provider<bool> backBlockProvider = valueProvider<bool>("backBlockProvider", false);
const Provider<SystemUiOverlayStyle> systemUiOverlayStyleStateProvider =
    valueProvider<SystemUiOverlayStyle>("systemUiOverlayStyleStateProvider");
const Provider<CoreStatus> coreStatusProvider = valueProvider<CoreStatus>("coreStatusProvider", CoreStatus::disconnected);
// Only the presence of a run time counts, so a run time of 0 still means started.
const Provider<bool> isStartProvider = derivedProvider<bool>(
    "isStartProvider", [](StateContainer &c) { return c.read(runTimeProvider).has_value(); });

namespace {
// With 4 stored, this stores 5 and returns 4. The number itself matters little to watchers; that
// it changed is the signal.
int addOne(StateContainer &c, const Provider<int> &counter)
{
    const int before = c.read(counter);
    c.set(counter, before + 1);
    return before;
}
} // namespace

int addCheckIpNum(StateContainer &container)
{
    return addOne(container, checkIpNumProvider);
}

int addSortNum(StateContainer &container)
{
    return addOne(container, sortNumProvider);
}

void backBlock(StateContainer &container)
{
    container.set(backBlockProvider, true);
}

void unBackBlock(StateContainer &container)
{
    container.set(backBlockProvider, false);
}

Loading::Loading(StateContainer &container, LoadingTag tag)
    : _container(container)
    , _provider(valueProvider<bool>(QStringLiteral("loadingProvider(%1)").arg(enumPrint(tag)), false))
{
}

bool Loading::value() const
{
    return _container.read(_provider);
}

// Raises the flag and restarts the minimum showing time. A stop still waiting from an earlier
// operation is cancelled first, or it could lower the flag in the middle of this one.
void Loading::start()
{
    if (auto timer = std::exchange(_stopTimer, nullptr))
        timer->cancel();
    _startMs = _container.nowMs();
    _container.set(_provider, true);
}

// Lowers the flag at once when it has been up long enough, otherwise schedules that for the rest
// of the minimum time. The start time is kept afterwards, so a later stop without a new start
// measures from the old one.
void Loading::stop()
{
    // Without any start there is no showing time to honour.
    if (!_startMs) {
        _container.set(_provider, false);
        return;
    }
    const qint64 elapsed = _container.nowMs() - *_startMs;
    if (elapsed >= kMinimumShowMs) {
        _container.set(_provider, false);
        return;
    }
    // Remembered by value so that the scheduled call can tell which start it belongs to.
    const qint64 startedAt = *_startMs;
    // Started at 5000 and stopped at 5300, elapsed is 300, so the flag falls 700 ms later, at
    // 6000. The lambda holds this, which is why the destructor cancels the timer.
    _stopTimer = _container.scheduler().callLater(std::chrono::milliseconds(kMinimumShowMs - elapsed), [this, startedAt] {
        _stopTimer.reset();
        // A newer start has another start time, and its flag must stay up.
        if (_startMs == startedAt)
            _container.set(_provider, false);
    });
}

// The start time and the pending stop live in the Loading object, not in the cell, so start and
// stop of one operation must reach the same object. The tag's text serves as the key here and as
// the cell's name in the constructor.
Loading &loadingProvider(StateContainer &container, LoadingTag tag)
{
    return container.action<Loading>(QStringLiteral("loadingProvider(%1)").arg(enumPrint(tag)), tag);
}

// Pairs each listed cell with its field of the record by hand. The SSID, battery optimisation and
// location permission cells are not among them and begin at the defaults given above. The started
// flag needs no seed, since it follows from the run time.
QList<Seed> buildAppStateOverrides(const AppState &state)
{
    // The bounded lists go over as they are: the cells hold the very lists the seed made.
    return {
        seedOf(initProvider, state.isInit),
        seedOf(backBlockProvider, state.backBlock),
        seedOf(currentPageLabelProvider, state.pageLabel),
        seedOf(packagesProvider, state.packages),
        seedOf(sortNumProvider, state.sortNum),
        seedOf(viewSizeProvider, state.viewSize),
        seedOf(sideWidthProvider, state.sideWidth),
        seedOf(delayDataSourceProvider, state.delayMap),
        seedOf(groupsProvider, state.groups),
        seedOf(checkIpNumProvider, state.checkIpNum),
        seedOf(systemBrightnessProvider, state.brightness),
        seedOf(runTimeProvider, state.runTime),
        seedOf(providersProvider, state.providers),
        seedOf(localIpProvider, state.localIp),
        seedOf(requestsProvider, state.requests),
        seedOf(versionProvider, state.version),
        seedOf(logsProvider, state.logs),
        seedOf(trafficsProvider, state.traffics),
        seedOf(totalTrafficProvider, state.totalTraffic),
        seedOf(realTunEnableProvider, state.realTunEnable),
        seedOf(systemUiOverlayStyleStateProvider, state.systemUiOverlayStyle),
        seedOf(coreStatusProvider, state.coreStatus),
    };
}

} // namespace marigold
