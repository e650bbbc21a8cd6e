/*
 * Runs DAVClient against HTTP servers started by the tests, with a temporary home directory on the
 * client side. A WebDAV server handles complete backups and restores, and plain servers with
 * scripted answers play the odd cases: an unusual status, a redirect to another host, a transfer
 * that breaks off. Results are judged by the returned value or DAVError and by the files left on
 * both sides.
 */
#include "common/app_path.h"
#include "common/file_ext.h"
#include "net/dav_client.h"
#include "net/http_client.h"

#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/webdav_server.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

using namespace marigold;
using test::runTask;

namespace {

// A file that cannot be opened yields a marker text, so a comparison can tell a missing file from
// an empty one.
QByteArray readOrMissing(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// home is declared first, so it is set up before the client and server and outlives them.
class DavTest : public ::testing::Test {
protected:
    test::TempHome home;
    HttpClient client{[] { return QStringLiteral("MARIGOLD-test"); }, [] { return ProxyRuleState{}; }};
    test::WebDavServer server;

    DAVProps props(const QString &password) const
    {
        return DAVProps{server.url(), QStringLiteral("backup"), password, QStringLiteral("backup.zip")};
    }
};

TEST_F(DavTest, BackupAndRestoreThroughBothLogins)
{
    for (const auto auth : {test::WebDavServer::Auth::digest, test::WebDavServer::Auth::basic}) {
        // A new server for each login starts without the backup folder, so the first backup has to
        // create it in both rounds.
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
        // Without this, the second round could pass on the file restored by the first.
        safeDelete(appPath().backupFilePath());
    }
}

TEST_F(DavTest, AWrongPasswordIsAClearError)
{
    ASSERT_TRUE(server.start());
    DAVClient remote(props(QStringLiteral("wrong")), &client);
    // ping reports a refused login as false, whereas restore below throws with the HTTP status in
    // its message.
    EXPECT_FALSE(runTask(remote.ping()));
    try {
        runTask(remote.restore());
        ADD_FAILURE() << "restored with a wrong password";
    } catch (const DAVError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("401"))) << e.what();
    }
    // A refused restore must not leave even an empty archive.
    EXPECT_FALSE(QFile::exists(appPath().backupFilePath()));
}

TEST_F(DavTest, PingIsTrueOnlyFor200)
{
    test::LocalHttpServer multi;
    // One request per connection, so no idle connection is kept open.
    multi.server().set_keep_alive_max_count(1);
    // 207 is a success status in WebDAV, yet ping accepts nothing but 200.
    multi.server().Options("/", [](const httplib::Request &, httplib::Response &res) { res.status = 207; });
    multi.start();
    DAVClient remote(DAVProps{multi.url(QString()), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("b.zip")},
                     &client);
    EXPECT_FALSE(runTask(remote.ping()));
    // A failed connection also ends in false and not in an exception.
    DAVClient nobody(DAVProps{QStringLiteral("http://127.0.0.1:1"), {}, {}, QStringLiteral("b.zip")}, &client);
    EXPECT_FALSE(runTask(nobody.ping()));
}

TEST_F(DavTest, ThePasswordNeverReachesAnotherHost)
{
    test::LocalHttpServer other;
    other.server().set_keep_alive_max_count(1);
    // Atomic because the handler sets it on a server thread while the test reads it on its own.
    std::atomic<bool> sawLogin = false;
    other.server().Options(".*", [&](const httplib::Request &req, httplib::Response &res) {
        sawLogin = sawLogin || req.has_header("Authorization");
        // The second host asks for a Basic login, which gives the client an occasion to send its
        // password there.
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"other\"");
    });
    other.start();
    test::LocalHttpServer first;
    first.server().set_keep_alive_max_count(1);
    first.server().Options(".*", [&](const httplib::Request &req, httplib::Response &res) {
        // Redirects to the same path on the other host, which is already running at this point.
        res.status = 302;
        res.set_header("Location", other.url(QString::fromStdString(req.path)).toStdString());
    });
    first.start();

    DAVClient remote(DAVProps{first.url(QString()), QStringLiteral("u"), QStringLiteral("secret"),
                              QStringLiteral("b.zip")},
                     &client);
    EXPECT_FALSE(runTask(remote.ping()));
    EXPECT_FALSE(sawLogin);
}

TEST_F(DavTest, AServerThatStopsMidDownloadRestoresNothing)
{
    // Promises a megabyte, sends a tenth of it and goes away.
    test::LocalHttpServer dying;
    dying.server().set_keep_alive_max_count(1);
    dying.server().Options(".*", [](const httplib::Request &, httplib::Response &res) { res.status = 200; });
    // MKCOL is answered before routing because the server class has no handler registration for
    // that method. WebDAV uses 405 to say that the folder already exists.
    dying.server().set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        if (req.method != "MKCOL")
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 405;
        return httplib::Server::HandlerResponse::Handled;
    });
    dying.server().Get(".*", [](const httplib::Request &, httplib::Response &res) {
        // Chunks of 16384 bytes go out while the offset is below 102400. The seventh starts at
        // 98304 and brings the total to 114688 of the promised 1048576; the next call returns
        // false and breaks the transfer.
        res.set_content_provider(1 << 20, "application/zip", [](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset >= 100 * 1024)
                return false;
            const std::string chunk(16 * 1024, 'n');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    dying.start();
    // An earlier archive is in place, so the test can see that a failed download does not replace
    // it.
    writeFileAtomically(appPath().backupFilePath(), "the archive before");

    DAVClient remote(DAVProps{dying.url(QString()), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("b.zip")},
                     &client);
    EXPECT_THROW(runTask(remote.restore()), DAVError);
    EXPECT_EQ(readOrMissing(appPath().backupFilePath()), "the archive before");
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(appPath().homeDirPath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("backup.zip")})
        << "no part of the download is left behind";
}

TEST_F(DavTest, AServerThatStopsMidUploadIsAnError)
{
    ASSERT_TRUE(server.start());
    const QString archive = QDir(home.path()).filePath(QStringLiteral("big.zip"));
    // 64 MiB, large enough for the upload to be under way when the server goes down.
    writeFileAtomically(archive, QByteArray(64 << 20, 'u'));
    DAVClient remote(props(QStringLiteral("s3cret pass")), &client);
    // The timer fires from this thread's event loop, so it depends on runTask processing events
    // while it waits.
    QTimer::singleShot(300, [this] { server.kill(); });
    EXPECT_THROW(runTask(remote.backup(archive)), DAVError);
}

} // namespace
