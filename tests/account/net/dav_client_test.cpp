/*
 * Runs DAVClient's ping, backup and restore against loopback servers and checks the files and
 * error texts that result. An archive travels from the temporary home to the MARIGOLD folder under
 * the server's root, and back to appPath().backupFilePath(). A failed ping comes back as false,
 * while backup and restore throw DAVError, so the tests read the two in different ways. Servers
 * that really check logins cover the normal path, and scripted ones give odd statuses, redirects,
 * silence and cut connections. The time-out test puts a fake clock under the HTTP client, so a
 * minute passes without waiting.
 */
#include "common/app_path.h"
#include "common/file_ext.h"
#include "net/dav_client.h"
#include "net/http_client.h"

#include "support/fake_scheduler.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/webdav_server.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;
using test::runTask;

namespace {

// A file that cannot be opened reads as "<missing>", so a failed comparison tells an absent file
// from an empty one, which reads as no bytes at all.
QByteArray readOrMissing(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class DavTest : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse, so the temporary home
    // outlives the client and the server.
    test::TempHome home;
    // One client serves all the DAVClient objects a test makes, so whatever its network manager
    // remembers of an earlier login is still there for the next one.
    HttpClient client{[] { return QStringLiteral("MARIGOLD-test"); }, [] { return ProxyRuleState{}; }};
    test::WebDavServer server;

    // Reads server.url() at the moment of the call, so start the server first. Only the password
    // varies; user and file name are fixed.
    DAVProps props(const QString &password) const
    {
        return DAVProps{server.url(), QStringLiteral("backup"), password, QStringLiteral("backup.zip")};
    }
};

TEST_F(DavTest, BackupAndRestoreThroughBothLogins)
{
    for (const auto auth : {test::WebDavServer::Auth::digest, test::WebDavServer::Auth::basic}) {
        test::WebDavServer dav;
        test::WebDavServer::Options options;
        options.auth = auth;
        ASSERT_TRUE(dav.start(options));
        DAVClient remote(DAVProps{dav.url(), options.user, options.password, QStringLiteral("b.zip")}, &client);
        EXPECT_TRUE(runTask(remote.ping()));

        const QString archive = QDir(home.path()).filePath(QStringLiteral("archive.zip"));
        const QByteArray bytes(300 * 1024, 'z');
        writeFileAtomically(archive, bytes);
        EXPECT_TRUE(runTask(remote.backup(archive)));
        EXPECT_EQ(readOrMissing(QDir(dav.root()).filePath(QStringLiteral("MARIGOLD/b.zip"))), bytes);
        EXPECT_TRUE(runTask(remote.backup(archive))) << "the folder being there already is fine";

        EXPECT_TRUE(runTask(remote.restore()));
        EXPECT_EQ(readOrMissing(appPath().backupFilePath()), bytes);
        // Both rounds use the same bytes. Without this, the file restored in the digest round
        // could satisfy the comparison in the basic round even if that restore wrote nothing.
        safeDelete(appPath().backupFilePath());
    }
}

TEST_F(DavTest, AWrongPasswordIsAClearError)
{
    ASSERT_TRUE(server.start());
    DAVClient remote(props(QStringLiteral("wrong")), &client);
    // A refused login is an ordinary false for ping; an exception here would fail the test.
    EXPECT_FALSE(runTask(remote.ping()));
    try {
        runTask(remote.restore());
        ADD_FAILURE() << "restored with a wrong password";
    } catch (const DAVError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("401"))) << e.what();
    }
    // The body of the 401 reply must not end up where the archive belongs.
    EXPECT_FALSE(QFile::exists(appPath().backupFilePath()));
}

