#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace marigold::test {

// A real WebDAV server: lighttpd with mod_webdav on 127.0.0.1, behind a login
// of one user, serving a fresh temporary folder.
class WebDavServer {
public:
    enum class Auth { basic, digest };
    struct Options {
        Auth auth = Auth::digest;
        QString user = QStringLiteral("backup");
        QString password = QStringLiteral("s3cret pass");
    };

    WebDavServer();
    ~WebDavServer();
    WebDavServer(const WebDavServer &) = delete;
    WebDavServer &operator=(const WebDavServer &) = delete;

    // Starts it and waits until it accepts connections.
    bool start(Options options);
    bool start() { return start(Options{}); }
    void kill();

    // "http://127.0.0.1:<port>" followed by `path` ("/dav" by default, the
    // served folder).
    [[nodiscard]] QString url() const;
    // Where the server keeps the files it was sent.
    [[nodiscard]] QString root() const;
    [[nodiscard]] QByteArray log() const;

private:
    QTemporaryDir _dir;
    QProcess _process;
    quint16 _port = 0;
};

} // namespace marigold::test
