/*
 * Checks the server end of a unix socket link: IPCCoreTransport starts, serves one peer process,
 * passes framed messages both ways and reports what happens through logs, completers and a data
 * stream. The socket tests mostly run init, start a peer with a list of steps, wait for a signal,
 * message or log line, check the peer's exit code and close. The fixture gathers logs, and after
 * record() also payloads and disconnects, in one `events` list, so their order can be compared. A
 * disconnect or a close replaces a completer instead of resetting it, so tests take a copy when
 * they need the old one. The last two tests feed frames and stream data by hand, without a socket.
 */
#include "core/ipc_core_transport.h"

#include "common/common_print.h"
#include "models/enums.h"
#include "support/fake_scheduler.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace marigold;
using marigold::test::runTask;
using marigold::test::waitUntil;

namespace {

struct LogLine {
    LogLevel level;
    QString text;
};

// A raw unix socket bound at a path, optionally listening: stands for a
// server left behind by a crash, or one still running.
class RawSocket {
public:
    RawSocket(const QString &path, bool listening)
    {
        _fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // The zeroed rest of sun_path ends the copied string, so the path has to be shorter than
        // that array.
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const QByteArray bytes = path.toUtf8();
        std::memcpy(addr.sun_path, bytes.constData(), size_t(bytes.size()));
        // True only when every requested step worked. A socket that is bound but not listening
        // refuses connections, just like one whose server has died.
        bound = bind(_fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0 && (!listening || listen(_fd, 1) == 0);
    }
    // Closing the descriptor leaves the socket file in place. That is how a test makes a stale
    // socket: it lets this object go out of scope.
    ~RawSocket() { ::close(_fd); }
    bool bound = false;

private:
    int _fd = -1;
};

class IpcTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        // The process id and the counter give each test its own path, so neither tests run side by
        // side nor an earlier test can hold it.
        path = QStringLiteral("/tmp/marigold-ipc-test-%1-%2.sock").arg(QCoreApplication::applicationPid()).arg(++counter);
        QFile::remove(path);
        // A transport fails to start on a binding that has not been initialised, so this comes
        // before any test body.
        runTask(lib.init());
        // The callback captures the fixture, so TearDown has to detach it before the fixture is
        // destroyed.
        commonPrint().attach([this](LogLevel level, const QString &payload, const QDateTime &) {
            const QString text = payload.mid(QStringLiteral("[APP] ").size());
            logs.append({level, text});
            events.append(text);
        });
    }

    void TearDown() override
    {
        commonPrint().detach();
        QFile::remove(path);
    }

    // Listens to the transport's messages and disconnects, into `events`.
    void record(IPCCoreTransport &transport)
    {
        // Noted under a name of its own, apart from the logged "IPC Disconnected", so a test can
        // see that the log line comes before the callback.
        transport.setOnDisconnected([this] { events.append(QStringLiteral("onDisconnected")); });
        // The stream accepts one listener, so record() can be called once for a transport and not
        // next to a listener of the test's own.
        transport.dataStream().listen(&context, [this](const QByteArray &payload) {
            messages.append(payload);
            events.append(QStringLiteral("data:") + QString::fromUtf8(payload));
        });
    }

    std::unique_ptr<QProcess> startPeer(const QStringList &steps)
    {
        auto peer = std::make_unique<QProcess>();
        peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The peer gets the socket path first and then its steps in order. Its error output is
        // forwarded to the test's, and its input stays open until a test closes it, which is how a
        // "hold" peer is ended.
        peer->start(QStringLiteral(MARIGOLD_IPC_PEER), QStringList{path} + steps);
        EXPECT_TRUE(peer->waitForStarted());
        return peer;
    }

    static int exitCodeOf(QProcess &peer)
    {
        // The exit code means something only once the process has stopped, so that state is waited
        // for first.
        EXPECT_TRUE(waitUntil([&] { return peer.state() == QProcess::NotRunning; }));
        return peer.exitCode();
    }

    [[nodiscard]] bool logged(LogLevel level, const QString &start) const
    {
        // Compares the start of the text, so a test can leave out details that follow, such as the
        // reason of an error.
        return std::any_of(logs.begin(), logs.end(), [&](const LogLine &l) { return l.level == level && l.text.startsWith(start); });
    }

    TandemLib lib;
    QString path;
    QObject context;
    QList<LogLine> logs;
    QStringList events;
    QList<QByteArray> messages;
};

// Runs init and keeps how it failed.
QCoro::Task<void> initInto(IPCCoreTransport &transport, std::optional<QString> &failure)
{
    try {
        co_await transport.init();
        // Success fills `failure` too, so while it is empty the caller knows that init is still
        // waiting.
        failure = QStringLiteral("<init succeeded>");
    } catch (const TandemError &e) {
        failure = e.message();
    }
}