// The network manager would send a login that once passed again unasked; each
// account is put to the server itself.
TEST_F(DavTest, EveryChangedLoginIsCheckedByTheServer)
{
    // The file is written once and serves both rounds, because the refused backups only read it.
    const QString archive = QDir(home.path()).filePath(QStringLiteral("archive.zip"));
    writeFileAtomically(archive, "archive");
    for (const auto auth : {test::WebDavServer::Auth::digest, test::WebDavServer::Auth::basic}) {
        test::WebDavServer dav;
        test::WebDavServer::Options options;
        options.auth = auth;
        ASSERT_TRUE(dav.start(options));
        const QString stored = QDir(dav.root()).filePath(QStringLiteral("MARIGOLD/b.zip"));
        struct Case {
            QString user;
            QString password;
            bool accepted;
        };
        // The order matters. The accepted login comes first so that there is something to
        // remember, then the password and the user are each changed alone, and the last row shows
        // that a refusal does not stick to the right login.
        const Case cases[] = {
            {options.user, options.password, true},
            {options.user, QStringLiteral("wrong"), false},
            {QStringLiteral("someone"), options.password, false},
            {options.user, options.password, true},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE((c.user + QLatin1Char('/') + c.password).toStdString());
            DAVClient remote(DAVProps{dav.url(), c.user, c.password, QStringLiteral("b.zip")}, &client);
            EXPECT_EQ(runTask(remote.ping()), c.accepted);
            // An accepted login stops after the ping. A backup here would create the stored file,
            // and the check below could no longer show that the refused ones wrote nothing.
            if (c.accepted)
                continue;
            try {
                runTask(remote.backup(archive));
                ADD_FAILURE() << "backed up with a refused login";
            } catch (const DAVError &e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("(401)"))) << e.what();
            }
            EXPECT_FALSE(QFile::exists(stored));
        }
    }
}

// A WebDAV server that fails on purpose, on the test's own event loop. The
// folder is always there (MKCOL 405) and OPTIONS succeeds; a PUT is cut off
// after a megabyte, a GET after 100 KiB of the megabyte it promises, and the
// method named in `silentOn` is never answered.
class FailingDavServer {
public:
    // Listens on a port the system picks. One signal may find several connections waiting, so the
    // loop takes them until none is left.
    FailingDavServer()
    {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection())
                _serve(socket);
        });
    }
    [[nodiscard]] QString url() const { return QStringLiteral("http://127.0.0.1:%1/dav").arg(_server.serverPort()); }

    // Compared with the request's method exactly as sent, hence in capitals. It is read when a
    // header is complete, so a test can change it between requests.
    QByteArray silentOn;
    int unanswered = 0;

private:
    // Data arrives in arbitrary pieces, so the state of a connection lives in shared pointers held
    // by the readyRead handler. `uploaded` has no value while headers are being read; from a PUT
    // on it counts body bytes, and the connection never goes back to reading headers.
    void _serve(QTcpSocket *socket)
    {
        auto pending = std::make_shared<QByteArray>();
        auto uploaded = std::make_shared<std::optional<qint64>>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending, uploaded] {
            *pending += socket->readAll();
            while (!*uploaded) {
                // An incomplete header stays in `pending` until more data comes. The blank line
                // that ends it is four bytes long, which is the 4 removed below with the header.
                const qsizetype end = pending->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray method = pending->left(pending->indexOf(' '));
                pending->remove(0, end + 4);
                if (method == silentOn) {
                    // Nothing is written and the socket stays open, so only the client's own
                    // time-out can end the request.
                    ++unanswered;
                } else if (method == "PUT") {
                    *uploaded = 0;
                } else if (method == "GET") {
                    // 100 << 10 is 102400 bytes of the 1048576 promised. disconnectFromHost sends
                    // what is already written before it closes, so the client receives the whole
                    // 100 KiB first.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n" + QByteArray(100 << 10, 'n'));
                    socket->disconnectFromHost();
                    return;
                } else {
                    socket->write(method == "MKCOL" ? "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n"
                                                    : "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                }
            }
            **uploaded += pending->size();
            // The body is counted and dropped. A read may step over the limit of 1048576 bytes, so
            // the connection closes at or a little past a megabyte, without any reply.
            pending->clear();
            if (**uploaded >= (1 << 20))
                socket->close();
        });
    }

    QTcpServer _server;
};

