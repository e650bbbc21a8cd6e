#pragma once

#include "core_config.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace marigold::tessera {

// Opens a stream to host:port on the given socket as the route says:
// straight for DIRECT, through a SOCKS5 node, or through an HTTP node's
// CONNECT tunnel (credentials sent up front, as proxies expect). Emits ready
// once the stream carries the target's bytes, or failed. Deletes itself after.
class Dialer : public QObject {
    Q_OBJECT
public:
    static Dialer *dial(QTcpSocket *socket, const RouteDecision &decision, const QString &host, quint16 port);

    // Bytes the target sent right behind the tunnel's answer.
    [[nodiscard]] QByteArray leftover() const { return _leftover; }

Q_SIGNALS:
    void ready();
    void failed(const QString &error);

private:
    Dialer(QTcpSocket *socket, const RouteDecision &decision, const QString &host, quint16 port);
    void _onConnected();
    void _onTunnelAnswer();
    void _finish(const QString &error);

    QPointer<QTcpSocket> _socket;
    RouteDecision _decision;
    QString _host;
    quint16 _port;
    QByteArray _answer;
    QByteArray _leftover;
    bool _done = false;
};

} // namespace marigold::tessera
