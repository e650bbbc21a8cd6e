#pragma once

#include "common/errors.h"
#include "providers/runtime_providers.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace marigold {

// The channel "wifi_ssid" has no handler on this side of the process.
struct WifiSsidUnavailable : Error {
    WifiSsidUnavailable() : Error("wifi_ssid: no channel") {}
};

// The client of the channel "wifi_ssid": the current Wi-Fi name and the
// location permission that reading it needs. Calls go to the host's channel
// on the process's messenger unless another way is plugged in; a failed call
// throws to the caller.
class WifiSsidManager {
public:
    static constexpr auto kChannel = "wifi_ssid";
    // Sends one method without arguments and gives its reply.
    using Invoke = std::function<QCoro::Task<QVariant>(QString method)>;

    static WifiSsidManager &instance();

    void setInvoke(Invoke invoke) { _invoke = std::move(invoke); }

    [[nodiscard]] QCoro::Task<std::optional<QString>> getSsid();
    [[nodiscard]] QCoro::Task<WifiSsidPermission> checkPermission();
    [[nodiscard]] QCoro::Task<WifiSsidPermission> requestPermission();

    // The channel's position in granted, denied, permanentlyDenied; anything
    // else counts as denied.
    [[nodiscard]] static WifiSsidPermission permissionFrom(const QVariant &reply);

private:
    [[nodiscard]] QCoro::Task<QVariant> _call(QString method);

    Invoke _invoke;
};

inline WifiSsidManager &wifiSsidManager() { return WifiSsidManager::instance(); }

} // namespace marigold