// `failure` has no value while the restore runs, then holds an empty text on success or the
// error's message. Both parameters are references, so the caller must keep them alive until the
// task ends.
QCoro::Task<void> restoreInto(DAVClient &remote, std::optional<QString> &failure)
{
    try {
        co_await remote.restore();
        failure = QString();
    } catch (const DAVError &e) {
        failure = e.message();
    }
}

// A request without a body has the connection's 8 s until it is out, then a
// minute for the answer, as an upload has for each piece.
TEST_F(DavTest, ABodilessRequestWaitsAMinuteForItsAnswer)
{
    FailingDavServer slow;
    // A single restore reaches all three: each round expects one request of the named method and
    // an error that names it.
    for (const char *method : {"MKCOL", "OPTIONS", "GET"}) {
        SCOPED_TRACE(method);
        slow.silentOn = method;
        slow.unanswered = 0;
        // Each round has its own clock, so no timer of an earlier round can be the next one due.
        // It is declared before the client that uses it and so outlives it.
        test::FakeScheduler clock;
        HttpClient timed([] { return QStringLiteral("MARIGOLD-test"); }, [] { return ProxyRuleState{}; }, clock);
        DAVClient remote(DAVProps{slow.url(), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("b.zip")}, &timed);
        std::optional<QString> failure;
        auto restoring = restoreInto(remote, failure);
        // Both conditions are needed. Moving the clock before the answer's limit is armed would
        // run into the shorter connection limit instead.
        ASSERT_TRUE(test::waitUntil([&] { return slow.unanswered == 1 && clock.nextDue() == DAVClient::kTransferTimeout; }))
            << "the request went out and the minute runs";
        clock.advance(DAVClient::kTransferTimeout - 1ms);
        EXPECT_FALSE(failure);
        clock.advance(1ms);
        // The clock fires the timer, but the error still has to travel through the event loop to
        // restoreInto.
        ASSERT_TRUE(test::waitUntil([&] { return failure.has_value(); }));
        const QString path = qstrcmp(method, "MKCOL") == 0 ? QStringLiteral("/MARIGOLD/") : QStringLiteral("/MARIGOLD/b.zip");
        EXPECT_EQ(*failure, QStringLiteral("WebDAV %1 %2: receive timeout").arg(QString::fromLatin1(method), path));
    }
}

// Whether the client meets the hang-up reading or writing decides which of the
// two errors it reports; either says how far the upload came.
TEST_F(DavTest, AnUploadCutOffSaysHowFarItCame)
{
    FailingDavServer cutting;
    const QString archive = QDir(home.path()).filePath(QStringLiteral("big.zip"));
    // 64 << 20 is 67108864 bytes, far beyond the megabyte the server takes, so the client is still
    // sending when the connection goes.
    writeFileAtomically(archive, QByteArray(64 << 20, 'u'));
    DAVClient remote(DAVProps{cutting.url(), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("b.zip")}, &client);
    try {
        runTask(remote.backup(archive));
        ADD_FAILURE() << "a cut-off upload counted as done";
    } catch (const DAVError &e) {
        // The amount sent depends on how much the sockets had taken, so it is matched loosely; the
        // total of 64 MiB is exact, and the anchors allow no other text around it.
        static const QRegularExpression said(QStringLiteral(
            "^WebDAV PUT /MARIGOLD/b\\.zip: (connection error \\(2\\): the server closed the connection|unknown error "
            "\\(99\\): the connection broke) during the upload, after [0-9.]+ (bytes|KiB|MiB) of 64 MiB were sent$"));
        EXPECT_TRUE(said.match(e.message()).hasMatch()) << e.what();
    }
}