TEST_F(IpcTransportTest, FramesDriveTheSignalsInOrder)
{
    IPCCoreTransport transport(path, lib);
    record(transport);
    const Completer<void> pendingBeforeInit = transport.readyCompleter();
    runTask(transport.init());
    // The completer taken before init is completed by it, so code that began to wait early is
    // woken.
    EXPECT_TRUE(pendingBeforeInit.isCompleted());
    const Completer<void> connected = transport.connectedCompleter();
    EXPECT_FALSE(connected.isCompleted());

    auto peer = startPeer({QStringLiteral("send:{\"id\":1}"), QStringLiteral("send:"), QStringLiteral("send:{\"id\":2}")});
    // The peer exits after its last step, and that alone brings the disconnect; the test does not
    // close anything first.
    ASSERT_TRUE(waitUntil([&] { return events.contains(QStringLiteral("onDisconnected")); }));
    EXPECT_EQ(exitCodeOf(*peer), 0);

    // The empty message is a one-byte data frame: an empty payload.
    EXPECT_EQ(events, QStringList({"IPC Ready", "IPC Connected", "data:{\"id\":1}", "data:", "data:{\"id\":2}",
                                   "IPC Disconnected", "onDisconnected"}));
    EXPECT_TRUE(logged(LogLevel::info, QStringLiteral("IPC Connected")));
    // Replaced, never reset: the held signal stays complete, the new one waits.
    EXPECT_TRUE(connected.isCompleted());
    EXPECT_FALSE(transport.connectedCompleter().isCompleted());

    // After a disconnect the server takes a new peer, and this connection completes the
    // replacement completer.
    auto again = startPeer({QStringLiteral("hold")});
    EXPECT_TRUE(waitUntil([&] { return transport.connectedCompleter().isCompleted(); }));
    again->closeWriteChannel();
    EXPECT_EQ(exitCodeOf(*again), 0);
    runTask(transport.close());
}

TEST_F(IpcTransportTest, ASignalReplacedWhileWaitingCompletesWithItsReplacement)
{
    IPCCoreTransport transport(path, lib);
    runTask(transport.init());
    const Completer<void> before = transport.connectedCompleter();
    // Called by hand with no peer connected: `before` is now the replaced completer, and a single
    // later connection has to complete both.
    transport.disconnected();
    auto peer = startPeer({QStringLiteral("hold")});
    ASSERT_TRUE(waitUntil([&] { return transport.connectedCompleter().isCompleted(); }));
    EXPECT_TRUE(before.isCompleted()); // its waiters are not left behind
    peer->closeWriteChannel();
    EXPECT_EQ(exitCodeOf(*peer), 0);
    runTask(transport.close());
}

TEST_F(IpcTransportTest, NonAsciiMessageReachesTheCoreWithItsByteCount)
{
    IPCCoreTransport transport(path, lib);
    record(transport);
    runTask(transport.init());
    auto peer = startPeer({QStringLiteral("echo:1")});
    ASSERT_TRUE(waitUntil([&] { return transport.connectedCompleter().isCompleted(); }));

    const QString text = QStringLiteral("{\"method\":\"grüße ✓ 日本\"}");
    transport.send(text);
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 1; }));
    const QJsonObject reply = QJsonDocument::fromJson(messages.first()).object();
    EXPECT_EQ(reply.value(QStringLiteral("length")).toInt(), text.toUtf8().size());
    // Guards the test data: with plain ASCII the two counts would be equal and a wrong length
    // would go unnoticed. Here the text has 23 UTF-16 units but 31 bytes, since ü and ß take two
    // bytes each and ✓, 日 and 本 take three.
    EXPECT_NE(text.toUtf8().size(), text.size());
    EXPECT_EQ(reply.value(QStringLiteral("text")).toString(), text);
    EXPECT_EQ(exitCodeOf(*peer), 0);
    runTask(transport.close());
}

