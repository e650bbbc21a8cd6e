/*
 * Tests the code between the app and its platform: the Wi-Fi name and its permission, connectivity
 * changes, the pausing of drawing, and links handed over by second launches. Fakes stand in for
 * the native Wi-Fi channel and for time, while the launches talk over real local sockets. Results
 * are read back from the state container, the captured log and lists of recorded calls. Much of
 * the work finishes in coroutines and socket events, so tests wait for a condition before checking
 * it, and run pending events before claiming that nothing happened.
 */
#include "common/common_print.h"
#include "common/completer.h"
#include "instance_channel.h"
#include "linux_host.h"
#include "managers/connectivity_manager.h"
#include "managers/link_manager.h"
#include "managers/window.h"
#include "managers/permissions.h"
#include "managers/wifi_ssid_manager.h"
#include "platform/method_channel.h"
#include "platform/render.h"
#include "platform/single_instance_lock.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "support/fake_scheduler.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace std::chrono_literals;

namespace marigold {
namespace {

using test::FakeScheduler;
using test::runTask;
using test::waitUntil;

// The native side of "wifi_ssid". One method can be held open until the test
// lets it through (the user still looking at the permission prompt).
struct FakeWifiChannel {
    // Left empty, getSsid answers with a null variant, which has to come out as "no name".
    std::optional<QString> ssid;
    // Permissions travel as numbers: 0 granted, 1 denied, 2 permanently denied. By default a check
    // says denied and a request is granted.
    QVariant permission = 1;
    QVariant requestAnswer = 0;
    QString held;
    // Calls to the method named in `held` stop here until a test completes the gate.
    Completer<void> gate;
    QStringList calls;

    // A static coroutine with its arguments by value: they are copied into the coroutine's frame,
    // so they stay valid while it is suspended at the gate.
    static QCoro::Task<QVariant> answer(FakeWifiChannel *self, QString method)
    {
        // Recorded before the gate, so a call that is still held already counts.
        self->calls << method;
        if (method == self->held)
            co_await self->gate;
        if (method == QLatin1String("getSsid"))
            co_return self->ssid ? QVariant(*self->ssid) : QVariant();
        if (method == QLatin1String("checkPermission"))
            co_return self->permission;
        // Any other method name, requestPermission among them, ends up here.
        co_return self->requestAnswer;
    }
    WifiSsidManager::Invoke invoke()
    {
        // The lambda is no coroutine itself; it only starts one. It holds a bare pointer to this
        // object, which therefore has to stay in place for as long as the manager may call it.
        return [this](QString method) { return answer(this, std::move(method)); };
    }
    [[nodiscard]] qsizetype count(const char *method) const { return calls.count(QString::fromLatin1(method)); }
};

// Collects log lines for as long as it lives. The callback holds `this`, so the destructor has to
// detach it.
struct LogCapture {
    LogCapture()
    {
        commonPrint().attach([this](LogLevel, const QString &line, const QDateTime &) { lines << line; });
    }
    ~LogCapture() { commonPrint().detach(); }
    // Compares whole lines, blanks at the end included; hasPrefix() is for lines whose end is not
    // fixed.
    [[nodiscard]] bool has(const QString &text) const { return lines.contains(QStringLiteral("[APP] ") + text); }
    [[nodiscard]] bool hasPrefix(const QString &text) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString &line) { return line.startsWith(QStringLiteral("[APP] ") + text); });
    }
    QStringList lines;
};

// Joins a container on fake time with a Wi-Fi manager on the fake channel. The order of the
// members matters: what is declared later is destroyed first, so nothing outlives what it points
// to.
struct Glue : ::testing::Test {
    Glue()
    {
        container.setTime(clock, [this] { return clock.now().count(); });
        wifi.setInvoke(channel.invoke());
        // The listeners do nothing; holding their subscriptions gives both providers a subscriber
        // for the whole test.
        _keep.push_back(container.watch(currentSSIDProvider, [](const auto &, const auto &) {}));
        _keep.push_back(container.watch(locationPermissionsProvider, [](const auto &, const auto &) {}));
    }

    FakeScheduler clock;
    StateContainer container;
    FakeWifiChannel channel;
    WifiSsidManager wifi;
    LogCapture log;

private:
    // Last member, so the subscriptions end before the container they belong to is destroyed.
    std::vector<Subscription> _keep;
};

