/*
 * Lets one local port serve SOCKS5, HTTP CONNECT and plain HTTP clients, reaching the core through
 * a set of callbacks. MixedPort holds the server and tracks its live sessions, while a
 * ProxySession moves through stages from detecting the protocol to piping bytes between client and
 * remote. Routing, credential checks, traffic counts and logging are left to the hooks.
 */
#pragma once

#include "core_config.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <set>

namespace marigold::tessera {

// What a proxied connection needs from the core.
struct ProxyHooks {
    // Calling an empty std::function throws, so fill in each hook before handing the struct over.
    std::function<RouteDecision(const std::string &host)> route;
    std::function<void(const Json &tracker)> onRequest;
    std::function<void(bool viaProxy, qint64 up, qint64 down)> onTraffic;
    std::function<void(const std::string &level, const std::string &text)> log;
    std::function<bool(const QHostAddress &peer)> needsAuth;
    std::function<bool(const std::string &user, const std::string &password)> checkCredentials;
};

// One client connection on the mixed port: HTTP CONNECT, plain HTTP or SOCKS5.
class ProxySession : public QObject {
    Q_OBJECT
public:
    ProxySession(QTcpSocket *client, const ProxyHooks &hooks, QObject *parent);
    void close();

Q_SIGNALS:
    void finished();

private:
    enum class Stage { Detect, SocksGreeting, SocksAuth, SocksRequest, HttpHead, Connecting, Piping, Done };
    enum class Kind { Socks, HttpConnect, HttpPlain };

    void _onClientData();
    void _parseSocksGreeting();
    void _parseSocksAuth();
    void _parseSocksRequest();
    void _parseHttpHead();
    void _open(const QString &host, quint16 port);
    void _onRemoteConnected(const QByteArray &leftover);
    void _onRemoteFailed(const QString &error);
    void _fail(const QByteArray &httpStatus, quint8 socksCode, const QString &body, const QByteArray &extraHeaders = {});
    void _pump();
    void _onDisconnected();
    void _reportRequest();

    QTcpSocket *_client;
    // Becomes null by itself when the socket is deleted, so test it before use.
    QPointer<QTcpSocket> _remote;
    // Held by reference: the hooks passed to the constructor must outlive the session.
    const ProxyHooks &_hooks;
    Stage _stage = Stage::Detect;
    Kind _kind = Kind::HttpPlain;
    QByteArray _in; // client bytes not yet handled
    QByteArray _head; // rewritten request head for plain HTTP
    QString _host;
    quint16 _port = 0;
    RouteDecision _decision;
    QDateTime _start;
    QTimer _connectTimer;
};

// The mixed port listener and its live connections.
class MixedPort : public QObject {
    Q_OBJECT
public:
    explicit MixedPort(ProxyHooks hooks, QObject *parent = nullptr);

    // Empty on success, else why not.
    [[nodiscard]] QString listen(int port, bool allowLan);
    void close();
    void closeConnections();
    [[nodiscard]] bool isListening() const { return _server.isListening(); }
    // Asks the socket, not the configuration, so it is 0 while nothing is listening.
    [[nodiscard]] int port() const { return _server.serverPort(); }
    [[nodiscard]] bool allowLan() const { return _allowLan; }

private:
    void _accept();

    ProxyHooks _hooks;
    QTcpServer _server;
    bool _allowLan = false;
    // Raw pointers do not clear themselves; a session has to leave the set before it is deleted.
    std::set<ProxySession *> _sessions;
};

} // namespace marigold::tessera