TEST_F(IpcTransportTest, MessagesLargerThanTheSocketBufferArriveWholeAndInOrder)
{
    IPCCoreTransport transport(path, lib);
    record(transport);
    runTask(transport.init());
    auto peer = startPeer({QStringLiteral("echo:3")});
    ASSERT_TRUE(waitUntil([&] { return transport.connectedCompleter().isCompleted(); }));

    // The first cannot leave in one write; the others must wait behind it.
    const QString big = QString(3 * 1024 * 1024, u'x');
    transport.send(big);
    transport.send(QStringLiteral("second"));
    transport.send(QStringLiteral("third"));
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 3; }));
    QStringList texts;
    for (const QByteArray &message : messages) {
        const QJsonObject reply = QJsonDocument::fromJson(message).object();
        // The peer reports bytes and size() counts UTF-16 units; they agree here because all three
        // texts are ASCII.
        EXPECT_EQ(reply.value(QStringLiteral("length")).toInt(), reply.value(QStringLiteral("text")).toString().size());
        texts << reply.value(QStringLiteral("text")).toString();
    }
    EXPECT_EQ(texts, (QStringList{big, "second", "third"}));
    EXPECT_EQ(exitCodeOf(*peer), 0);
    runTask(transport.close());
}

TEST_F(IpcTransportTest, ASecondConnectionIsRefusedWhileTheFirstIsServed)
{
    IPCCoreTransport transport(path, lib);
    record(transport);
    runTask(transport.init());
    auto first = startPeer({QStringLiteral("echo:1")});
    ASSERT_TRUE(waitUntil([&] { return transport.connectedCompleter().isCompleted(); }));

    auto second = startPeer({QStringLiteral("wait-close")});
    EXPECT_EQ(exitCodeOf(*second), 0);
    // Waited for separately, because the log line may arrive after the refused peer has exited.
    ASSERT_TRUE(waitUntil([&] { return logged(LogLevel::error, QStringLiteral("IPC error: Refused a second connection")); }));
    // The refused peer must not raise the connected signal a second time.
    EXPECT_EQ(events.count(QStringLiteral("IPC Connected")), 1);

    // The refusal must not disturb the first peer: it still gets its message and answers it.
    transport.send(QStringLiteral("{}"));
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 1; }));
    EXPECT_EQ(exitCodeOf(*first), 0);
    runTask(transport.close());
}