TEST_F(Glue, ChannelRepliesMapToPermissionsAndNames)
{
    // A missing, unknown or non-numeric reply has to count as denied. A plain toInt() on a null
    // variant or on "x" gives 0, which would mean granted, so a failed conversion must be told
    // apart from a real 0.
    const std::vector<std::pair<QVariant, WifiSsidPermission>> cases{
        {0, WifiSsidPermission::granted},           {1, WifiSsidPermission::denied},
        {2, WifiSsidPermission::permanentlyDenied}, {QVariant(), WifiSsidPermission::denied},
        {7, WifiSsidPermission::denied},            {QStringLiteral("x"), WifiSsidPermission::denied},
    };
    for (const auto &[reply, expected] : cases) {
        channel.permission = reply;
        EXPECT_EQ(runTask(wifi.checkPermission()), expected) << reply.toString().toStdString();
    }
    EXPECT_EQ(runTask(wifi.getSsid()), std::nullopt);
    channel.ssid = QStringLiteral("Home");
    EXPECT_EQ(runTask(wifi.getSsid()), QStringLiteral("Home"));

    // Without a way plugged in, the host's channel on the process's messenger.
    WifiSsidManager unwired;
    // Nobody has registered the channel yet, which is reported as its own exception and not as "no
    // name".
    EXPECT_THROW(runTask(unwired.getSsid()), WifiSsidUnavailable);
    messenger().setHandler(QString::fromLatin1(WifiSsidManager::kChannel), [](const MethodCall &call) {
        return call.method == QLatin1String("getSsid") ? MethodResult::success(QStringLiteral("Office"))
                                                       : MethodResult::error(QStringLiteral("denied"), {});
    });
    EXPECT_EQ(runTask(unwired.getSsid()), QStringLiteral("Office"));
    // An error reply is thrown to the caller; it is not turned into a denied permission.
    EXPECT_THROW(runTask(unwired.checkPermission()), MethodChannelError);
    // The messenger belongs to the whole process, so the handler is taken out again for the tests
    // that follow.
    messenger().setHandler(QString::fromLatin1(WifiSsidManager::kChannel), {});
}

TEST_F(Glue, DeniedWithNoExcludedNetworksAsksNothing)
{
    Permissions permissions(container, wifi);
    runTask(permissions.checkLocationPermissions());
    // The permission serves only the excluded networks. With none set, the user is not asked, but
    // the denied state is still stored.
    EXPECT_EQ(channel.count("requestPermission"), 0);
    EXPECT_EQ(container.read(locationPermissionsProvider), WifiSsidPermission::denied);
}

TEST_F(Glue, TwoConcurrentChecksRequestOnceAndAGrantReadsTheName)
{
    // One excluded network is enough to make a request worthwhile.
    container.set(excludeSSIDsProvider, QStringList{QStringLiteral("Cafe")});
    channel.ssid = QStringLiteral("Cafe");
    channel.held = QStringLiteral("requestPermission");
    Permissions permissions(container, wifi);
    permissions.check();
    permissions.check();
    // True straight after check() returns, so the first check has run as far as the held request
    // without the event loop.
    EXPECT_TRUE(permissions.isRequesting());
    channel.gate.complete();
    ASSERT_TRUE(waitUntil([&] { return !permissions.isRequesting() && channel.count("getSsid") == 1; }));
    // Both checks look at the permission, but the second finds a request under way and does not
    // start another.
    EXPECT_EQ(channel.count("checkPermission"), 2);
    EXPECT_EQ(channel.count("requestPermission"), 1);
    EXPECT_EQ(container.read(locationPermissionsProvider), WifiSsidPermission::granted);
    EXPECT_EQ(container.read(currentSSIDProvider), QStringLiteral("Cafe"));
}

TEST_F(Glue, ARefusalIsStoredAndAPermanentRefusalStays)
{
    container.set(excludeSSIDsProvider, QStringList{QStringLiteral("Cafe")});
    // The request comes back as permanently denied, and a refusal of this kind must not lead to
    // reading the name.
    channel.requestAnswer = 2;
    Permissions permissions(container, wifi);
    runTask(permissions.checkLocationPermissions());
    EXPECT_EQ(container.read(locationPermissionsProvider), WifiSsidPermission::permanentlyDenied);
    EXPECT_EQ(channel.count("getSsid"), 0);

    // The next check reports only 1, plain denied. The stored state still has to be permanent
    // afterwards.
    channel.permission = 1;
    channel.requestAnswer = 2;
    runTask(permissions.checkLocationPermissions());
    EXPECT_EQ(container.read(locationPermissionsProvider), WifiSsidPermission::permanentlyDenied);
}

