/*
 * Sets up and runs a lighttpd process that serves WebDAV from a temporary folder behind a login.
 * start() writes the user file and the configuration, launches the server and returns once a TCP
 * connection succeeds. The port it settled on is what url() reports, so url() is of use only after
 * a successful start. kill() ends the process and serves both the retries and the destructor.
 */
#include "support/webdav_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <chrono>

namespace marigold::test {

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A short write counts as a failure too, so start() does not go on with a file it knows to be cut
// off.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

WebDavServer::WebDavServer() = default;

WebDavServer::~WebDavServer()
{
    kill();
}

QString WebDavServer::root() const
{
    // The document root is `www`, so the URL path /dav maps to this folder.
    return _dir.filePath(QStringLiteral("www/dav"));
}

QString WebDavServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/dav").arg(_port);
}

QByteArray WebDavServer::log() const
{
    QFile file(_dir.filePath(QStringLiteral("error.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WebDavServer::start(Options options)
{
    QDir().mkpath(root());
    const QByteArray realm = "MARIGOLD test";
    const QByteArray user = options.user.toUtf8();
    const QByteArray password = options.password.toUtf8();
    QByteArray users;
    if (options.auth == Auth::digest) {
        // An htdigest line is user:realm:MD5(user:realm:password). The realm is part of the hash,
        // so it must equal the one given in auth.require below.
        const QByteArray hash =
            QCryptographicHash::hash(user + ':' + realm + ':' + password, QCryptographicHash::Md5).toHex();
        users = user + ':' + realm + ':' + hash + '\n';
    } else {
        users = user + ':' + password + '\n';
    }
    const QString usersFile = _dir.filePath(QStringLiteral("users"));
    if (!writeText(usersFile, users))
        return false;

    // The port is free a moment before the server takes it; a clash shows as a
    // start that fails and is tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt takes a new port and rewrites the configuration, which is truncated first.
        _port = freePort();
        QByteArray config;
        config += "server.modules = (\"mod_webdav\", \"mod_auth\", \"mod_authn_file\")\n";
        config += "server.document-root = \"" + QFile::encodeName(_dir.filePath(QStringLiteral("www"))) + "\"\n";
        config += "server.bind = \"127.0.0.1\"\n";
        config += "server.port = " + QByteArray::number(_port) + "\n";
        config += "server.errorlog = \"" + QFile::encodeName(_dir.filePath(QStringLiteral("error.log"))) + "\"\n";
        config += "server.upload-dirs = (\"" + QFile::encodeName(_dir.path()) + "\")\n";
        config += "$HTTP[\"url\"] =^ \"/dav\" {\n  webdav.activate = \"enable\"\n  webdav.is-readonly = \"disable\"\n}\n";
        if (options.auth == Auth::digest) {
            config += "auth.backend = \"htdigest\"\nauth.backend.htdigest.userfile = \"" + QFile::encodeName(usersFile) +
                      "\"\n";
        } else {
            config += "auth.backend = \"plain\"\nauth.backend.plain.userfile = \"" + QFile::encodeName(usersFile) +
                      "\"\n";
        }
        config += "auth.require = ( \"/dav\" => ( \"method\" => \"" +
                  QByteArray(options.auth == Auth::digest ? "digest" : "basic") + "\", \"realm\" => \"" + realm +
                  "\", \"require\" => \"valid-user\" ) )\n";
        const QString configFile = _dir.filePath(QStringLiteral("lighttpd.conf"));
        if (!writeText(configFile, config))
            return false;

        // -D keeps lighttpd in the foreground, so it stays the child that _process can watch and
        // kill.
        _process.setProgram(QStringLiteral("lighttpd"));
        _process.setArguments({QStringLiteral("-D"), QStringLiteral("-f"), configFile, QStringLiteral("-m"),
                               QStringLiteral("/usr/lib/lighttpd")});
        _process.start();
        // A program that cannot be launched ends the whole start, since another port would not
        // help.
        if (!_process.waitForStarted(5000))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A server that gives up, for instance because its port was taken, leaves this loop early
        // instead of using up the ten seconds.
        while (std::chrono::steady_clock::now() < deadline && _process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, _port);
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(20);
        }
        // The process must have ended before the next attempt, because QProcess does not start a
        // second one while the first runs.
        kill();
    }
    return false;
}

void WebDavServer::kill()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        // Waiting collects the ended process; on a server that is not running the method does
        // nothing, so it can be called repeatedly.
        _process.waitForFinished(5000);
    }
}

} // namespace marigold::test
