/*
 * Finds the name of the connected Wi-Fi network by asking NetworkManager over D-Bus, and answers a
 * method channel with it. The lookup goes from the service's device list to each Wi-Fi device,
 * then to its active access point, then to that point's name. Each step is a blocking property
 * read, and the first non-empty name wins. Nothing is kept between calls.
 */
#include "wifi_ssid_plugin.h"

#include "platform/method_channel.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace marigold {

namespace {

constexpr auto kService = "org.freedesktop.NetworkManager";
constexpr auto kRootPath = "/org/freedesktop/NetworkManager";
constexpr uint kDeviceTypeWifi = 2;
// NetworkManager answers at once; a hung bus must not hold the window.
constexpr int kCallTimeoutMs = 1000;

// Reads one property through the standard Get call. An error reply, a timeout and an empty reply
// all come back as none, so callers need a single check.
std::optional<QVariant> property(const QDBusConnection &bus, const QString &path, const char *interface,
                                 const char *name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), path,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QString::fromLatin1(interface) << QString::fromLatin1(name);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Get wraps its result in a D-Bus variant; this takes the value out of it.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QList<QDBusObjectPath> objectPaths(const QVariant &value)
{
    // Qt leaves an array of object paths inside a variant undecoded, as a QDBusArgument, which
    // needs qdbus_cast. A value that already holds the list is read directly.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return value.value<QList<QDBusObjectPath>>();
}

} // namespace

std::optional<QString> NetworkManagerSsid::currentSsid() const
{
    if (!_bus.isConnected() || !_bus.interface())
        return std::nullopt;
    // Asking the bus first means no property call is made when the service is not running.
    if (!_bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value())
        return std::nullopt;
    const auto devices = property(_bus, QString::fromLatin1(kRootPath), "org.freedesktop.NetworkManager", "Devices");
    if (!devices)
        return std::nullopt;
    for (const QDBusObjectPath &device : objectPaths(*devices)) {
        const auto type = property(_bus, device.path(), "org.freedesktop.NetworkManager.Device", "DeviceType");
        // A device whose type cannot be read is skipped like one of another type, so one failed
        // read does not end the search.
        if (!type || type->toUInt() != kDeviceTypeWifi)
            continue;
        const auto accessPoint =
            property(_bus, device.path(), "org.freedesktop.NetworkManager.Device.Wireless", "ActiveAccessPoint");
        if (!accessPoint)
            continue;
        const QString apPath = accessPoint->value<QDBusObjectPath>().path();
        // D-Bus has no empty object path; NetworkManager gives "/" for a device without an active
        // access point.
        if (apPath.isEmpty() || apPath == QLatin1String("/"))
            continue;
        const auto ssid = property(_bus, apPath, "org.freedesktop.NetworkManager.AccessPoint", "Ssid");
        // The name arrives as raw bytes and is decoded as UTF-8. An empty one moves the search on
        // to the next device.
        if (ssid && !ssid->toByteArray().isEmpty())
            return QString::fromUtf8(ssid->toByteArray());
    }
    return std::nullopt;
}

WifiSsidPlugin::WifiSsidPlugin(Messenger &messenger, NetworkManagerSsid source)
    : _messenger(messenger), _source(std::move(source))
{
    _messenger.setHandler(QString::fromLatin1(kChannel), [this](const MethodCall &call) {
        if (call.method == QLatin1String("getSsid")) {
            const std::optional<QString> ssid = _source.currentSsid();
            // No network is still a success, with a null value, so the caller can tell it from an
            // unknown method.
            return MethodResult::success(ssid ? QVariant(*ssid) : QVariant());
        }
        if (call.method == QLatin1String("checkPermission") || call.method == QLatin1String("requestPermission"))
            return MethodResult::success(0);
        return MethodResult::notImplemented();
    });
}

WifiSsidPlugin::~WifiSsidPlugin()
{
    // Takes away the handler that captured this before the source it reads is destroyed.
    _messenger.setHandler(QString::fromLatin1(kChannel), {});
}

} // namespace marigold
