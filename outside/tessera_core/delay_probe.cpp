/*
 * Measures how long a URL's first response line takes to arrive through a chosen route. The
 * constructor starts the clock, lets a Dialer open the stream, runs a TLS handshake inside it for
 * https and then sends one GET. Success, socket errors and the timer all end in _finish, which
 * reports once and schedules the object's deletion, so callers must not keep using it afterwards.
 */
#include "delay_probe.h"

#include "outbound.h"

#include <QSslSocket>

#include <algorithm>

namespace marigold::tessera {

DelayProbe::DelayProbe(const RouteDecision &decision, const QUrl &url, int timeoutMs, std::function<void(int)> done,
                       QObject *parent)
    : QObject(parent), _url(url), _done(std::move(done))
{
    _clock.start();
    const bool usable = decision.action == RouteDecision::Action::Direct || decision.action == RouteDecision::Action::Proxy;
    const bool tls = url.scheme() == QLatin1String("https");
    if (!usable || !url.isValid() || url.host().isEmpty() || (!tls && url.scheme() != QLatin1String("http"))
        || (tls && !QSslSocket::supportsSsl())) {
        // Queued, so the callback never runs while the caller is still inside the constructor.
        QMetaObject::invokeMethod(this, [this] { _finish(-1); }, Qt::QueuedConnection);
        return;
    }
    _timeout.setSingleShot(true);
    connect(&_timeout, &QTimer::timeout, this, [this] { _finish(-1); });
    _timeout.start(std::clamp(timeoutMs, 1, 60000));
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    _socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    Dialer *dialer = Dialer::dial(_socket, decision, url.host(), port);
    connect(dialer, &Dialer::failed, this, [this] { _finish(-1); });
    connect(dialer, &Dialer::ready, this, [this, tls] {
        connect(_socket, &QTcpSocket::readyRead, this, &DelayProbe::_onData);
        connect(_socket, &QTcpSocket::errorOccurred, this, [this] { _finish(-1); });
        if (!tls) {
            _sendRequest();
            return;
        }
        // The TLS handshake runs inside the opened stream, so it works the
        // same through every kind of node.
        auto *ssl = static_cast<QSslSocket *>(_socket.data());
        connect(ssl, &QSslSocket::encrypted, this, &DelayProbe::_sendRequest);
        // The socket may be connected to a proxy node, so the certificate is checked against the
        // URL's host instead.
        ssl->setPeerVerifyName(_url.host());
        ssl->startClientEncryption();
    });
}

void DelayProbe::_sendRequest()
{
    const QByteArray path = _url.path(QUrl::FullyEncoded).isEmpty() ? QByteArray("/") : _url.path(QUrl::FullyEncoded).toUtf8();
    const QByteArray query = _url.hasQuery() ? "?" + _url.query(QUrl::FullyEncoded).toUtf8() : QByteArray();
    const QByteArray host = _url.host(QUrl::FullyEncoded).toUtf8()
                            + (_url.port() > 0 ? ":" + QByteArray::number(_url.port()) : QByteArray());
    _socket->write("GET " + path + query + " HTTP/1.1\r\nHost: " + host
                   + "\r\nUser-Agent: TesseraCore\r\nAccept: */*\r\nConnection: close\r\n\r\n");
}

void DelayProbe::_onData()
{
    _response.append(_socket->readAll());
    // A short piece such as "HTT" may still become a status line, so wait for more.
    if (_response.size() < 5 && QByteArray("HTTP/").startsWith(_response))
        return;
    if (!_response.startsWith("HTTP/")) {
        _finish(-1);
        return;
    }
    // The status code is not looked at. A sub-millisecond result is raised to 1, so it never reads
    // as 0.
    if (_response.contains("\r\n"))
        _finish(int(std::max<qint64>(1, _clock.elapsed())));
}

void DelayProbe::_finish(int value)
{
    if (_finished)
        return;
    _finished = true;
    _timeout.stop();
    if (_socket) {
        // Signals are cut first, so abort() cannot call back into the probe.
        _socket->disconnect(this);
        _socket->abort();
    }
    _done(value);
    deleteLater();
}

} // namespace marigold::tessera
