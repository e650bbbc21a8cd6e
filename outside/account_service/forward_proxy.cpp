/*
 * Accepts loopback clients and gives each one a Tunnel, which moves through the stages greeting
 * (SOCKS5 only), request, opening and open. Handshake bytes gather in _buffer until a whole
 * message is there; then _open connects the target and _onOpened answers the client and starts the
 * copying. From then on _pump moves bytes in either direction, driven by readyRead and
 * bytesWritten. Refusals and failures end in _refuse, and _finishIfClosed deletes the tunnel once
 * neither socket is connected.
 */
#include "forward_proxy.h"

#include <QtEndian>

namespace marigold::accountservice {

namespace {

// Bounds how much an HTTP client can make us hold while the blank line that ends its header is
// still missing.
constexpr qsizetype kMaxHandshake = 16 * 1024;
constexpr qint64 kReadBuffer = 64 * 1024;
// Stop reading one side while the other still has this much to send.
constexpr qint64 kHighWater = 256 * 1024;
constexpr int kOpenTimeoutMs = 10000;

QByteArray socksReply(char code)
{
    // Ten bytes: version 5, the reply code, a reserved zero, address type 1 (IPv4), then four
    // address and two port bytes, all zero. The explicit lengths matter, since a plain C string
    // would end at the first zero byte.
    return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

QByteArray httpAnswer(const QByteArray &status, const QByteArray &extra = {})
{
    return "HTTP/1.1 " + status + "\r\n" + extra + "Connection: close\r\nContent-Length: 0\r\n\r\n";
}

} // namespace

ForwardProxy::ForwardProxy(Kind kind, const QByteArray &login) : _kind(kind)
{
    if (!login.isEmpty())
        _authorization = "Basic " + login.toBase64();
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting clients, so the queue is emptied
        // each time.
        while (QTcpSocket *client = _server.nextPendingConnection())
            new Tunnel(client, _kind, _authorization, this);
    });
}

bool ForwardProxy::listen(const QHostAddress &address)
{
    return _server.listen(address, 0);
}

Tunnel::Tunnel(QTcpSocket *client, ForwardProxy::Kind kind, const QByteArray &authorization, QObject *parent)
    : QObject(parent), _client(client), _kind(kind), _authorization(authorization)
{
    // The server owns the socket at first. Taking it over ties its life to the tunnel's.
    client->setParent(this);
    // With a bounded read buffer, unread data stays in the kernel and TCP slows the sender down;
    // without it Qt would read on without limit.
    client->setReadBufferSize(kReadBuffer);
    _stage = kind == ForwardProxy::Kind::http ? Stage::request : Stage::greeting;
    _openTimeout.setSingleShot(true);
    connect(&_openTimeout, &QTimer::timeout, this, &Tunnel::_onOpenFailed);
    connect(client, &QTcpSocket::readyRead, this, &Tunnel::_onClientData);
    connect(client, &QTcpSocket::disconnected, this, [this] {
        // The client may close right after its last bytes, so what is still unread is passed on
        // first. disconnectFromHost sends pending data before it closes, which abort would not.
        if (_upstream && _stage == Stage::open) {
            _upstream->write(_client->readAll());
            _upstream->disconnectFromHost();
        } else if (_upstream) {
            _upstream->abort();
        }
        _finishIfClosed();
    });
    // Data that came with the connection itself.
    if (client->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &Tunnel::_onClientData, Qt::QueuedConnection);
}

void Tunnel::_onClientData()
{
    // While the target is being opened, the client's bytes wait in its socket; _onOpened fetches
    // them. After _refuse this same stage makes us ignore them.
    if (!_client || _stage == Stage::opening)
        return;
    if (_stage == Stage::open) {
        _pump(_client, _upstream);
        return;
    }
    _buffer += _client->readAll();
    if (_kind == ForwardProxy::Kind::http)
        _readHttpHandshake();
    else
        _readSocksHandshake();
}

