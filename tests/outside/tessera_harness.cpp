/*
 * Implements the test side of the core's socket, along with the small servers and the curl runner
 * that the tests use. The harness listens, launches the core and waits for it to connect; after
 * that _read cuts the byte stream into frames and stores them, and the lookup methods search those
 * stored messages. Waiting goes through waitUntil, which keeps the Qt event loop turning so that
 * sockets on this thread make progress. Requests need a connected peer, so start must have
 * returned true first.
 */
#include "tessera_harness.h"

#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QtEndian>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marigold::test {

TesseraHarness::TesseraHarness()
{
    _socketPath = QDir(_home.path()).filePath(QStringLiteral("core.sock"));
    // The peer is picked up from the event loop, which is why start has to wait for it instead of
    // accepting directly.
    QObject::connect(&_server, &QLocalServer::newConnection, &_server, [this] {
        _peer = _server.nextPendingConnection();
        QObject::connect(_peer, &QLocalSocket::readyRead, _peer, [this] { _read(); });
    });
}

// Closing the socket is the core's cue to exit. It gets 5 s to do so and is killed after that, so
// a stuck core does not hang the test run.
TesseraHarness::~TesseraHarness()
{
    if (_peer)
        _peer->abort();
    if (_process.state() != QProcess::NotRunning && !_process.waitForFinished(5000)) {
        _process.kill();
        _process.waitForFinished(2000);
    }
}

bool TesseraHarness::start(const QStringList &environment)
{
    // Listening comes before the launch, so the core finds the socket when it connects.
    if (!_server.listen(_socketPath))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fault file inherited from the developer's shell must not leak into tests that ask for no
    // faults.
    env.remove(QStringLiteral("TESSERA_CORE_FAULTS"));
    for (const QString &entry : environment) {
        // Splits at the first equals sign, so a value may hold more of them: A=b=c sets A to b=c.
        const int eq = entry.indexOf('=');
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    _process.setProcessEnvironment(env);
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.setStandardOutputFile(QProcess::nullDevice());
    _process.start(QStringLiteral(MARIGOLD_BIN_DIR "/TesseraCore"), {_socketPath});
    // A process that ends early stops the wait at once instead of costing the full 15 s; the final
    // check on _peer then tells the two outcomes apart.
    return waitUntil([this] { return _peer || _process.state() == QProcess::NotRunning; }, std::chrono::seconds(15))
           && _peer;
}

// Returns the id under which the reply can be found. The counter makes ids unique within one
// harness, for example getIsInit#1 and then forceGc#2, so repeated calls of a method are not mixed
// up.
QString TesseraHarness::send(const std::string &method, const Json &data)
{
    const QString id = QString::fromStdString(method) + "#" + QString::number(++_counter);
    Json action = Json::object();
    action["method"] = method;
    action["data"] = data;
    action["id"] = id.toStdString();
    sendRaw(QByteArray::fromStdString(action.dump()));
    return id;
}

// Writes a 4-byte little-endian length and then the payload. A payload of 300 bytes gets the
// header 2C 01 00 00. The content is not checked, so tests can send broken messages too.
void TesseraHarness::sendRaw(const QByteArray &payload)
{
    char header[4];
    qToLittleEndian<quint32>(quint32(payload.size()), header);
    _peer->write(header, 4);
    _peer->write(payload);
    _peer->flush();
}

// The socket delivers a stream, so one read may hold part of a frame or several. With 10 bytes
// buffered and a length of 4, one 8-byte frame is taken and 2 bytes wait for the next read.
void TesseraHarness::_read()
{
    _buffer.append(_peer->readAll());
    while (_buffer.size() >= 4) {
        const auto length = qFromLittleEndian<quint32>(_buffer.constData());
        // The header stays in the buffer together with the partial payload, so the next call
        // starts again from the length.
        if (quint32(_buffer.size()) < 4 + length)
            return;
        const QByteArray payload = _buffer.mid(4, length);
        _buffer.remove(0, 4 + length);
        // The raw bytes are kept before parsing, so tests can still look at frames that are not
        // JSON.
        _frames.push_back(payload);
        // With exceptions switched off, bad input gives a discarded value, which is left out of
        // _messages.
        Json message = Json::parse(payload.toStdString(), nullptr, false);
        if (!message.is_discarded())
            _messages.push_back(std::move(message));
    }
}

std::vector<Json> TesseraHarness::repliesFor(const QString &id) const
{
    std::vector<Json> out;
    // The object check comes first because value() throws on other JSON types. Events carry an
    // empty id and so do not match a request's.
    for (const Json &m : _messages)
        if (m.is_object() && m.value("id", Json()) == id.toStdString())
            out.push_back(m);
    return out;
}

bool TesseraHarness::startAsSetuidRoot(uid_t uid, gid_t gid, const QStringList &environment)
{
    // The user must reach the socket once the core has let go of root.
    _server.setSocketOptions(QLocalServer::WorldAccessOption);
    ::chmod(QFile::encodeName(_home.path()).constData(), 0755);
    // Runs in the child between fork and exec. Groups and gid are changed while the process is
    // still fully root, and the uid last. Effective and saved user stay 0, as exec of a
    // setuid-root file would leave them. A failed step ends the child with _exit, which skips the
    // exit handlers copied from the test process.
    _process.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, 0, 0) != 0)
            ::_exit(126);
    });
    return start(environment);
}