TEST_F(Glue, AFailedRequestClearsTheRequestingFlag)
{
    container.set(excludeSSIDsProvider, QStringList{QStringLiteral("Cafe")});
    Permissions permissions(container, wifi);
    // Every other method answers 1, denied, which is what leads on to the failing request.
    wifi.setInvoke([](QString method) -> QCoro::Task<QVariant> {
        if (method == QLatin1String("requestPermission"))
            throw Error("channel gone");
        co_return 1;
    });
    EXPECT_THROW(runTask(permissions.checkLocationPermissions()), Error);
    // A flag left set would look like a request still in progress and hold back later ones.
    EXPECT_FALSE(permissions.isRequesting());
}

// Adds a ConnectivityManager to the fixture. It is built in the constructor body, when `source`
// and `seen` already exist, and as the last member it goes before them.
struct Connectivity : Glue {
    Connectivity()
    {
        manager = std::make_unique<ConnectivityManager>(container, source, wifi,
                                                        [this](const QList<ConnectionKind> &kinds) { seen << kinds; });
    }
    ConnectivitySource source;
    QList<QList<ConnectionKind>> seen;
    std::unique_ptr<ConnectivityManager> manager;
};

TEST_F(Connectivity, WifiNameArrivesAndWiredClearsItAtOnce)
{
    channel.ssid = QStringLiteral("Home");
    source.publish({ConnectionKind::wifi});
    ASSERT_TRUE(waitUntil([&] { return container.read(currentSSIDProvider).has_value(); }));
    EXPECT_EQ(container.read(currentSSIDProvider), QStringLiteral("Home"));
    // The blank at the end belongs to the logged line, and has() compares it too.
    EXPECT_TRUE(log.has(QStringLiteral("Wi-fi SSID: Home ")));

    source.publish({ConnectionKind::ethernet});
    // No waiting here, unlike above: the old name has to be gone by the time publish() returns.
    EXPECT_EQ(container.read(currentSSIDProvider), std::nullopt);
    EXPECT_EQ(seen, (QList<QList<ConnectionKind>>{{ConnectionKind::wifi}, {ConnectionKind::ethernet}}));
}

TEST_F(Connectivity, TheSameListAgainCallsNothing)
{
    source.publish({ConnectionKind::ethernet});
    source.publish({ConnectionKind::ethernet});
    // An identical list is not passed on to the callback, and the wired kind never asks the Wi-Fi
    // channel anything.
    EXPECT_EQ(seen.size(), 1);
    EXPECT_TRUE(channel.calls.isEmpty());
}

TEST_F(Connectivity, ANameThatArrivesAfterLeavingWifiIsDropped)
{
    channel.ssid = QStringLiteral("Cafe");
    // Holds the answer back so that the network can change while the name is still on its way.
    channel.held = QStringLiteral("getSsid");
    source.publish({ConnectionKind::wifi});
    // The callback does not wait for the name.
    EXPECT_EQ(seen.size(), 1);
    source.publish({ConnectionKind::ethernet});
    channel.gate.complete();
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return channel.count("getSsid") == 1; }));
    // The held call was already counted, so the wait above does not show that its answer has come
    // through. This extra round gives a late name its chance to be stored wrongly before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(container.read(currentSSIDProvider), std::nullopt);
}

// Counts what Render asks of the drawing side, so a test sees repeated orders as well as missing
// ones.
struct CountingFrames final : FrameDispatcher {
    void stopFrames() override { ++stops; }
    void startFrames() override { ++starts; }
    void requestFrame() override { ++frames; }
    int stops = 0, starts = 0, frames = 0;
};

TEST_F(Glue, APauseWaitsFiveSecondsAndAResumeInTimeDropsIt)
{
    CountingFrames frames;
    Render render(clock);
    render.setDispatcher(&frames);

    render.pause();
    clock.advance(3s);
    render.resume();
    // Long enough for the first pause to take effect had resume() not dropped it.
    clock.advance(10s);
    EXPECT_FALSE(render.isPaused());
    EXPECT_EQ(frames.stops, 0);
    EXPECT_FALSE(log.has(QStringLiteral("pause")));

    render.pause();
    // The second pause() inside the delay must not lead to a second stop.
    render.pause();
    clock.advance(Render::kPauseDelay);
    EXPECT_TRUE(render.isPaused());
    EXPECT_EQ(frames.stops, 1);
    EXPECT_TRUE(log.has(QStringLiteral("pause")));

    render.resume();
    EXPECT_FALSE(render.isPaused());
    // A total over the whole test: the early resume, which had nothing to bring back, sent no
    // start.
    EXPECT_EQ(frames.starts, 1);
    // Starting is followed by one explicit request for a frame, so something is drawn without
    // waiting for a change.
    EXPECT_EQ(frames.frames, 1);
    EXPECT_TRUE(log.has(QStringLiteral("resume")));
}

