/*
 * Serves SOCKS5 and HTTP proxy clients on one listening port. MixedPort accepts sockets and gives
 * each its own ProxySession, which picks the protocol from the first byte and moves through its
 * stages as bytes gather in _in. Each kind of request ends in _open, which asks the route hook for
 * a decision and either answers with an error or dials. Once connected, _pump relays both ways
 * until the sockets close, and finished tells MixedPort to drop the session.
 */
#include "mixed_port.h"

#include "outbound.h"

#include <QHostAddress>
#include <QUuid>
#include <QtEndian>

namespace marigold::tessera {

namespace {

constexpr int kMaxHead = 64 * 1024;
// With this limit Qt stops reading from the system when the buffer is full, so TCP itself slows a
// fast sender down.
constexpr qint64 kReadBuffer = 256 * 1024;
// Serves two purposes in _pump: relaying pauses while this much is still unsent to the receiver,
// and one read takes no more than this.
constexpr qint64 kMaxPending = 1024 * 1024;
constexpr int kConnectTimeoutMs = 10000;

// SOCKS5 reply codes
constexpr quint8 kSocksOk = 0x00;
constexpr quint8 kSocksFailure = 0x01;
constexpr quint8 kSocksNotAllowed = 0x02;
constexpr quint8 kSocksHostUnreachable = 0x04;
constexpr quint8 kSocksRefused = 0x05;
constexpr quint8 kSocksCommandUnsupported = 0x07;
constexpr quint8 kSocksAddressUnsupported = 0x08;

// Builds the ten-byte answer: version, code, a reserved byte, address type IPv4, then a zero
// address and port, since the real bound address is not reported. The explicit lengths are needed
// because the literals contain zero bytes.
QByteArray socksReply(quint8 code)
{
    QByteArray r("\x05", 1);
    r.append(char(code));
    r.append("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
    return r;
}

// "host", "host:port", "[v6]" or "[v6]:port"; without a port the default
// applies, and 0 means a port is required.
bool splitHostPort(const QByteArray &authority, quint16 defaultPort, QString *host, quint16 *port)
{
    QByteArray h = authority;
    QByteArray p;
    // Brackets keep the colons of an IPv6 address apart from the port: "[::1]:443" gives host
    // "::1", tail ":443" and port 443.
    if (authority.startsWith('[')) {
        const int close = authority.indexOf(']');
        if (close < 0)
            return false;
        h = authority.mid(1, close - 1);
        const QByteArray tail = authority.mid(close + 1);
        if (!tail.isEmpty() && !tail.startsWith(':'))
            return false;
        p = tail.mid(1);
    } else if (const int colon = authority.lastIndexOf(':'); colon >= 0) {
        h = authority.left(colon);
        p = authority.mid(colon + 1);
    }
    // An empty port, as in "example.com" or "example.com:", keeps the default. With a default of 0
    // it then fails the check below, which is how CONNECT insists on a port.
    uint number = defaultPort;
    if (!p.isEmpty()) {
        bool ok = false;
        number = p.toUInt(&ok);
        if (!ok)
            return false;
    }
    if (number == 0 || number > 65535 || h.isEmpty())
        return false;
    *host = QString::fromUtf8(h);
    *port = quint16(number);
    return true;
}

QString describe(const RouteDecision &d)
{
    QString via;
    switch (d.action) {
    case RouteDecision::Action::Direct:
        via = QStringLiteral("DIRECT");
        break;
    case RouteDecision::Action::Reject:
        via = QStringLiteral("REJECT");
        break;
    default:
        // The chain lists the innermost entry first, so back() is the outermost group: chains
        // {"A", "Auto", "Main"} with node "A" give "Main[A]".
        via = QString::fromStdString(d.chains.empty() ? d.node.name : d.chains.back()) + "["
              + QString::fromStdString(d.node.name) + "]";
    }
    QString rule = QString::fromStdString(d.rule);
    if (!d.rulePayload.empty())
        rule += "(" + QString::fromStdString(d.rulePayload) + ")";
    return "match " + rule + " using " + via;
}

} // namespace

ProxySession::ProxySession(QTcpSocket *client, const ProxyHooks &hooks, QObject *parent)
    : QObject(parent), _client(client), _hooks(hooks)
{
    // The socket arrives as a child of the server; taking it over ties its lifetime to the
    // session.
    _client->setParent(this);
    _client->setReadBufferSize(kReadBuffer);
    // Bytes that came in before this connection was made cause no signal here; the queued call at
    // the end picks them up.
    connect(_client, &QTcpSocket::readyRead, this, &ProxySession::_onClientData);
    // A drained write queue may allow relaying again after _pump held back.
    connect(_client, &QTcpSocket::bytesWritten, this, &ProxySession::_pump);
    connect(_client, &QTcpSocket::disconnected, this, &ProxySession::_onDisconnected);
    _connectTimer.setSingleShot(true);
    connect(&_connectTimer, &QTimer::timeout, this, [this] { _onRemoteFailed(QStringLiteral("connection timed out")); });
    // Queued, so whoever made the session is listening before it can finish.
    QMetaObject::invokeMethod(this, &ProxySession::_onClientData, Qt::QueuedConnection);
}

void ProxySession::close()
{
    // Set before the aborts, so the disconnect signals they raise do not try to relay buffered
    // data.
    _stage = Stage::Done;
    if (_remote)
        _remote->abort();
    _client->abort();
    // Sockets that were already closed raise no signal on abort(), so the end is handled directly
    // as well. This can emit finished more than once.
    _onDisconnected();
}

void ProxySession::_onClientData()
{
    if (_stage == Stage::Piping) {
        _pump();
        return;
    }
    if (_stage == Stage::Done)
        return;
    // Each parser leaves _in untouched until its message is complete, then removes just that
    // message. While connecting, no parser runs and early client data simply gathers here.
    _in.append(_client->readAll());
    if (_stage == Stage::Detect && !_in.isEmpty())
        _stage = quint8(_in.at(0)) == 0x05 ? Stage::SocksGreeting : Stage::HttpHead;
    // Separate ifs in protocol order rather than else branches: a parser can advance the stage,
    // and the next message may already be in the buffer. A greeting and a request sent together
    // are handled in one pass.
    if (_stage == Stage::SocksGreeting)
        _parseSocksGreeting();
    if (_stage == Stage::SocksAuth)
        _parseSocksAuth();
    if (_stage == Stage::SocksRequest)
        _parseSocksRequest();
    if (_stage == Stage::HttpHead)
        _parseHttpHead();
}

void ProxySession::_parseSocksGreeting()
{
    // The second byte counts the methods that follow: 05 02 00 02 offers two and needs four bytes
    // in total.
    if (_in.size() < 2 || _in.size() < 2 + quint8(_in.at(1)))
        return;
    const int count = quint8(_in.at(1));
    const QByteArray methods = _in.mid(2, count);
    _in.remove(0, 2 + count);
    _kind = Kind::Socks;
    const bool login = _hooks.needsAuth(_client->peerAddress());
    // The one method that fits the peer's address must be on offer: 02 (password) if it has to log
    // in, 00 (none) if not. There is no falling back to the other.
    if (!methods.contains(login ? '\x02' : '\x00')) {
        _client->write(QByteArray("\x05\xff", 2));
        _stage = Stage::Done;
        // Qt sends queued data before closing, so the refusal still reaches the client.
        _client->disconnectFromHost();
        return;
    }
    _client->write(login ? QByteArray("\x05\x02", 2) : QByteArray("\x05\x00", 2));
    _stage = login ? Stage::SocksAuth : Stage::SocksRequest;
}

// Username and password, one byte of length before each.
void ProxySession::_parseSocksAuth()
{
    if (_in.size() < 2)
        return;
    const int userLength = quint8(_in.at(1));
    // The password's length byte sits right after the user name. For 01 02 'a' 'b' 01 'c' the user
    // length is 2, the password length is read at index 4, and the whole message is 3 + 2 + 1 = 6
    // bytes.
    if (_in.size() < 3 + userLength)
        return;
    const int passwordLength = quint8(_in.at(2 + userLength));
    if (_in.size() < 3 + userLength + passwordLength)
        return;
    const std::string user = _in.mid(2, userLength).toStdString();
    const std::string password = _in.mid(3 + userLength, passwordLength).toStdString();
    _in.remove(0, 3 + userLength + passwordLength);
    if (!_hooks.checkCredentials(user, password)) {
        _hooks.log("warning", "[TCP] " + _client->peerAddress().toString().toStdString() + " failed to log in to the mixed port");
        // The login exchange has its own version byte, 01, unlike the 05 of the other messages;
        // any status but 00 means failure.
        _client->write(QByteArray("\x01\x01", 2));
        _stage = Stage::Done;
        _client->disconnectFromHost();
        return;
    }
    _client->write(QByteArray("\x01\x00", 2));
    _stage = Stage::SocksRequest;
}

void ProxySession::_parseSocksRequest()
{
    // Five bytes, because a domain name's length is at index 4 and is read before the total is
    // known.
    if (_in.size() < 5)
        return;
    const quint8 command = quint8(_in.at(1));
    const quint8 type = quint8(_in.at(3));
    int length = 0;
    if (type == 0x01)
        length = 4 + 4 + 2;
    else if (type == 0x04)
        length = 4 + 16 + 2;
    else if (type == 0x03)
        length = 4 + 1 + quint8(_in.at(4)) + 2;
    else {
        // Without a known address type the request's length cannot be worked out, so it is refused
        // before the rest is read.
        _fail({}, kSocksAddressUnsupported, {});
        return;
    }
    if (_in.size() < length)
        return;
    QString host;
    if (type == 0x01)
        host = QHostAddress(qFromBigEndian<quint32>(_in.constData() + 4)).toString();
    else if (type == 0x04)
        host = QHostAddress(reinterpret_cast<const quint8 *>(_in.constData() + 4)).toString();
    else
        host = QString::fromUtf8(_in.mid(5, quint8(_in.at(4))));
    const quint16 port = qFromBigEndian<quint16>(_in.constData() + length - 2);
    _in.remove(0, length);
    // CONNECT is the one command served.
    if (command != 0x01) {
        _fail({}, kSocksCommandUnsupported, {});
        return;
    }
    _open(host, port);
}

void ProxySession::_parseHttpHead()
{
    const int end = _in.indexOf("\r\n\r\n");
    if (end < 0) {
        // The limit applies while the blank line is still missing, which stops a client from
        // growing the buffer with an endless head.
        if (_in.size() > kMaxHead)
            _fail("431 Request Header Fields Too Large", 0, QStringLiteral("request head too large"));
        return;
    }
    const QList<QByteArray> lines = _in.left(end).split('\n');
    // What follows the blank line, such as a request body, stays in _in and is sent on after the
    // connection opens.
    _in.remove(0, end + 4);
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/")) {
        _fail("400 Bad Request", 0, QStringLiteral("not an HTTP request"));
        return;
    }
    if (_hooks.needsAuth(_client->peerAddress())) {
        QByteArray credentials;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (line.toLower().startsWith("proxy-authorization:")) {
                // 20 is the length of "proxy-authorization:" and, below, 6 that of "basic ".
                const QByteArray value = line.mid(20).trimmed();
                if (value.toLower().startsWith("basic "))
                    credentials = QByteArray::fromBase64(value.mid(6).trimmed());
            }
        }
        // The first colon divides the two, so a password may contain colons: "ann:b:c" is user
        // "ann" with password "b:c".
        const int colon = credentials.indexOf(':');
        if (colon < 0 || !_hooks.checkCredentials(credentials.left(colon).toStdString(), credentials.mid(colon + 1).toStdString())) {
            // A request without credentials is not logged as a failed login, since clients
            // commonly wait for a 407 before sending any.
            if (!credentials.isEmpty())
                _hooks.log("warning", "[TCP] " + _client->peerAddress().toString().toStdString() + " failed to log in to the mixed port");
            _fail("407 Proxy Authentication Required", 0, QStringLiteral("log in to use this proxy"),
                  "Proxy-Authenticate: Basic realm=\"TesseraCore\"\r\n");
            return;
        }
    }
    QString host;
    quint16 port = 0;
    if (request[0] == "CONNECT") {
        _kind = Kind::HttpConnect;
        if (!splitHostPort(request[1], 0, &host, &port)) {
            _fail("400 Bad Request", 0, QStringLiteral("CONNECT needs host:port"));
            return;
        }
        _open(host, port);
        return;
    }
    _kind = Kind::HttpPlain;
    // The target is passed on byte for byte; only the scheme and authority go.
    const QByteArray target = request[1];
    const int schemeEnd = target.indexOf("://");
    const QByteArray rest = schemeEnd < 0 ? QByteArray() : target.mid(schemeEnd + 3);
    int authorityEnd = rest.size();
    for (const char c : {'/', '?', '#'})
        if (const int at = rest.indexOf(c); at >= 0 && at < authorityEnd)
            authorityEnd = at;
    QByteArray authority = rest.left(authorityEnd);
    authority = authority.mid(authority.lastIndexOf('@') + 1);
    if (target.left(schemeEnd).toLower() != "http" || !splitHostPort(authority, 80, &host, &port)) {
        _fail("400 Bad Request", 0, QStringLiteral("this is a proxy port: send an absolute http:// URL or CONNECT"));
        return;
    }
    QByteArray path = rest.mid(authorityEnd);
    if (const int fragment = path.indexOf('#'); fragment >= 0)
        path.truncate(fragment);
    if (!path.startsWith('/'))
        path.prepend('/');
    // One request per connection upstream keeps the stream simple to relay.
    _head = request[0] + " " + path + " " + request[2] + "\r\n";
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        // These headers concern the hop between client and proxy. Passing them on would reveal the
        // proxy login to the server and could contradict the "Connection: close" added below.
        if (name == "proxy-connection" || name == "proxy-authorization" || name == "connection" || name == "keep-alive")
            continue;
        _head += line + "\r\n";
    }
    _head += "Connection: close\r\n\r\n";
    _open(host, port);
}