bool Tunnel::_readHttpHandshake()
{
    // The header may arrive in pieces, so this search runs again over the whole buffer on each new
    // piece.
    const qsizetype end = _buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (_buffer.size() > kMaxHandshake)
            _refuse(httpAnswer("431 Request Header Fields Too Large"));
        return false;
    }
    const QList<QByteArray> lines = _buffer.left(end).split('\n');
    const QList<QByteArray> request = lines.front().trimmed().split(' ');
    if (request.size() != 3 || request[0] != "CONNECT") {
        _refuse(httpAnswer("405 Method Not Allowed", "Allow: CONNECT\r\n"));
        return false;
    }
    if (!_authorization.isEmpty()) {
        bool allowed = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // The header's name is compared without regard to case, its value exactly, including
            // the "Basic " in front.
            if (colon > 0 && lines[i].left(colon).trimmed().toLower() == "proxy-authorization"
                && lines[i].mid(colon + 1).trimmed() == _authorization)
                allowed = true;
        }
        if (!allowed) {
            _refuse(httpAnswer("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"MARIGOLD demo\"\r\n"));
            return false;
        }
    }
    const QByteArray authority = request[1];
    // The last colon splits host and port, because an IPv6 host has colons of its own: "[::1]:443"
    // gives "[::1]" and 443, and the brackets are then taken off.
    const qsizetype colon = authority.lastIndexOf(':');
    bool portOk = false;
    const uint port = colon > 0 ? authority.mid(colon + 1).toUInt(&portOk) : 0;
    QByteArray host = colon > 0 ? authority.left(colon) : QByteArray();
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    if (!portOk || port == 0 || port > 65535 || host.isEmpty()) {
        _refuse(httpAnswer("400 Bad Request"));
        return false;
    }
    // Anything after the blank line already belongs to the tunnelled stream; it stays in _buffer
    // for _onOpened to send.
    _buffer.remove(0, end + 4);
    _open(QString::fromLatin1(host), quint16(port));
    return true;
}

bool Tunnel::_readSocksHandshake()
{
    // The greeting is version, method count and that many method bytes: 05 01 00 offers method 0,
    // no login. It is removed only when complete, and a request that came along with it is then
    // read in the same call.
    if (_stage == Stage::greeting) {
        if (_buffer.size() < 2)
            return false;
        const int methods = quint8(_buffer[1]);
        if (_buffer[0] != 5) {
            _refuse({});
            return false;
        }
        if (_buffer.size() < 2 + methods)
            return false;
        const bool withoutLogin = _buffer.mid(2, methods).contains('\0');
        _buffer.remove(0, 2 + methods);
        if (!withoutLogin) {
            _refuse(QByteArray("\x05\xff", 2));
            return false;
        }
        _client->write(QByteArray("\x05\x00", 2));
        _stage = Stage::request;
    }
    // Five bytes reach the length byte of a host name, at index 4, which the switch needs to work
    // out the full size.
    if (_buffer.size() < 5)
        return false;
    if (_buffer[0] != 5) {
        _refuse({});
        return false;
    }
    const auto *bytes = reinterpret_cast<const uchar *>(_buffer.constData());
    qsizetype length = 0;
    QString host;
    switch (bytes[3]) {
    case 1:
        length = 4 + 4 + 2;
        if (_buffer.size() >= length)
            host = QHostAddress(qFromBigEndian<quint32>(bytes + 4)).toString();
        break;
    case 3:
        // For "localhost" this is 5 + 9 + 2 = 16 bytes, with the port in the last two, at 14 and
        // 15.
        length = 5 + bytes[4] + 2;
        if (_buffer.size() >= length)
            host = QString::fromLatin1(_buffer.mid(5, bytes[4]));
        break;
    case 4:
        length = 4 + 16 + 2;
        if (_buffer.size() >= length)
            host = QHostAddress(bytes + 4).toString();
        break;
    default:
        _refuse(socksReply(0x08));
        return false;
    }
    if (_buffer.size() < length)
        return false;
    // The port is big-endian. It must be read before the remove below, since bytes points into
    // _buffer.
    const quint16 port = qFromBigEndian<quint16>(bytes + length - 2);
    // Command 1 is CONNECT. Others are refused with code 7, but only after the whole request has
    // arrived.
    if (bytes[1] != 1) {
        _refuse(socksReply(0x07));
        return false;
    }
    _buffer.remove(0, length);
    _open(host, port);
    return true;
}

