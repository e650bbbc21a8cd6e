#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace marigold {

class StateContainer;
class WifiSsidManager;

// The check run at start and on every return to the foreground: refreshes the
// stored location permission, asks for it once the excluded Wi-Fi list needs
// it, and records the battery-optimisation state (no such service here).
class Permissions {
public:
    static constexpr auto kBatteryRetryDelay = std::chrono::milliseconds(500);

    explicit Permissions(StateContainer &container, WifiSsidManager &wifi);

    // Starts both checks without waiting for them.
    void check();
    // Overlapping checks never ask the user twice at once.
    QCoro::Task<void> checkLocationPermissions();
    QCoro::Task<void> checkBatteryOptimizationDisable();

    [[nodiscard]] bool isRequesting() const { return _requesting; }

private:
    StateContainer &_container;
    WifiSsidManager &_wifi;
    bool _requesting = false;
};

inline const QString kPermissionsProvider = QStringLiteral("permissions");
// The run's one check, on the Wi-Fi channel's one client.
Permissions &permissions(StateContainer &container);

} // namespace marigold
