#pragma once

#include "models/app_state.h"
#include "models/enums.h"
#include "state/container.h"

#include <QSizeF>

namespace marigold {

enum class WifiSsidPermission { granted, denied, permanentlyDenied };
MARIGOLD_ENUM(WifiSsidPermission, MG_V(WifiSsidPermission, granted), MG_V(WifiSsidPermission, denied),
              MG_V(WifiSsidPermission, permanentlyDenied))

// Values that exist only while the application runs; never stored.
extern const Provider<bool> initProvider;
extern const Provider<int> versionProvider;
extern const Provider<QSizeF> viewSizeProvider;
extern const Provider<double> sideWidthProvider;
extern const Provider<std::optional<QString>> localIpProvider;
extern const Provider<std::optional<qint64>> runTimeProvider;
extern const Provider<Traffic> totalTrafficProvider;
extern const Provider<int> checkIpNumProvider;
extern const Provider<int> sortNumProvider;
extern const Provider<std::optional<QString>> currentSSIDProvider;
extern const Provider<Brightness> systemBrightnessProvider;
extern const Provider<bool> batteryOptimizationDisableProvider;
extern const Provider<WifiSsidPermission> locationPermissionsProvider;
extern const Provider<bool> realTunEnableProvider;
extern const Provider<PageLabel> currentPageLabelProvider;
extern const Provider<bool> backBlockProvider;
extern const Provider<SystemUiOverlayStyle> systemUiOverlayStyleStateProvider;
extern const Provider<CoreStatus> coreStatusProvider;
// True while the proxy runs (a run time is set).
extern const Provider<bool> isStartProvider;

// Counters: raise by one and return the value before.
int addCheckIpNum(StateContainer &container);
int addSortNum(StateContainer &container);

void backBlock(StateContainer &container);
void unBackBlock(StateContainer &container);

// A loading flag per tag, kept up for at least a second once shown so that a
// quick operation does not flicker.
class Loading {
public:
    static constexpr qint64 kMinimumShowMs = 1000;

    Loading(StateContainer &container, LoadingTag tag);
    ~Loading()
    {
        if (_stopTimer)
            _stopTimer->cancel(); // a pending stop must not reach a gone flag
    }
    Loading(const Loading &) = delete;
    Loading &operator=(const Loading &) = delete;

    [[nodiscard]] const Provider<bool> &provider() const { return _provider; }
    [[nodiscard]] bool value() const;
    void start();
    void stop();

private:
    StateContainer &_container;
    Provider<bool> _provider;
    std::optional<qint64> _startMs;
    std::shared_ptr<ScheduledCall> _stopTimer;
};

// The flag cell of a tag ("loadingProvider(proxies)") and its start/stop operations.
Loading &loadingProvider(StateContainer &container, LoadingTag tag);

// Start-up seeds of the run-time cells from the start-up state record.
[[nodiscard]] QList<Seed> buildAppStateOverrides(const AppState &state);

} // namespace marigold