std::optional<Json> TesseraHarness::waitReply(const QString &id, std::chrono::milliseconds deadline)
{
    if (!waitUntil([&] { return !repliesFor(id).empty(); }, deadline))
        return std::nullopt;
    // With duplicate replies the earliest one is returned; repliesFor shows the rest.
    return repliesFor(id).front();
}

std::optional<Json> TesseraHarness::call(const std::string &method, const Json &data, std::chrono::milliseconds deadline)
{
    return waitReply(send(method, data), deadline);
}

Json TesseraHarness::data(const std::string &method, const Json &data)
{
    const auto reply = call(method, data);
    // A non-fatal check, so the calling test goes on with a null value after the failure is
    // recorded.
    EXPECT_TRUE(reply.has_value()) << "no reply to " << method;
    return reply ? (*reply)["data"] : Json();
}

std::vector<Json> TesseraHarness::events(const std::string &type) const
{
    std::vector<Json> out;
    // An event is a message with an empty id whose data object names the type. The returned
    // entries are that data object, with the payload one level deeper.
    for (const Json &m : _messages)
        if (m.is_object() && m.value("id", Json()) == "" && m["data"].is_object() && m["data"].value("type", "") == type)
            out.push_back(m["data"]);
    return out;
}

// Searches the events recorded since the start, so one that arrived before this call counts as
// well. The predicate sees the inner payload, not the wrapper with the type.
std::optional<Json> TesseraHarness::waitEvent(const std::string &type, const std::function<bool(const Json &)> &pred,
                                              std::chrono::milliseconds deadline)
{
    std::optional<Json> found;
    waitUntil(
        [&] {
            for (const Json &e : events(type))
                if (pred(e["data"])) {
                    found = e["data"];
                    return true;
                }
            return false;
        },
        deadline);
    return found;
}

void TesseraHarness::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString path = QDir(_home.path()).filePath(relative);
    // Creates missing parent folders, so callers can write providers/sub.yaml into an empty home.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(content);
}

// The file has to be in place first, because setupConfig is not given a path, and the core must be
// initialised before it accepts a setup. An empty result means success.
std::string TesseraHarness::setup(const std::string &yaml, const Json &selected)
{
    writeFile(QStringLiteral("config.yaml"), QByteArray::fromStdString(yaml));
    const Json init{{"home-dir", _home.path().toStdString()}, {"version", 12}};
    EXPECT_EQ(data("initVozid", init.dump()), Json(true));
    const Json params{{"selected-map", selected}, {"test-url", "http://127.0.0.1:9/"}};
    const Json reply = data("setupConfig", params.dump());
    // A reply of another type becomes a visible text, so that comparing with the empty success
    // text fails.
    return reply.is_string() ? reply.get<std::string>() : std::string("<not a text>");
}

quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, so the port refuses connections
    // until something binds it.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

