#pragma once

#include "core_config.h"

#include <QNetworkProxy>

namespace marigold::tessera {

// The upstream a connection goes through: none for DIRECT, the node itself
// for http (CONNECT tunnel) and socks5 nodes.
[[nodiscard]] inline QNetworkProxy upstreamFor(const RouteDecision &decision)
{
    if (decision.action != RouteDecision::Action::Proxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const ProxyNode &n = decision.node;
    const auto type = n.type == "socks5" ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    QNetworkProxy proxy(type, QString::fromStdString(n.server), quint16(n.port),
                        QString::fromStdString(n.username), QString::fromStdString(n.password));
    return proxy;
}

} // namespace marigold::tessera