void Tunnel::_open(const QString &host, quint16 port)
{
    _stage = Stage::opening;
    _upstream = new QTcpSocket(this);
    _upstream->setReadBufferSize(kReadBuffer);
    connect(_upstream, &QTcpSocket::connected, this, &Tunnel::_onOpened);
    // Only failures to open are handled here; once the tunnel is open, a lost connection arrives
    // through disconnected.
    connect(_upstream, &QTcpSocket::errorOccurred, this, [this] {
        if (_stage == Stage::opening)
            _onOpenFailed();
    });
    connect(_upstream, &QTcpSocket::disconnected, this, [this] {
        if (_client && _stage == Stage::open) {
            _client->write(_upstream->readAll());
            _client->disconnectFromHost();
        }
        _finishIfClosed();
    });
    // The ten seconds cover both the name lookup and the connection attempt.
    _openTimeout.start(kOpenTimeoutMs);
    _upstream->connectToHost(host, port);
}

void Tunnel::_onOpened()
{
    _openTimeout.stop();
    if (!_client)
        return;
    // The reply must go out before any byte of the target, or the client would take tunnelled data
    // for the answer.
    _client->write(_kind == ForwardProxy::Kind::http ? QByteArray("HTTP/1.1 200 Connection established\r\n\r\n")
                                                     : socksReply(0x00));
    _stage = Stage::open;
    // These early bytes precede what still waits in the client's socket, so they are written
    // before the first _pump.
    _upstream->write(_buffer);
    _buffer.clear();
    connect(_upstream, &QTcpSocket::readyRead, this, [this] { _pump(_upstream, _client); });
    // When _pump stops at the high-water mark, no new readyRead may come for data already
    // buffered. Progress in writing to the slow side is what restarts it.
    connect(_client, &QTcpSocket::bytesWritten, this, [this] { _pump(_upstream, _client); });
    connect(_upstream, &QTcpSocket::bytesWritten, this, [this] { _pump(_client, _upstream); });
    // Data that arrived during opening has already had its readyRead signal, so both directions
    // are started by hand.
    _pump(_client, _upstream);
    _pump(_upstream, _client);
}

void Tunnel::_onOpenFailed()
{
    if (_stage != Stage::opening)
        return;
    _openTimeout.stop();
    if (_upstream)
        _upstream->abort();
    _refuse(_kind == ForwardProxy::Kind::http ? httpAnswer("502 Bad Gateway") : socksReply(0x05));
}

void Tunnel::_pump(QTcpSocket *from, QTcpSocket *to)
{
    if (!from || !to)
        return;
    // The limit is checked before each chunk, so the queue can pass 256 KiB by at most one read of
    // 64 KiB.
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < kHighWater)
        to->write(from->read(kReadBuffer));
}

void Tunnel::_refuse(const QByteArray &answer)
{
    _stage = Stage::opening; // read nothing more
    if (!_client)
        return;
    // An empty answer closes without a word, as for a client that does not speak SOCKS version 5.
    if (!answer.isEmpty())
        _client->write(answer);
    _client->disconnectFromHost();
    _finishIfClosed();
}

void Tunnel::_finishIfClosed()
{
    const auto closed = [](const QTcpSocket *s) { return !s || s->state() == QAbstractSocket::UnconnectedState; };
    // A target that was never opened counts as closed. Deletion is deferred because this runs
    // inside signals of sockets the tunnel owns.
    if (closed(_client) && closed(_upstream))
        deleteLater();
}

} // namespace marigold::accountservice