TEST(AppLinks, ALinkOrAReopenForAVisibleWindowBringsItsDrawingBack)
{
    FakeScheduler clock;
    Render render(clock);
    // Puts the local Render in place of the shared one for this test, so the host's reaction to a
    // line shows up in `frames`.
    ServiceOverride<Render> useRender(render);
    CountingFrames frames;
    render.setDispatcher(&frames);
    QTemporaryDir dir;
    // The socket path is derived from the lock path, so this has to be set before the host begins
    // to listen.
    singleInstanceLock().setPath(dir.filePath(QStringLiteral("Tessera.lock")));
    LinuxHost host;
    // Calls by hand the hook for a lock that was obtained; after it, the host's socket accepts
    // connections.
    host.instanceHooks().locked();
    MainWindow window;
    window.show();

    // Lines as second launches send them, each to a window that is up but stopped drawing
    // (a tray click 5 s before does that).
    const QByteArray lines[] = {"link marigold://install-config?url=https%3A%2F%2Fexample.com\n", "reopen\n"};
    for (const QByteArray &line : lines) {
        SCOPED_TRACE(line.toStdString());
        render.pause();
        clock.advance(Render::kPauseDelay);
        // Without a real pause first, the wait at the end of the loop would be met at once.
        ASSERT_TRUE(render.isPaused());
        QLocalSocket socket;
        socket.connectToServer(InstanceChannel::socketPathFor(singleInstanceLock().path()));
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(line);
        socket.flush();
        EXPECT_TRUE(waitUntil([&] { return !render.isPaused(); }));
    }
    // One start per line. The link was also left with the shared link source, so the next
    // statement takes it out and keeps it from later tests.
    EXPECT_EQ(frames.starts, 2);
    (void)appLinkSource().takePending();
}

TEST(AppLinks, InstallConfigUrlIsTakenFromTheQueryDecoded)
{
    // The address is percent-decoded, so %3Ftoken%3Dabc becomes ?token=abc. Scheme, host and the
    // url parameter all have to be right; each of the other rows lacks at least one.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("marigold://install-config?url=https%3A%2F%2Fexample.com%2Fsub%3Ftoken%3Dabc"),
         QStringLiteral("https://example.com/sub?token=abc")},
        {QStringLiteral("marigold://install-config?name=x"), std::nullopt},
        {QStringLiteral("marigold://other?url=https%3A%2F%2Fexample.com"), std::nullopt},
        {QStringLiteral("https://install-config?url=https%3A%2F%2Fexample.com"), std::nullopt},
        {QStringLiteral("not a link"), std::nullopt},
    };
    for (const auto &[link, url] : cases)
        EXPECT_EQ(LinkManager::installConfigUrl(link), url) << link.toStdString();

    // A launch's own link sits among its other arguments.
    EXPECT_EQ(LinkManager::appLinkArgument({QStringLiteral("MARIGOLD"), QStringLiteral("--silent"),
                                            QStringLiteral("file:///tmp/x"), QStringLiteral("MARIGOLD://install-config")}),
              QStringLiteral("MARIGOLD://install-config"));
    // The bare word has no "://" and is no link. In the list above, the scheme matches whatever
    // its case, and the argument comes back as it was written.
    EXPECT_EQ(LinkManager::appLinkArgument({QStringLiteral("MARIGOLD"), QStringLiteral("marigold")}), std::nullopt);

    for (const char *url : {"http://example.com/a", "https://example.com/a"})
        EXPECT_TRUE(LinkManager::isInstallUrl(QString::fromLatin1(url))) << url;
    for (const char *url : {"file:///etc/passwd", "ftp://example.com/a", "javascript:alert(1)", "https://", ""})
        EXPECT_FALSE(LinkManager::isInstallUrl(QString::fromLatin1(url))) << url;
}

