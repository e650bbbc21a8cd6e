/*
 * Connects a socket to a target as the route decision says and reports the outcome once. The
 * constructor picks the first hop and starts connecting; for an HTTP node _onConnected then asks
 * for a tunnel and _onTunnelAnswer reads the reply, while the other routes are finished as soon as
 * the socket connects. Success and failure both end in _finish.
 */
#include "outbound.h"

#include <QNetworkProxy>

namespace marigold::tessera {

namespace {
constexpr int kMaxAnswer = 16 * 1024;
}

Dialer *Dialer::dial(QTcpSocket *socket, const RouteDecision &decision, const QString &host, quint16 port)
{
    return new Dialer(socket, decision, host, port);
}

// The socket becomes the parent, so deleting it also ends a dial in progress.
Dialer::Dialer(QTcpSocket *socket, const RouteDecision &decision, const QString &host, quint16 port)
    : QObject(socket), _socket(socket), _decision(decision), _host(host), _port(port)
{
    connect(socket, &QTcpSocket::connected, this, &Dialer::_onConnected);
    // Also covers a proxy that hangs up before answering, since Qt reports a remote close as an
    // error.
    connect(socket, &QTcpSocket::errorOccurred, this, [this] { _finish(_socket->errorString()); });
    const ProxyNode &node = decision.node;
    const bool viaNode = decision.action == RouteDecision::Action::Proxy;
    // Qt does the SOCKS5 handshake itself, so connected already means the target was reached.
    if (viaNode && node.type == "socks5") {
        socket->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QString::fromStdString(node.server),
                                       quint16(node.port), QString::fromStdString(node.username),
                                       QString::fromStdString(node.password)));
        socket->connectToHost(host, port);
        return;
    }
    // Set explicitly, or the socket would follow an application-wide proxy.
    socket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    if (viaNode)
        socket->connectToHost(QString::fromStdString(node.server), quint16(node.port));
    else
        socket->connectToHost(host, port);
}

void Dialer::_onConnected()
{
    const bool httpNode = _decision.action == RouteDecision::Action::Proxy && _decision.node.type == "http";
    if (!httpNode) {
        _finish({});
        return;
    }
    // An IPv6 address needs brackets to keep its colons apart from the port: ::1 and 443 give
    // [::1]:443.
    QByteArray target = _host.contains(':') ? "[" + _host.toUtf8() + "]" : _host.toUtf8();
    target += ":" + QByteArray::number(_port);
    QByteArray request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    const ProxyNode &node = _decision.node;
    if (!node.username.empty() || !node.password.empty())
        request += "Proxy-Authorization: Basic "
                   + QByteArray::fromStdString(node.username + ":" + node.password).toBase64() + "\r\n";
    request += "\r\n";
    connect(_socket, &QTcpSocket::readyRead, this, &Dialer::_onTunnelAnswer);
    _socket->write(request);
}

void Dialer::_onTunnelAnswer()
{
    // The answer may arrive in pieces, so it is collected until the blank line that ends the head.
    _answer.append(_socket->readAll());
    const int end = _answer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (_answer.size() > kMaxAnswer)
            _finish(QStringLiteral("the proxy's answer is too long"));
        return;
    }
    const QByteArray status = _answer.left(_answer.indexOf("\r\n"));
    const QList<QByteArray> parts = status.split(' ');
    // "HTTP/1.1 200 OK" gives 200; a missing or non-numeric code gives 0 and is refused below.
    const int code = parts.size() > 1 ? parts[1].toInt() : 0;
    if (!status.startsWith("HTTP/") || code < 200 || code > 299) {
        _finish(QStringLiteral("proxy %1 answered: %2")
                    .arg(QString::fromStdString(_decision.node.name), QString::fromUtf8(status)));
        return;
    }
    _leftover = _answer.mid(end + 4);
    _finish({});
}

void Dialer::_finish(const QString &error)
{
    // An error can follow a result already reported; the first one wins.
    if (_done)
        return;
    _done = true;
    if (_socket)
        _socket->disconnect(this);
    if (error.isEmpty())
        Q_EMIT ready();
    else
        Q_EMIT failed(error);
    // Deferred, so slots of ready can still call leftover().
    deleteLater();
}

} // namespace marigold::tessera