void ProxySession::_open(const QString &host, quint16 port)
{
    _host = host;
    _port = port;
    _start = QDateTime::currentDateTimeUtc();
    // Decided once per session; logging, dialing, traffic accounting and the request report all
    // use this stored result.
    _decision = _hooks.route(host.toStdString());
    const QString line = QStringLiteral("[TCP] %1:%2 --> %3:%4 ")
                             .arg(_client->peerAddress().toString())
                             .arg(_client->peerPort())
                             .arg(host)
                             .arg(port);
    switch (_decision.action) {
    // A refused connection is logged as a warning and gets no request report, while one rejected
    // by a rule is reported like any other request.
    case RouteDecision::Action::Refuse:
        _hooks.log("warning", (line + "refused: " + QString::fromStdString(_decision.refuseReason)).toStdString());
        _fail("502 Bad Gateway", kSocksFailure, QString::fromStdString(_decision.refuseReason));
        return;
    case RouteDecision::Action::Reject:
        _hooks.log("info", (line + describe(_decision)).toStdString());
        _reportRequest();
        _fail("403 Forbidden", kSocksNotAllowed, QStringLiteral("rejected by rule"));
        return;
    default:
        break;
    }
    _hooks.log("info", (line + describe(_decision)).toStdString());
    _reportRequest();
    _stage = Stage::Connecting;
    _remote = new QTcpSocket(this);
    _remote->setReadBufferSize(kReadBuffer);
    Dialer *dialer = Dialer::dial(_remote, _decision, host, port);
    connect(dialer, &Dialer::ready, this, [this, dialer] { _onRemoteConnected(dialer->leftover()); });
    connect(dialer, &Dialer::failed, this, &ProxySession::_onRemoteFailed);
    // One timer covers the whole dial, including any handshake with a proxy node.
    _connectTimer.start(kConnectTimeoutMs);
}