LocalHttpServer::LocalHttpServer(std::chrono::milliseconds slowDelay)
{
    _server.Get("/fast", [this](const httplib::Request &, httplib::Response &res) {
        ++_hits;
        res.status = 204;
    });
    _server.Get("/slow", [this, slowDelay](const httplib::Request &, httplib::Response &res) {
        // Counted before the sleep, so a client that gives up early still shows as a hit.
        ++_hits;
        std::this_thread::sleep_for(slowDelay);
        res.status = 204;
    });
    _server.Get("/hello", [this](const httplib::Request &req, httplib::Response &res) {
        ++_hits;
        res.set_content("hello from " + req.get_header_value("Host"), "text/plain");
    });
    _server.Get(R"(/target/.*)", [this](const httplib::Request &req, httplib::Response &res) {
        ++_hits;
        // Sends back the request target as it was received, query included.
        res.set_content(req.target, "text/plain");
    });
    _server.Post("/echo", [this](const httplib::Request &req, httplib::Response &res) {
        ++_hits;
        res.set_content(req.body, "application/octet-stream");
    });
    // Binding happens here and not in the thread, so _port is known before anyone asks for a URL.
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // Returning only once the server runs means that the first request is served and that the
    // destructor's stop() has a running server to stop.
    while (!_server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalHttpServer::~LocalHttpServer()
{
    _server.stop();
    // Joining is required: destroying a std::thread that is still joinable terminates the program.
    _thread.join();
}

std::string LocalHttpServer::url(const std::string &host, const std::string &path) const
{
    return "http://" + host + ":" + std::to_string(_port) + path;
}

// An empty required authorization lets requests through without a check.
ConnectUpstream::ConnectUpstream(const QString &requiredAuthorization) : _required(requiredAuthorization)
{
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::newConnection, this, [this] { _accept(); });
}

// Handles each client in two phases. At first its bytes gather in head until the request is
// complete; then the tunnel property is set and a second set of handlers copies bytes both ways.
void ConnectUpstream::_accept()
{
    while (QTcpSocket *client = _server.nextPendingConnection()) {
        client->setParent(this);
        // Shared by the calls of the handler below, which may see the request in pieces, and freed
        // along with the client.
        auto *head = new QByteArray;
        QObject::connect(client, &QObject::destroyed, [head] { delete head; });
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, head] {
            // This handler stays connected after the tunnel is set up; without the check it would
            // eat tunnel bytes as if they were a request.
            if (client->property("tunnel").isValid())
                return;
            head->append(client->readAll());
            const int end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = head->left(end).split('\n');
            const QList<QByteArray> request = lines.first().trimmed().split(' ');
            QString authorization;
            // The header name and its colon take 20 characters, so mid(20) is the value. If the
            // header is repeated, the last one counts.
            for (const QByteArray &line : lines)
                if (line.toLower().startsWith("proxy-authorization:"))
                    authorization = QString::fromUtf8(line.mid(20).trimmed());
            // Recorded before the check, so refused credentials can be seen by tests too.
            if (!authorization.isEmpty())
                _authorizations << authorization;
            if (!_required.isEmpty() && authorization != _required) {
                client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"up\"\r\n"
                              "Content-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            if (request.size() < 2 || request[0] != "CONNECT") {
                client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            _targets << QString::fromUtf8(request[1]);
            const quint16 port = quint16(request[1].mid(request[1].lastIndexOf(':') + 1).toUInt());
            auto *remote = new QTcpSocket(client);
            client->setProperty("tunnel", true);
            // Bytes that came right behind the request already belong to the tunnel and must not
            // be lost.
            const QByteArray early = head->mid(end + 4);
            QObject::connect(remote, &QTcpSocket::connected, client, [client, remote, early] {
                // The order matters: the client expects the status line first, and the remote must
                // get the early bytes before those that arrived while connecting.
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                remote->write(early);
                remote->write(client->readAll());
            });
            QObject::connect(remote, &QTcpSocket::errorOccurred, client, [client, remote] {
                // After the connection is made the 200 has been sent, and a second status line
                // would end up inside the tunnelled data.
                if (remote->state() != QAbstractSocket::ConnectedState) {
                    client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                    client->disconnectFromHost();
                }
            });
            QObject::connect(client, &QTcpSocket::readyRead, remote, [client, remote] {
                // Until the remote is connected the bytes stay in the client's buffer, where the
                // connected handler picks them up.
                if (remote->state() == QAbstractSocket::ConnectedState)
                    remote->write(client->readAll());
            });
            QObject::connect(remote, &QTcpSocket::readyRead, client, [client, remote] { client->write(remote->readAll()); });
            QObject::connect(remote, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            QObject::connect(client, &QTcpSocket::disconnected, remote, [remote] { remote->disconnectFromHost(); });
            remote->connectToHost(QHostAddress::LocalHost, port);
        });
        // Deleting the client also deletes the remote socket, which is its child, and the request
        // buffer.
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

// Blocking on the process would stall a ConnectUpstream on this same thread, and curl would then
// wait for a proxy that cannot answer.
CurlResult curl(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Proxy settings from the environment would redirect the request past what the test's
    // arguments say.
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "ALL_PROXY", "NO_PROXY"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("curl"), QStringList{"-sS", "--max-time", "15"} + arguments);
    CurlResult result;
    // 20 s leaves room for curl's own 15 s limit, so normally curl reports the timeout itself.
    // After a kill the result keeps its exit code of -1.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(20))) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace marigold::test