// A LinkManager that is already listening, with the user's answer in `confirm`. `asked` and
// `installed` record how far a link got.
struct Links : ::testing::Test {
    Links()
    {
        manager.setConfirm([this](const QString &url) -> QCoro::Task<bool> {
            asked << url;
            co_return confirm;
        });
        // Runs in the body, after `log` is attached, so the line that this call logs is captured
        // as well.
        manager.initAppLinksListen([this](const QString &url) { installed << url; });
    }
    AppLinkSource source;
    LinkManager manager{source};
    LogCapture log;
    bool confirm = true;
    QStringList asked, installed;
};

TEST_F(Links, AConfirmedHttpsLinkIsInstalledAndTheLogKeepsNoSecret)
{
    source.deliver(QStringLiteral("marigold://install-config?url=https%3A%2F%2Fexample.com%2Fsub%3Ftoken%3Dsecret"));
    ASSERT_TRUE(waitUntil([&] { return !installed.isEmpty(); }));
    EXPECT_EQ(installed, QStringList{QStringLiteral("https://example.com/sub?token=secret")});
    // The user is asked about the very address that is then installed, token included. The log is
    // the only place where it must not appear.
    EXPECT_EQ(asked, installed);
    EXPECT_TRUE(log.has(QStringLiteral("initAppLinksListen")));
    EXPECT_FALSE(log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("secret")));
}

TEST_F(Links, ADeclinedLinkFetchesNothing)
{
    confirm = false;
    source.deliver(QStringLiteral("marigold://install-config?url=https%3A%2F%2Fexample.com%2Fsub"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    // Being asked comes before the answer is acted on, so one more round lets a wrong installation
    // happen before it is ruled out.
    QCoreApplication::processEvents();
    EXPECT_TRUE(installed.isEmpty());
}

TEST_F(Links, AFileLinkIsRefusedWithoutAsking)
{
    source.deliver(QStringLiteral("marigold://install-config?url=file%3A%2F%2F%2Fetc%2Fpasswd"));
    // A link without an address is dropped just as early as one with a wrong scheme: no question,
    // no installation.
    source.deliver(QStringLiteral("marigold://install-config"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(installed.isEmpty());
    EXPECT_TRUE(log.hasPrefix(QStringLiteral("install link refused: file:")));
}

TEST(AppLinks, ALinkBeforeTheListenerWaitsForIt)
{
    AppLinkSource source;
    LinkManager manager{source};
    QStringList asked;
    manager.setConfirm([&](const QString &url) -> QCoro::Task<bool> {
        asked << url;
        co_return false;
    });
    // Delivered while nobody listens. The source keeps the link and hands it over once
    // initAppLinksListen() is called.
    source.deliver(QStringLiteral("marigold://install-config?url=https%3A%2F%2Fexample.com%2Fa"));
    EXPECT_TRUE(asked.isEmpty());
    manager.initAppLinksListen([](const QString &) {});
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QStringList{QStringLiteral("https://example.com/a")});
}

TEST_F(Links, ALinkAfterDestroyIsNotHeard)
{
    manager.destroy();
    source.deliver(QStringLiteral("marigold://install-config?url=https%3A%2F%2Fexample.com"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.isEmpty());
}

TEST(AppLinks, TheInstanceChannelTakesOnlyOurLinksWithinTheBound)
{
    LogCapture log;
    // The filler alone is as long as the limit, so with the prefix the link is certainly over it.
    const QByteArray longLink = "marigold://install-config?url=" + QByteArray(InstanceChannel::kMaxLinkBytes, 'a');
    // The accepted rows show that the scheme's case does not matter and that the host is not
    // judged here. The refused ones are foreign schemes, a carriage return inside the line, a
    // missing line end, an empty link and one over the limit.
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases{
        {"link marigold://install-config?url=https%3A%2F%2Fexample.com\n",
         QStringLiteral("marigold://install-config?url=https%3A%2F%2Fexample.com")},
        {"link MARIGOLD://other\n", QStringLiteral("MARIGOLD://other")},
        {"link file:///home/user/.ssh/id_rsa\n", std::nullopt},
        {"link https://example.com/?token=secret\n", std::nullopt},
        {"link marigold://install-config\rreopen\n", std::nullopt},
        {"link marigold://install-config", std::nullopt},
        {"link \n", std::nullopt},
        {"link " + longLink + "\n", std::nullopt},
    };
    for (const auto &[line, link] : cases)
        EXPECT_EQ(InstanceChannel::linkFromLine(line), link) << line.left(60).toStdString();
    // Only scheme and host of a refused link are logged, so neither the file path nor the query
    // reaches the log.
    EXPECT_TRUE(log.has(QStringLiteral("instance channel: link refused: file://")));
    EXPECT_TRUE(log.has(QStringLiteral("instance channel: link refused: https://example.com")));
    EXPECT_FALSE(log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("secret")));
    EXPECT_FALSE(log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("id_rsa")));
}

TEST(AppLinks, TheRunningInstanceHearsLinkAndReopenLinesAndCutsOffOverlongOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tessera.sock"));
    InstanceChannel channel(path);
    QStringList links;
    int reopens = 0;
    ASSERT_TRUE(channel.listen([&] { ++reopens; }, [&](const QString &link) { links << link; }));

    // Sends one line as a second launch would and waits until the instance lets go.
    const auto send = [&](const QByteArray &line) {
        // A new connection for each line. The wait for the disconnect tells the test that the
        // instance has dealt with the line.
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000))
            return false;
        socket.write(line);
        socket.flush();
        return waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
    };
    EXPECT_TRUE(send("link marigold://install-config?url=https%3A%2F%2Fexample.com\n"));
    EXPECT_TRUE(send("link file:///etc/passwd\n"));
    // Twice the limit and no line end: the instance has to hang up by itself, since no amount of
    // waiting would complete the line.
    EXPECT_TRUE(send("link marigold://" + QByteArray(InstanceChannel::kMaxLinkBytes * 2, 'a')));
    EXPECT_TRUE(send("reopen\n"));
    // The file link was read and its connection closed like the others, but it is not passed on.
    EXPECT_EQ(links, QStringList{QStringLiteral("marigold://install-config?url=https%3A%2F%2Fexample.com")});
    EXPECT_EQ(reopens, 1);
}

