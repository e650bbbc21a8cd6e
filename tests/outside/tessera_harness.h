#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <httplib.h>

#include <chrono>
#include <sys/types.h>
#include <optional>
#include <thread>
#include <vector>

namespace marigold::test {

using Json = nlohmann::ordered_json;

// Plays the client's side of the core socket: listens on a fresh unix socket,
// starts TesseraCore with its path and exchanges length-prefixed JSON frames.
class TesseraHarness {
public:
    TesseraHarness();
    ~TesseraHarness();

    // Starts the core with extra environment entries; true once it connected.
    bool start(const QStringList &environment = {});
    // Starts the core as a setuid-root binary run by `uid` would run: that
    // real user and group, effective user root. Needs root.
    bool startAsSetuidRoot(uid_t uid, gid_t gid, const QStringList &environment = {});
    [[nodiscard]] QString homeDir() const { return _home.path(); }
    QProcess &process() { return _process; }

    QString send(const std::string &method, const Json &data = nullptr);
    void sendRaw(const QByteArray &payload);
    // The reply to a request, or none when it does not come in time.
    std::optional<Json> waitReply(const QString &id, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    std::optional<Json> call(const std::string &method, const Json &data = nullptr,
                             std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Reply data, failing the test when no reply comes.
    Json data(const std::string &method, const Json &data = nullptr);

    // Replies to the same id, in arrival order.
    [[nodiscard]] std::vector<Json> repliesFor(const QString &id) const;
    [[nodiscard]] const std::vector<QByteArray> &frames() const { return _frames; }
    // Event data objects ({type, data}) in arrival order.
    [[nodiscard]] std::vector<Json> events(const std::string &type) const;
    std::optional<Json> waitEvent(const std::string &type, const std::function<bool(const Json &)> &pred,
                                  std::chrono::milliseconds deadline = std::chrono::seconds(10));

    // Writes config.yaml into the home folder, then initVozid and setupConfig.
    // Returns the setupConfig reply text.
    std::string setup(const std::string &yaml, const Json &selected = Json::object());
    void writeFile(const QString &relative, const QByteArray &content) const;

private:
    void _read();

    QTemporaryDir _home;
    QString _socketPath;
    QLocalServer _server;
    QPointer<QLocalSocket> _peer;
    QProcess _process;
    QByteArray _buffer;
    std::vector<QByteArray> _frames;
    std::vector<Json> _messages;
    int _counter = 0;
};

// A free TCP port on 127.0.0.1 (bound and released).
quint16 freePort();

// An HTTP server on 127.0.0.1 with a fast, a slow, a greeting, a target echo and a body echo route.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::chrono::milliseconds slowDelay = std::chrono::milliseconds(300));
    ~LocalHttpServer();
    [[nodiscard]] int port() const { return _port; }
    [[nodiscard]] std::string url(const std::string &host, const std::string &path) const;
    [[nodiscard]] int hits() const { return _hits.load(); }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::atomic<int> _hits{0};
};

// A minimal HTTP CONNECT upstream on 127.0.0.1 that sends every tunnel to
// 127.0.0.1 at the requested port and remembers the requested targets. With
// a required authorization it challenges requests that lack it.
class ConnectUpstream : public QObject {
public:
    explicit ConnectUpstream(const QString &requiredAuthorization = {});
    [[nodiscard]] quint16 port() const { return _server.serverPort(); }
    [[nodiscard]] const QStringList &targets() const { return _targets; }
    [[nodiscard]] const QStringList &authorizations() const { return _authorizations; }

private:
    void _accept();
    QTcpServer _server;
    QStringList _targets;
    QStringList _authorizations;
    QString _required;
};

struct CurlResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs curl with the given arguments while the event loop keeps turning.
CurlResult curl(const QStringList &arguments);

} // namespace marigold::test
