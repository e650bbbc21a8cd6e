#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace marigold::accountservice {

// A proxy server on loopback for the demo subscription's nodes to point at,
// as real nodes would point at a provider's servers: an HTTP CONNECT proxy
// that asks for a login, or a SOCKS5 proxy without one.
class ForwardProxy : public QObject {
public:
    enum class Kind { http, socks5 };

    // For http, login is "user:password"; empty means none is asked for.
    ForwardProxy(Kind kind, const QByteArray &login = {});
    bool listen(const QHostAddress &address);
    [[nodiscard]] quint16 port() const { return _server.serverPort(); }

private:
    QTcpServer _server;
    Kind _kind;
    QByteArray _authorization; // the whole Proxy-Authorization value we expect
};

// One client of a forward proxy: reads the handshake, opens the target and
// then carries bytes both ways, reading no faster than the other side takes
// them. Deletes itself when both sides are closed.
class Tunnel : public QObject {
public:
    Tunnel(QTcpSocket *client, ForwardProxy::Kind kind, const QByteArray &authorization, QObject *parent);

private:
    void _onClientData();
    bool _readHttpHandshake();
    bool _readSocksHandshake();
    void _open(const QString &host, quint16 port);
    void _onOpened();
    void _onOpenFailed();
    void _pump(QTcpSocket *from, QTcpSocket *to);
    void _finishIfClosed();
    void _refuse(const QByteArray &answer);

    enum class Stage { greeting, request, opening, open };

    QPointer<QTcpSocket> _client;
    QPointer<QTcpSocket> _upstream;
    ForwardProxy::Kind _kind;
    QByteArray _authorization;
    QByteArray _buffer;
    Stage _stage = Stage::greeting;
    QTimer _openTimeout;
};

} // namespace marigold::accountservice