TEST(AppLinks, ALinkOfTheLongestLengthSentReachesTheInstance)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tessera.sock"));
    InstanceChannel channel(path);
    QStringList links;
    ASSERT_TRUE(channel.listen([] {}, [&](const QString &link) { links << link; }));

    const QString head = QStringLiteral("marigold://install-config?url=");
    for (const qsizetype size : {InstanceChannel::kMaxLinkBytes, InstanceChannel::kMaxLinkBytes + 1}) {
        SCOPED_TRACE(size);
        links.clear();
        // Filled up to exactly `size` characters. They are all ASCII, so characters and bytes are
        // the same number, and the limit covers the link alone without the "link " in front.
        const QString link = head + QString(size - head.size(), QLatin1Char('a'));
        const bool fits = size <= InstanceChannel::kMaxLinkBytes;
        // The second launch blocks while it sends, as it does on its way out.
        auto sent = std::async(std::launch::async, [&] { return InstanceChannel(path).sendLink(link); });
        // Polls with a zero timeout so that events keep running; get() at this point would block
        // the thread that has to answer.
        ASSERT_TRUE(waitUntil([&] { return sent.wait_for(0s) == std::future_status::ready; }));
        EXPECT_EQ(sent.get(), fits);
        if (fits)
            EXPECT_TRUE(waitUntil([&] { return links == QStringList{link}; }));
        // For the link that is one byte too long, this gives a stray delivery the chance to show
        // up before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(links.size(), fits ? 1 : 0);
    }
}

TEST(AppLinks, APeerThatNeverEndsItsLineIsCutOffAtTheDeadline)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tessera.sock"));
    FakeScheduler clock;
    InstanceChannel channel(path, &clock);
    // Both callbacks raise the same counter, so zero means that neither was called.
    int heard = 0;
    ASSERT_TRUE(channel.listen([&] { ++heard; }, [&](const QString &) { ++heard; }));

    QLocalSocket peer;
    peer.connectToServer(path);
    ASSERT_TRUE(peer.waitForConnected(2000));
    // A valid link that lacks only its line end, so it must be neither delivered nor waited for
    // without limit.
    peer.write("link marigold://install-config");
    peer.flush();
    // The deadline starts only once the instance has taken the connection. Moving the clock before
    // that would not count towards it.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    // Up to 1 ms before the deadline the peer stays connected; the last millisecond cuts it off.
    clock.advance(InstanceChannel::kLineDeadline - 1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(peer.state(), QLocalSocket::ConnectedState);
    clock.advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(heard, 0);
}

} // namespace
} // namespace marigold
