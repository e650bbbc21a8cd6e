/*
 * Sends each request as a method name through _call and turns the loosely typed reply into an
 * optional name or a permission.
 */
#include "managers/wifi_ssid_manager.h"

#include "platform/method_channel.h"

namespace marigold {

WifiSsidManager &WifiSsidManager::instance()
{
    static WifiSsidManager manager;
    return manager;
}

QCoro::Task<QVariant> WifiSsidManager::_call(QString method)
{
    // A plugged-in function takes over completely: the messenger is not consulted, so no handler
    // is needed.
    if (_invoke)
        co_return co_await _invoke(std::move(method));
    const MethodChannel channel(QString::fromLatin1(kChannel));
    // Asked first, so a missing handler reaches the caller as its own error type and not as an
    // empty reply.
    if (!messenger().hasHandler(channel.name()))
        throw WifiSsidUnavailable();
    co_return channel.invokeValue(method);
}

QCoro::Task<std::optional<QString>> WifiSsidManager::getSsid()
{
    const QVariant reply = co_await _call(QStringLiteral("getSsid"));
    // A reply that is null or no text means no known name, not an error.
    if (reply.isNull() || !reply.canConvert<QString>())
        co_return std::nullopt;
    co_return reply.toString();
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::checkPermission()
{
    co_return permissionFrom(co_await _call(QStringLiteral("checkPermission")));
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::requestPermission()
{
    co_return permissionFrom(co_await _call(QStringLiteral("requestPermission")));
}

WifiSsidPermission WifiSsidManager::permissionFrom(const QVariant &reply)
{
    bool ok = false;
    const int position = reply.toInt(&ok);
    // A failed conversion yields 0, which is the position of granted, so null and non-numeric
    // replies must be turned away before the switch.
    if (reply.isNull() || !ok)
        return WifiSsidPermission::denied;
    switch (position) {
    case 0:
        return WifiSsidPermission::granted;
    case 2:
        return WifiSsidPermission::permanentlyDenied;
    // Takes position 1 and unknown ones alike: a reply of 7 is denied.
    default:
        return WifiSsidPermission::denied;
    }
}

} // namespace marigold
