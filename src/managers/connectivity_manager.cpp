/*
 * Follows the network connection and keeps the current Wi-Fi name in the state container.
 * NetworkInformationSource translates Qt's reachability and transport medium into ConnectionKind
 * values, and publish passes them on only when they differ from the last ones. ConnectivityManager
 * reacts to each such change by reading the SSID on Wi-Fi or clearing it otherwise, then calls its
 * callback. The SSID read is asynchronous, so every change renews the life guard to make earlier
 * reads out of date.
 */
#include "managers/connectivity_manager.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "common/timing.h"
#include "managers/wifi_ssid_manager.h"
#include "providers/runtime_providers.h"

#include <QNetworkInformation>

namespace marigold {

QString connectionKindName(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::wifi:
        return QStringLiteral("wifi");
    case ConnectionKind::ethernet:
        return QStringLiteral("ethernet");
    case ConnectionKind::mobile:
        return QStringLiteral("mobile");
    case ConnectionKind::bluetooth:
        return QStringLiteral("bluetooth");
    case ConnectionKind::other:
        return QStringLiteral("other");
    case ConnectionKind::none:
        break;
    }
    // Reached for none, and also for a value outside the enumerators.
    return QStringLiteral("none");
}

void ConnectivitySource::publish(const QList<ConnectionKind> &kinds)
{
    // Both medium and reachability signals can fire for one network change; comparing with the
    // last list lets only the first equal result through.
    if (_last == kinds)
        return;
    // Stored before the signal goes out, so a slot that causes another publish of the same kinds
    // does not emit again.
    _last = kinds;
    Q_EMIT changed(kinds);
}

namespace {

QList<ConnectionKind> kindsOf(const QNetworkInformation &info)
{
    // Disconnected is tested first and wins over whatever medium is reported. Every other
    // reachability, including Unknown, goes on to the medium.
    if (info.reachability() == QNetworkInformation::Reachability::Disconnected)
        return {ConnectionKind::none};
    switch (info.transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectionKind::wifi};
    case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectionKind::ethernet};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectionKind::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {ConnectionKind::bluetooth};
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    // A connection whose medium is not known counts as other, not as none. This is what a backend
    // that reports only reachability leads to while connected.
    return {ConnectionKind::other};
}

} // namespace

NetworkInformationSource::NetworkInformationSource(QObject *parent) : ConnectivitySource(parent)
{
    // A backend that knows the medium is preferred; the second load runs only if the first fails
    // and settles for reachability alone.
    _available = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium)
                 || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation *info = QNetworkInformation::instance();
    // Without a backend nothing is connected and no first refresh is queued, so this source
    // publishes nothing by itself.
    if (!_available || !info) {
        _available = false;
        commonPrint().log(QStringLiteral("connectivity: no backend"), LogLevel::warning);
        return;
    }
    connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkInformationSource::_refresh);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkInformationSource::_refresh);
    // The present state first, once whoever made the source has subscribed.
    QMetaObject::invokeMethod(this, &NetworkInformationSource::_refresh, Qt::QueuedConnection);
}

void NetworkInformationSource::_refresh()
{
    if (const QNetworkInformation *info = QNetworkInformation::instance())
        publish(kindsOf(*info));
}

// The container and the Wi-Fi manager are kept as references and must outlive this object. The
// source is not kept, only connected, and Qt drops the connection when either side is destroyed.
ConnectivityManager::ConnectivityManager(StateContainer &container, ConnectivitySource &source, WifiSsidManager &wifi,
                                         OnChanged onConnectivityChanged, QObject *parent)
    : QObject(parent)
    , _container(container)
    , _wifi(wifi)
    , _onConnectivityChanged(std::move(onConnectivityChanged))
{
    connect(&source, &ConnectivitySource::changed, this, &ConnectivityManager::_onChanged);
}

QCoro::Task<void> ConnectivityManager::_readSsid(LifeGuard life)
{
    const std::optional<QString> ssid = co_await _wifi.getSsid();
    // Tested before any member is used after the wait. If another change arrived meanwhile, this
    // read belongs to the earlier network and its result is dropped.
    if (!life.current())
        co_return;
    _container.set(currentSSIDProvider, ssid);
    commonPrint().log(QStringLiteral("Wi-fi SSID: %1 ").arg(ssid.value_or(QStringLiteral("null"))), LogLevel::info);
}

void ConnectivityManager::_onChanged(const QList<ConnectionKind> &kinds)
{
    // Renewed for every change, not only for Wi-Fi: on a switch from Wi-Fi to ethernet, a read
    // still under way must not put the old name back after it has been cleared below.
    const LifeGuard life = _life.renew();
    if (kinds.contains(ConnectionKind::wifi))
        detachTask(_readSsid(life), QStringLiteral("getSsid"));
    else
        _container.set(currentSSIDProvider, std::optional<QString>());
    // The callback does not wait for the SSID read, so on Wi-Fi currentSSIDProvider may still hold
    // the previous value when it runs.
    if (_onConnectivityChanged)
        _onConnectivityChanged(kinds);
}

} // namespace marigold