void ProxySession::_onRemoteConnected(const QByteArray &leftover)
{
    _connectTimer.stop();
    _stage = Stage::Piping;
    // Connected no earlier than this, so the session does not take bytes that the dialer still
    // needs for its own handshake.
    connect(_remote, &QTcpSocket::readyRead, this, &ProxySession::_pump);
    connect(_remote, &QTcpSocket::bytesWritten, this, &ProxySession::_pump);
    connect(_remote, &QTcpSocket::disconnected, this, &ProxySession::_onDisconnected);
    // SOCKS and CONNECT clients wait for this answer before using the tunnel, and it must precede
    // any relayed byte. A plain HTTP client gets no answer of its own; its rewritten head goes to
    // the server instead.
    switch (_kind) {
    case Kind::Socks:
        _client->write(socksReply(kSocksOk));
        break;
    case Kind::HttpConnect:
        _client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        break;
    case Kind::HttpPlain:
        _remote->write(_head);
        _hooks.onTraffic(_decision.action == RouteDecision::Action::Proxy, _head.size(), 0);
        break;
    }
    // Bytes the client sent right behind its request go out first.
    if (!_in.isEmpty()) {
        _remote->write(_in);
        _hooks.onTraffic(_decision.action == RouteDecision::Action::Proxy, _in.size(), 0);
        _in.clear();
    }
    // Data the dialer had already read belongs to the client and goes out before _pump reads more,
    // which keeps the stream in order.
    if (!leftover.isEmpty()) {
        _client->write(leftover);
        _hooks.onTraffic(_decision.action == RouteDecision::Action::Proxy, 0, leftover.size());
    }
    // Data may have arrived before the signals were connected, and no new signal is due for it.
    _pump();
}

