/*
 * Brings the location permission and the battery optimisation state into the container. check()
 * starts both queries without waiting for either. The location query may go on to ask the user
 * and, once granted, to read the Wi-Fi name.
 */
#include "managers/permissions.h"

#include "common/timing.h"
#include "managers/wifi_ssid_manager.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"

namespace marigold {

Permissions::Permissions(StateContainer &container, WifiSsidManager &wifi) : _container(container), _wifi(wifi) {}

void Permissions::check()
{
    detachTask(checkLocationPermissions(), QStringLiteral("checkLocationPermissions"));
    detachTask(checkBatteryOptimizationDisable(), QStringLiteral("checkBatteryOptimizationDisable"));
}

QCoro::Task<void> Permissions::checkLocationPermissions()
{
    const WifiSsidPermission current = co_await _wifi.checkPermission();
    // Only a grant replaces a permanent refusal.
    if (current == WifiSsidPermission::granted
        || _container.read(locationPermissionsProvider) != WifiSsidPermission::permanentlyDenied)
        _container.set(locationPermissionsProvider, current);
    // The user is asked only if excluded Wi-Fi names are set, and only by one call at a time,
    // since check() can run again while the question is open.
    if (current != WifiSsidPermission::denied || _container.read(excludeSSIDsProvider).isEmpty() || _requesting)
        co_return;
    _requesting = true;
    // The destructor clears the flag on every way out, including an exception from the request,
    // which would otherwise block later requests.
    struct ClearFlag {
        bool &flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{_requesting};
    const WifiSsidPermission answer = co_await _wifi.requestPermission();
    _container.set(locationPermissionsProvider, answer);
    if (answer == WifiSsidPermission::granted)
        _container.set(currentSSIDProvider, co_await _wifi.getSsid());
}

QCoro::Task<void> Permissions::checkBatteryOptimizationDisable()
{
    bool disabled = false;
    // A failure leaves disabled at false, so the state is still stored and the loading mark still
    // stopped below.
    try {
        // The platform has no battery optimisation to ask about.
        disabled = co_await retry<bool>([]() -> QCoro::Task<bool> { co_return false; }, [](const bool &) { return false; },
                                        kBatteryRetryDelay, 1, &_container.scheduler());
    } catch (...) {
    }
    _container.set(batteryOptimizationDisableProvider, disabled);
    loadingProvider(_container, LoadingTag::batteryOptimization).stop();
}

Permissions &permissions(StateContainer &container)
{
    return container.action<Permissions>(kPermissionsProvider, wifiSsidManager());
}

} // namespace marigold