TEST_F(IpcTransportTest, APeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    IPCCoreTransport transport(path, lib);
    runTask(transport.init());

    struct stat st {};
    ASSERT_EQ(lstat(path.toUtf8().constData(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto blocked = startPeer({QStringLiteral("uid:65534")});
    // Exit code 2 stands for a peer that could not connect, while 0 would mean that it got
    // through.
    EXPECT_EQ(exitCodeOf(*blocked), 2) << "the owner-only socket let another user connect";

    // Even with the file opened up, the peer's credentials are checked.
    ASSERT_EQ(chmod(path.toUtf8().constData(), 0666), 0);
    // With the file mode no longer in the way this peer does connect, and "wait-close" ends with 0
    // once the server drops it.
    auto foreign = startPeer({QStringLiteral("uid:65534"), QStringLiteral("wait-close")});
    EXPECT_EQ(exitCodeOf(*foreign), 0);
    ASSERT_TRUE(waitUntil([&] { return logged(LogLevel::error, QStringLiteral("IPC error: Refused a connection from uid 65534")); }));
    // A refused peer leaves the signal waiting for a real connection.
    EXPECT_FALSE(transport.connectedCompleter().isCompleted());
    EXPECT_FALSE(events.contains(QStringLiteral("IPC Connected")));
    runTask(transport.close());
}

TEST_F(IpcTransportTest, AMessageOverTheLimitClosesTheConnection)
{
    IPCCoreTransport transport(path, lib);
    record(transport);
    runTask(transport.init());
    auto peer = startPeer({QStringLiteral("oversize"), QStringLiteral("wait-close")});
    EXPECT_EQ(exitCodeOf(*peer), 0);
    ASSERT_TRUE(waitUntil([&] { return events.contains(QStringLiteral("onDisconnected")); }));
    // The limit is 64 * 1024 * 1024 = 67108864 bytes, so the size in the message is one byte over
    // it.
    const qsizetype error = events.indexOf(QStringLiteral("IPC error: The core sent a message of 67108865 bytes, over the 64 MiB limit; closing the connection"));
    // indexOf gives -1 for a missing line, which would pass the order check below, so the line has
    // to be found first.
    ASSERT_GE(error, 0) << events.join(u'\n').toStdString();
    EXPECT_LT(error, events.indexOf(QStringLiteral("IPC Disconnected")));
    // Nothing of the oversized message is delivered, not even its beginning.
    EXPECT_TRUE(messages.isEmpty());
    runTask(transport.close());
}

TEST_F(IpcTransportTest, CloseStopsTheServerAndEndsTheStreams)
{
    IPCCoreTransport transport(path, lib);
    bool done = false;
    transport.dataStream().listen(&context, [](const QByteArray &) {}, [&] { done = true; });
    runTask(transport.init());
    auto peer = startPeer({QStringLiteral("wait-close")});
    ASSERT_TRUE(waitUntil([&] { return transport.connectedCompleter().isCompleted(); }));
    // Taken before close, which puts a new completer in its place: the old one stays complete and
    // the new one waits for another start.
    const Completer<void> ready = transport.readyCompleter();

    runTask(transport.close());
    // The peer ends because close drops its connection; no step tells it to stop.
    EXPECT_EQ(exitCodeOf(*peer), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(ready.isCompleted());
    EXPECT_FALSE(transport.readyCompleter().isCompleted());
    EXPECT_FALSE(transport.connectedCompleter().isCompleted());
    // Checked without waiting, so the end of the stream has to be delivered by the time close
    // finishes.
    EXPECT_TRUE(done);
    EXPECT_TRUE(transport.dataStream().isClosed());
}

TEST_F(IpcTransportTest, InitBeforeTheBindingIsInitialisedFailsAndLogs)
{
    // A binding of its own, since the fixture's one is already initialised in SetUp.
    TandemLib fresh;
    IPCCoreTransport transport(path, fresh);
    EXPECT_THROW(runTask(transport.init()), StateError);
    EXPECT_TRUE(logged(LogLevel::error, QStringLiteral("Failed to start IPC server: TandemLib has not been initialized")));
}

// What may sit at the socket path when the server starts.
TEST_F(IpcTransportTest, OnlyAStaleSocketOfOursIsReplaced)
{
    {
        // The inner scope closes the socket before the server starts and leaves just its file
        // behind.
        RawSocket stale(path, false);
        ASSERT_TRUE(stale.bound);
    }
    IPCCoreTransport transport(path, lib);
    runTask(transport.init());
    auto peer = startPeer({QStringLiteral("wait-close")});
    EXPECT_TRUE(waitUntil([&] { return transport.connectedCompleter().isCompleted(); }));
    runTask(transport.close());
    EXPECT_EQ(exitCodeOf(*peer), 0);
}

TEST_F(IpcTransportTest, AnythingElseAtThePathIsLeftAloneAndInitFailsInTime)
{
    struct Case {
        const char *name;
        // Puts something at the path and returns what must stay alive for the case. It is null
        // where the file alone is enough.
        std::function<std::shared_ptr<void>()> occupy;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"regular file",
         [&] {
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("keep me");
             return std::shared_ptr<void>();
         },
         QStringLiteral("exists and is not a socket")},
        {"running server", [&] { return std::static_pointer_cast<void>(std::make_shared<RawSocket>(path, true)); },
         QStringLiteral("is in use by a running server")},
        {"another user's socket",
         [&] {
             { RawSocket stale(path, false); }
             // Giving a file to another user needs root, which is why the loop skips this case
             // otherwise. lchown changes the entry itself and does not follow a link.
             EXPECT_EQ(lchown(path.toUtf8().constData(), 65534, 65534), 0);
             return std::shared_ptr<void>();
         },
         QStringLiteral("belongs to another user")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Skips one case and not the whole test, as the others need no special rights.
        if (std::string(c.name) == "another user's socket" && geteuid() != 0)
            continue;
        // The case before this one leaves its file in place on purpose, so the path is cleared
        // first.
        QFile::remove(path);
        // Lives until the end of the loop body, so the "running server" is still listening while
        // the transport tries to start.
        const auto holder = c.occupy();
        struct stat before {};
        ASSERT_EQ(lstat(path.toUtf8().constData(), &before), 0);

        // The ready frame never comes: the wait ends on the test clock.
        test::FakeScheduler clock;
        std::optional<QString> failure;
        IPCCoreTransport transport(path, lib, nullptr, clock);
        // Started but not awaited, because the test itself has to move the clock that ends the
        // wait.
        auto init = initInto(transport, failure);
        const QString reported = QStringLiteral("IPC error: ") + path + QLatin1Char(' ') + c.reason;
        // The reason must have been reported before the clock moves, as the timeout message is
        // expected to repeat it.
        ASSERT_TRUE(waitUntil([&] { return logged(LogLevel::error, reported); }));
        // Stops at 9999 ms, where init must still be waiting; the next millisecond reaches the
        // limit of 10000 and fails it.
        clock.advance(IPCCoreTransport::kReadyTimeout - std::chrono::milliseconds(1));
        EXPECT_FALSE(failure);
        clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->contains(QStringLiteral("did not become ready within 10000 ms"))) << failure->toStdString();
        EXPECT_TRUE(failure->contains(c.reason)) << failure->toStdString();
        struct stat after {};
        ASSERT_EQ(lstat(path.toUtf8().constData(), &after), 0);
        // The same inode shows that the entry was not deleted and made anew under the same name.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(after.st_mode)) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("keep me"));
        }
        runTask(transport.close());
    }
}

TEST(IpcFrameHandling, EachFrameTypeHasItsEffect)
{
    // Neither this binding nor the transport is initialised: frames are passed straight to
    // handleFrame, so no socket is opened at the path.
    TandemLib unused;
    IPCCoreTransport transport(QStringLiteral("/tmp/unused.sock"), unused);
    QList<LogLine> logs;
    commonPrint().attach([&](LogLevel level, const QString &payload, const QDateTime &) {
        logs.append({level, payload.mid(6)});
    });
    int disconnects = 0;
    transport.setOnDisconnected([&] { ++disconnects; });
    QList<QByteArray> payloads;
    QObject context;
    transport.dataStream().listen(&context, [&](const QByteArray &p) { payloads.append(p); });

    // Disconnected with no connection seen: still a new signal and the callback;
    // the replaced one completes with it.
    const Completer<void> first = transport.connectedCompleter();
    // The first byte is the frame type and the rest its content. Judged by the results below, 0 is
    // ready, 1 connected, 2 disconnected, 3 data and 4 an error text.
    transport.handleFrame(QByteArray(1, '\x02'));
    EXPECT_EQ(disconnects, 1);
    const Completer<void> second = transport.connectedCompleter();
    // The disconnect replaced this completer without completing it, so its waiters go on waiting
    // for a connection.
    EXPECT_FALSE(first.isCompleted());
    transport.handleFrame(QByteArray(1, '\x01'));
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(second.isCompleted());

    // Repeats change nothing.
    transport.handleFrame(QByteArray(1, '\x01'));
    // The length is given because the first byte is zero, and a constructor that measures the text
    // would stop there: one type byte plus seven letters make 8.
    transport.handleFrame(QByteArray("\x00ignored", 8));
    transport.handleFrame(QByteArray(1, '\x00'));
    EXPECT_TRUE(transport.readyCompleter().isCompleted());
    EXPECT_TRUE(transport.connectedCompleter().isCompleted());

    // An empty frame has no type byte and leaves no trace, while a lone type 3 below is a message
    // with an empty payload.
    transport.handleFrame(QByteArray());
    transport.handleFrame(QByteArray(1, '\x03'));
    transport.handleFrame(QByteArray("\x03{\"a\":1}", 8));
    transport.handleFrame(QByteArray("\x04gone", 5));
    transport.handleFrame(QByteArray(1, '\x09'));
    // The callback holds references to locals of this test, so it is detached before they go away.
    commonPrint().detach();

    // Payloads come from the event loop and have to be waited for.
    ASSERT_TRUE(waitUntil([&] { return payloads.size() == 2; }));
    EXPECT_EQ(payloads, QList<QByteArray>({QByteArray(), QByteArray("{\"a\":1}")}));
    QStringList texts;
    for (const LogLine &l : logs)
        texts.append(l.text);
    // Repeated frames are still logged each time, which gives two "IPC Connected" and two "IPC
    // Ready" lines. Data frames and the empty frame add none.
    EXPECT_EQ(texts, QStringList({"IPC Disconnected", "IPC Connected", "IPC Connected", "IPC Ready", "IPC Ready",
                                  "IPC error: gone", "IPC unknown frame type: 9"}));
    EXPECT_EQ(logs.at(5).level, LogLevel::error);
    EXPECT_EQ(logs.at(6).level, LogLevel::warning);
    EXPECT_EQ(logs.at(0).level, LogLevel::info);
}

TEST(IpcDataStream, BuffersUntilListenedAndListensOnce)
{
    IpcDataStream stream;
    // Both payloads are added before anyone listens and have to be kept for the listener.
    stream.add("a");
    stream.add("b");
    QList<QByteArray> seen;
    bool done = false;
    QObject context;
    stream.listen(&context, [&](const QByteArray &p) { seen.append(p); }, [&] { done = true; });
    // The first two may still be waiting for delivery, so this one must queue behind them and not
    // overtake.
    stream.add("c");
    EXPECT_TRUE(seen.isEmpty()); // delivered from the event loop, in order
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, QList<QByteArray>({"a", "b", "c"}));
    // A second listener is refused even though everything buffered has already been delivered.
    EXPECT_THROW(stream.listen(&context, [](const QByteArray &) {}), StateError);
    runTask(stream.close());
    // The done callback has run by the time the close task ends, so no further wait is needed.
    EXPECT_TRUE(done);
    stream.add("late");
    EXPECT_EQ(seen.size(), 3);
}

} // namespace