void ProxySession::_onRemoteFailed(const QString &error)
{
    // The timer and the dialer can both report a failure; the first one leaves the Connecting
    // stage and later ones are ignored.
    if (_stage != Stage::Connecting)
        return;
    _connectTimer.stop();
    _hooks.log("warning", QStringLiteral("[TCP] dial %1:%2 failed: %3").arg(_host).arg(_port).arg(error).toStdString());
    // Chosen by the message text, which the session's own timer matches with "connection timed
    // out". That gives 504 or SOCKS code 04; other errors give 502 or 05.
    const bool timedOut = error.contains(QLatin1String("timed out"));
    if (_remote)
        _remote->abort();
    _fail(timedOut ? "504 Gateway Timeout" : "502 Bad Gateway", timedOut ? kSocksHostUnreachable : kSocksRefused, error);
}

void ProxySession::_fail(const QByteArray &httpStatus, quint8 socksCode, const QString &body, const QByteArray &extraHeaders)
{
    _stage = Stage::Done;
    // HTTP callers pass 0 as the SOCKS code, and the two codes tested here come from SOCKS
    // requests, whose callers leave the HTTP status empty.
    if (_kind == Kind::Socks || socksCode == kSocksAddressUnsupported || socksCode == kSocksCommandUnsupported) {
        _client->write(socksReply(socksCode));
    } else {
        const QByteArray text = body.toUtf8() + "\n";
        _client->write("HTTP/1.1 " + httpStatus + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                       + QByteArray::number(text.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + text);
    }
    _client->disconnectFromHost();
    // A client that is already gone raises no further signal, so the session has to be finished
    // from here.
    if (_client->state() == QAbstractSocket::UnconnectedState)
        _onDisconnected();
}

// Runs on new data and on drained writes from either socket. Each direction moves one chunk if its
// receiver is connected and has less than kMaxPending unsent; otherwise the data waits in the
// sender's read buffer until bytesWritten brings control back here.
void ProxySession::_pump()
{
    if (_stage != Stage::Piping || !_remote)
        return;
    const bool viaProxy = _decision.action == RouteDecision::Action::Proxy;
    if (_remote->state() == QAbstractSocket::ConnectedState && _remote->bytesToWrite() < kMaxPending
        && _client->bytesAvailable() > 0) {
        const QByteArray up = _client->read(kMaxPending);
        _remote->write(up);
        _hooks.onTraffic(viaProxy, up.size(), 0);
    }
    if (_client->state() == QAbstractSocket::ConnectedState && _client->bytesToWrite() < kMaxPending
        && _remote->bytesAvailable() > 0) {
        const QByteArray down = _remote->read(kMaxPending);
        _client->write(down);
        _hooks.onTraffic(viaProxy, 0, down.size());
    }
}

void ProxySession::_onDisconnected()
{
    // Hand on what is still buffered, then close the other side once written.
    if (_stage == Stage::Piping && _remote) {
        const bool viaProxy = _decision.action == RouteDecision::Action::Proxy;
        if (_client->bytesAvailable() > 0 && _remote->state() == QAbstractSocket::ConnectedState) {
            const QByteArray up = _client->readAll();
            _remote->write(up);
            _hooks.onTraffic(viaProxy, up.size(), 0);
        }
        if (_remote->bytesAvailable() > 0 && _client->state() == QAbstractSocket::ConnectedState) {
            const QByteArray down = _remote->readAll();
            _client->write(down);
            _hooks.onTraffic(viaProxy, 0, down.size());
        }
    }
    // When one side is closed the other is shut down too. disconnectFromHost() writes out queued
    // data first, so this function usually runs again when that side has closed.
    if (_client->state() != QAbstractSocket::UnconnectedState
        && (!_remote || _remote->state() == QAbstractSocket::UnconnectedState))
        _client->disconnectFromHost();
    if (_remote && _remote->state() != QAbstractSocket::UnconnectedState
        && _client->state() == QAbstractSocket::UnconnectedState)
        _remote->disconnectFromHost();
    const bool clientDone = _client->state() == QAbstractSocket::UnconnectedState;
    const bool remoteDone = !_remote || _remote->state() == QAbstractSocket::UnconnectedState;
    // A session being dialed is left out, since its remote socket may look unconnected merely
    // because dialing has not got far. If the client leaves at that point, the next branch cancels
    // the timer and the dial.
    if (clientDone && remoteDone && _stage != Stage::Connecting) {
        _stage = Stage::Done;
        Q_EMIT finished();
    } else if (clientDone && _stage == Stage::Connecting) {
        _connectTimer.stop();
        _stage = Stage::Done;
        if (_remote)
            _remote->abort();
        Q_EMIT finished();
    }
}

void ProxySession::_reportRequest()
{
    const QHostAddress destination(_host);
    Json metadata = Json::object();
    metadata["uid"] = 0;
    metadata["network"] = "tcp";
    metadata["sourceIP"] = _client->peerAddress().toString().toStdString();
    metadata["sourcePort"] = std::to_string(_client->peerPort());
    metadata["destinationIP"] = destination.isNull() ? "" : _host.toStdString();
    metadata["destinationPort"] = std::to_string(_port);
    metadata["host"] = destination.isNull() ? _host.toStdString() : "";
    metadata["dnsMode"] = "normal";
    metadata["process"] = "";
    metadata["processPath"] = "";
    metadata["remoteDestination"] = "";
    metadata["sourceGeoIP"] = Json::array();
    metadata["destinationGeoIP"] = Json::array();
    metadata["destinationIPASN"] = "";
    metadata["sourceIPASN"] = "";
    metadata["specialRules"] = "";
    metadata["specialProxy"] = "";
    Json tracker = Json::object();
    tracker["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // The report is made before dialing, so the counters start at zero; relayed bytes are passed
    // to the onTraffic hook instead.
    tracker["upload"] = 0;
    tracker["download"] = 0;
    tracker["start"] = _start.toString(Qt::ISODateWithMs).toStdString();
    tracker["metadata"] = std::move(metadata);
    tracker["chains"] = _decision.chains;
    tracker["rule"] = _decision.rule;
    tracker["rulePayload"] = _decision.rulePayload;
    tracker["downloadSpeed"] = 0;
    tracker["uploadSpeed"] = 0;
    _hooks.onRequest(tracker);
}

MixedPort::MixedPort(ProxyHooks hooks, QObject *parent) : QObject(parent), _hooks(std::move(hooks))
{
    connect(&_server, &QTcpServer::newConnection, this, &MixedPort::_accept);
}

// Returns an empty string on success, else the reason. It may be called again to change port or
// reach: the old listener is closed first, while running sessions carry on.
QString MixedPort::listen(int port, bool allowLan)
{
    close();
    _allowLan = allowLan;
    // Without LAN access the port is bound to the loopback address, so other machines cannot reach
    // it.
    const QHostAddress address = allowLan ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost);
    if (!_server.listen(address, quint16(port)))
        return QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(_server.errorString());
    return {};
}

void MixedPort::close()
{
    _server.close();
}

void MixedPort::closeConnections()
{
    // A copy, because close() emits finished, whose handler erases the session from _sessions
    // during the loop. The pointers stay valid since deletion is deferred.
    const auto sessions = _sessions;
    for (ProxySession *s : sessions)
        s->close();
}

void MixedPort::_accept()
{
    // Several clients may be waiting behind one signal, so the queue is emptied.
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        auto *session = new ProxySession(socket, _hooks, this);
        _sessions.insert(session);
        connect(session, &ProxySession::finished, this, [this, session] {
            // finished can arrive twice for one session; erase() succeeds just the first time, so
            // deletion is scheduled once.
            if (_sessions.erase(session))
                session->deleteLater();
        });
    }
}

} // namespace marigold::tessera
