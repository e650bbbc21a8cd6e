#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace marigold {

class Messenger;

// The current Wi-Fi name from NetworkManager over D-Bus; none when
// NetworkManager is not there or no Wi-Fi device is connected.
class NetworkManagerSsid {
public:
    explicit NetworkManagerSsid(QDBusConnection bus = QDBusConnection::systemBus()) : _bus(std::move(bus)) {}

    [[nodiscard]] std::optional<QString> currentSsid() const;

private:
    QDBusConnection _bus;
};

// The host's channel "wifi_ssid". Reading the name needs no permission here,
// so both permission methods answer granted (0).
class WifiSsidPlugin {
public:
    static constexpr auto kChannel = "wifi_ssid";

    WifiSsidPlugin(Messenger &messenger, NetworkManagerSsid source);
    ~WifiSsidPlugin();
    WifiSsidPlugin(const WifiSsidPlugin &) = delete;
    WifiSsidPlugin &operator=(const WifiSsidPlugin &) = delete;

private:
    Messenger &_messenger;
    NetworkManagerSsid _source;
};

} // namespace marigold