TEST_F(DavTest, PingIsTrueOnlyFor200)
{
    test::LocalHttpServer multi;
    multi.server().set_keep_alive_max_count(1);
    // 207 is a success among HTTP statuses, yet ping must compare with 200 itself.
    multi.server().Options("/", [](const httplib::Request &, httplib::Response &res) { res.status = 207; });
    multi.start();
    DAVClient remote(DAVProps{multi.url(QString()), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("b.zip")},
                     &client);
    EXPECT_FALSE(runTask(remote.ping()));
    // Nothing is expected to listen on port 1, so this covers a failed connection, which must also
    // give false and not an exception.
    DAVClient nobody(DAVProps{QStringLiteral("http://127.0.0.1:1"), {}, {}, QStringLiteral("b.zip")}, &client);
    EXPECT_FALSE(runTask(nobody.ping()));
}

TEST_F(DavTest, ThePasswordNeverReachesAnotherHost)
{
    test::LocalHttpServer other;
    other.server().set_keep_alive_max_count(1);
    // Handlers run on the server's threads while the test reads the flag on its own, hence the
    // atomic.
    std::atomic<bool> sawLogin = false;
    other.server().Options(".*", [&](const httplib::Request &req, httplib::Response &res) {
        sawLogin = sawLogin || req.has_header("Authorization");
        res.status = 401;
        // The challenge asks for a login, so a client willing to give one to this host would be
        // caught here.
        res.set_header("WWW-Authenticate", "Basic realm=\"other\"");
    });
    other.start();
    test::LocalHttpServer first;
    first.server().set_keep_alive_max_count(1);
    first.server().Options(".*", [&](const httplib::Request &req, httplib::Response &res) {
        res.status = 302;
        res.set_header("Location", other.url(QString::fromStdString(req.path)).toStdString());
    });
    first.start();

    DAVClient remote(DAVProps{first.url(QString()), QStringLiteral("u"), QStringLiteral("secret"),
                              QStringLiteral("b.zip")},
                     &client);
    // This is false whether or not the redirect is followed, since the other host answers 401. The
    // flag below is what decides the test.
    EXPECT_FALSE(runTask(remote.ping()));
    EXPECT_FALSE(sawLogin);
}

TEST_F(DavTest, AServerThatStopsMidDownloadRestoresNothing)
{
    // Promises a megabyte, sends a tenth of it and goes away.
    FailingDavServer dying;
    // An older archive is put in place first, to show that a failed download neither replaces nor
    // truncates it.
    writeFileAtomically(appPath().backupFilePath(), "the archive before");

    DAVClient remote(DAVProps{dying.url(), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("b.zip")}, &client);
    try {
        runTask(remote.restore());
        ADD_FAILURE() << "a cut-off download counted as done";
    } catch (const DAVError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("WebDAV GET /MARIGOLD/b.zip: connection error (2): the server closed the "
                                              "connection during the reply, after 100 KiB of 1 MiB were received"));
    }
    EXPECT_EQ(readOrMissing(appPath().backupFilePath()), "the archive before");
    // Hidden files are listed too, so a temporary file whose name starts with a dot would be
    // noticed.
    EXPECT_EQ(QDir(appPath().homeDirPath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("backup.zip")})
        << "no part of the download is left behind";
}

TEST_F(DavTest, AServerThatStopsMidUploadIsAnError)
{
    ASSERT_TRUE(server.start());
    const QString archive = QDir(home.path()).filePath(QStringLiteral("big.zip"));
    writeFileAtomically(archive, QByteArray(64 << 20, 'u'));
    DAVClient remote(props(QStringLiteral("s3cret pass")), &client);
    // The timer fires in the event loop that runTask keeps running, so the server goes while the
    // upload is under way.
    QTimer::singleShot(300, [this] { server.kill(); });
    EXPECT_THROW(runTask(remote.backup(archive)), DAVError);
}

} // namespace
