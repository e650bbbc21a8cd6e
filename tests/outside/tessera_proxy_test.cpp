/*
 * Drives a running core from outside with real clients, curl and raw sockets, and checks both what
 * the client receives and what the core reports about it. The fixture starts a core whose config
 * routes each test host to a different outcome, and the tests then compare replies with the core's
 * request events, log events and traffic counters. Local HTTP and CONNECT servers stand at the far
 * end, so their hit counts and recorded targets show whether a connection really got through. The
 * listener tests build their own cores because they need other settings.
 */
#include "tessera_harness.h"

#include "support/run_task.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace marigold::test;

namespace {

// Each test gets a core of its own with fresh counters and events, which is why tests can expect
// exact totals such as zero bytes or three requests.
class TesseraProxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core.start());
        // Port 1 fills the SOCKS upstream's place here; the one test that picks up-socks calls
        // setup again with a real port. An empty string from setup means the config was accepted.
        ASSERT_EQ(core.setup(config(mixedPort, upstream.port(), 1)), "");
        ASSERT_EQ(core.data("startListener"), Json(true));
        core.send("startLog");
        core.call("getIsInit");
    }

    static std::string config(quint16 mixed, quint16 httpUpstream, quint16 socksUpstream)
    {
        return "mixed-port: " + std::to_string(mixed) + R"(
mode: rule
log-level: debug
proxies:
  - {name: up-http, type: http, server: 127.0.0.1, port: )" + std::to_string(httpUpstream) + R"(, username: u, password: p}
  - {name: up-socks, type: socks5, server: 127.0.0.1, port: )" + std::to_string(socksUpstream) + R"(}
  - {name: vm, type: vmess, server: 127.0.0.1, port: 1, uuid: "0"}
proxy-groups:
  - {name: Proxy, type: select, proxies: [up-http, up-socks, vm, DIRECT]}
  - {name: Skip, type: select, proxies: [PASS, DIRECT]}
rules:
  - DOMAIN-SUFFIX,pass.test,PASS
  - DOMAIN-SUFFIX,pass.test,Skip
  - DOMAIN-KEYWORD,pass,REJECT-DROP
  - DOMAIN-SUFFIX,blocked.test,REJECT
  - DOMAIN,chain.test,Proxy
  - DOMAIN-KEYWORD,unsupported,vm
  - GEOIP,LAN,REJECT
  - IP-CIDR,127.0.0.0/8,DIRECT,no-resolve
  - MATCH,DIRECT
)";
    }

    [[nodiscard]] QString proxyUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(mixedPort); }
    [[nodiscard]] QString socksAddress() const { return QStringLiteral("127.0.0.1:%1").arg(mixedPort); }

    // The core answers with a string that itself holds JSON, so it is parsed a second time into an
    // object with up and down.
    Json traffic(const char *method, bool onlyProxy)
    {
        return Json::parse(core.data(method, onlyProxy).get<std::string>());
    }

    std::optional<Json> requestTo(const std::string &host)
    {
        // Compares both fields so that callers can pass a name such as chain.test or a literal
        // address such as 127.0.0.1.
        return core.waitEvent("request", [&](const Json &d) { return d["metadata"]["host"] == host || d["metadata"]["destinationIP"] == host; });
    }

    quint16 mixedPort = freePort();
    LocalHttpServer server;
    ConnectUpstream upstream{QStringLiteral("Basic dTpw")};
    // Declared last and so destroyed first: the core goes while the servers it may still be
    // connected to exist.
    TesseraHarness core;
};

TEST_F(TesseraProxy, PlainHttpIsProxiedCountedAndReported)
{
    const auto url = QString::fromStdString(server.url("127.0.0.1", "/hello?x=1"));
    const CurlResult r = curl({"-x", proxyUrl(), url});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "hello from 127.0.0.1:" + QByteArray::number(server.port()));

    const auto request = requestTo("127.0.0.1");
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["chains"], Json::array({"DIRECT"}));
    EXPECT_EQ((*request)["rule"], "IP-CIDR");
    EXPECT_EQ((*request)["rulePayload"], "127.0.0.0/8");
    EXPECT_EQ((*request)["metadata"]["destinationPort"], std::to_string(server.port()));
    EXPECT_EQ((*request)["metadata"]["network"], "tcp");
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString((*request)["start"].get<std::string>()), Qt::ISODateWithMs).isValid());
    EXPECT_TRUE(core.waitEvent("log", [](const Json &d) {
        return d["Payload"].get<std::string>().find("match IP-CIDR(127.0.0.0/8) using DIRECT") != std::string::npos;
    }));

    // Escapes that a URL parser might normalize, such as %7e for a tilde or %41 for A, show any
    // rewriting on the way, because the server's reply is compared with these exact bytes.
    const QByteArray target = "/target/a%7eb%2F/c?q=1%202&r=%41";
    const CurlResult exact = curl({"-x", proxyUrl(), QString::fromStdString(server.url("127.0.0.1", "")) + QString::fromLatin1(target)});
    EXPECT_EQ(exact.out, target) << "the request target is passed on unchanged";

    const Json total = traffic("getTotalTraffic", false);
    EXPECT_GT(total["up"].get<qint64>(), 50);
    EXPECT_GT(total["down"].get<qint64>(), 20);
    EXPECT_EQ(traffic("getTotalTraffic", true), (Json{{"up", 0}, {"down", 0}})) << "DIRECT is not proxy traffic";
    // Reading the rate also resets it, so the first query has to see the bytes and the second,
    // with no traffic in between, has to see zero.
    EXPECT_GT(traffic("getTraffic", false)["down"].get<qint64>(), 0);
    EXPECT_EQ(traffic("getTraffic", false), (Json{{"up", 0}, {"down", 0}})) << "the rate counts since the last query";

    core.call("resetTraffic");
    EXPECT_EQ(traffic("getTotalTraffic", false), (Json{{"up", 0}, {"down", 0}}));
}

TEST_F(TesseraProxy, ConnectAndSocks5CarryWholeBodies)
{
    const QByteArray body(300 * 1024, 'z');
    QTemporaryDir dir;
    // The file is closed before curl starts, as QFile buffers its writes and curl would otherwise
    // read a short body.
    QFile file(dir.filePath(QStringLiteral("body")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
    file.close();
    const auto echo = QString::fromStdString(server.url("127.0.0.1", "/echo"));
    const QStringList post{"-H", "Content-Type: application/octet-stream", "--data-binary", "@" + file.fileName(), echo};

    // With -p curl opens a CONNECT tunnel even for a plain http address, which it would otherwise
    // send as an ordinary proxy request.
    const CurlResult tunnel = curl(QStringList{"-p", "-x", proxyUrl()} + post);
    ASSERT_EQ(tunnel.exitCode, 0) << tunnel.err.toStdString();
    EXPECT_EQ(tunnel.out, body);
    const CurlResult socksName = curl(QStringList{"--socks5-hostname", socksAddress()} + post);
    ASSERT_EQ(socksName.exitCode, 0) << socksName.err.toStdString();
    EXPECT_EQ(socksName.out, body);
    const CurlResult socksIp = curl({"--socks5", socksAddress(), QString::fromStdString(server.url("127.0.0.1", "/hello"))});
    ASSERT_EQ(socksIp.exitCode, 0) << socksIp.err.toStdString();
    EXPECT_TRUE(socksIp.out.startsWith("hello from"));

    // One event for each of the three curl runs. Two of them upload the body of 307200 bytes, so
    // the upload total must reach at least 614400.
    EXPECT_EQ(core.events("request").size(), 3u);
    EXPECT_GE(traffic("getTotalTraffic", false)["up"].get<qint64>(), 2 * body.size());
}

TEST_F(TesseraProxy, RejectRuleRefuses)
{
    // The body is thrown away and -w prints the status, so the captured output is just the code. A
    // tunnel or SOCKS client gets no web page from a refusal, so the two runs below are judged by
    // curl's exit code.
    const CurlResult plain = curl({"-o", "/dev/null", "-w", "%{http_code}", "-x", proxyUrl(), "http://ads.blocked.test/"});
    EXPECT_EQ(plain.out, "403");
    const CurlResult tunnel = curl({"-p", "-x", proxyUrl(), "http://ads.blocked.test/"});
    EXPECT_NE(tunnel.exitCode, 0);
    const CurlResult socks = curl({"--socks5-hostname", socksAddress(), "http://blocked.test/"});
    EXPECT_NE(socks.exitCode, 0);

    const auto request = requestTo("ads.blocked.test");
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["chains"], Json::array({"REJECT"}));
    EXPECT_EQ((*request)["rule"], "DOMAIN-SUFFIX");
    EXPECT_EQ(server.hits(), 0);
    EXPECT_EQ(traffic("getTotalTraffic", false), (Json{{"up", 0}, {"down", 0}}));
}

// PASS, named by a rule or picked in a group, hands the connection on to the
// rules after it.
TEST_F(TesseraProxy, PassGoesOnToTheNextRule)
{
    const CurlResult r = curl({"-o", "/dev/null", "-w", "%{http_code}", "-x", proxyUrl(), "http://a.pass.test/"});
    EXPECT_EQ(r.out, "403");
    const auto request = requestTo("a.pass.test");
    ASSERT_TRUE(request);
    // The reported chain and rule are those of the rule that finally decided; the two PASS steps
    // before it leave no trace in the event.
    EXPECT_EQ((*request)["chains"], Json::array({"REJECT-DROP"}));
    EXPECT_EQ((*request)["rule"], "DOMAIN-KEYWORD");
    EXPECT_EQ(server.hits(), 0);
}

TEST_F(TesseraProxy, ChainThroughHttpUpstream)
{
    // No selection was given to setup, so Proxy uses its first member, up-http. The name
    // chain.test goes on to the upstream as it is, which the recorded CONNECT target proves.
    const CurlResult r = curl({"-x", proxyUrl(), QString::fromStdString(server.url("chain.test", "/hello"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "hello from chain.test:" + QByteArray::number(server.port()));
    EXPECT_EQ(upstream.targets(), QStringList{QStringLiteral("chain.test:%1").arg(server.port())});
    EXPECT_TRUE(upstream.authorizations().contains(QStringLiteral("Basic dTpw")));

    const auto request = requestTo("chain.test");
    ASSERT_TRUE(request);
    // The chain is listed from the node that carried the connection outwards to the group the rule
    // named.
    EXPECT_EQ((*request)["chains"], Json::array({"up-http", "Proxy"}));
    EXPECT_GT(traffic("getTotalTraffic", true)["down"].get<qint64>(), 0) << "node traffic counts as proxy traffic";
}

TEST_F(TesseraProxy, ChainThroughSocksUpstreamAndGlobalMode)
{
    // A second core serves as the SOCKS5 server, so its own request event can confirm that the
    // traffic went through it.
    TesseraHarness socksUpstream;
    ASSERT_TRUE(socksUpstream.start());
    const quint16 socksPort = freePort();
    ASSERT_EQ(socksUpstream.setup("mixed-port: " + std::to_string(socksPort) + "\nrules:\n  - MATCH,DIRECT\n"), "");
    ASSERT_EQ(socksUpstream.data("startListener"), Json(true));
    ASSERT_EQ(core.setup(config(mixedPort, upstream.port(), socksPort), Json{{"Proxy", "up-socks"}, {"GLOBAL", "Proxy"}}), "");

    const Json global{{"tun", {{"enable", false}}}, {"mixed-port", mixedPort}, {"allow-lan", false}, {"mode", "global"}};
    ASSERT_EQ(core.data("updateConfig", global.dump()), "");
    const CurlResult r = curl({"-x", proxyUrl(), QString::fromStdString(server.url("127.0.0.1", "/hello"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("hello from"));
    const auto request = requestTo("127.0.0.1");
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["chains"], Json::array({"up-socks", "Proxy", "GLOBAL"}));
    EXPECT_TRUE(socksUpstream.waitEvent("request", [](const Json &d) { return d["metadata"]["destinationIP"] == "127.0.0.1"; }));
    EXPECT_TRUE(upstream.targets().isEmpty());
}

TEST_F(TesseraProxy, UnsupportedNodeRefusesWithALogLine)
{
    // The vmess node did not stop setup from accepting the config; the refusal comes when a
    // connection is routed to it.
    const CurlResult r = curl({"-o", "/dev/null", "-w", "%{http_code}", "-x", proxyUrl(), "http://unsupported.test/"});
    EXPECT_EQ(r.out, "502");
    const auto log = core.waitEvent("log", [](const Json &d) {
        return d["Payload"].get<std::string>().find("\"vm\" of type vmess is not supported") != std::string::npos;
    });
    ASSERT_TRUE(log);
    EXPECT_EQ((*log)["LogLevel"], "warning");
    EXPECT_EQ(server.hits(), 0);
}

TEST_F(TesseraProxy, BadRequestsAndDeadTargetsGetClearAnswers)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, mixedPort);
    ASSERT_TRUE(socket.waitForConnected(2000));
    // A proxy request needs an absolute address in its first line; a bare path names no target, so
    // the answer is 400.
    socket.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    // Also stops waiting when the connection closes, so a core that hangs up without an answer
    // fails at the next check instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] { return socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(socket.readAll().startsWith("HTTP/1.1 400"));

    // The port was just found free, so the connection should be refused and reported to the client
    // as 502.
    const CurlResult dead = curl({"-o", "/dev/null", "-w", "%{http_code}", "-x", proxyUrl(),
                                  QStringLiteral("http://127.0.0.1:%1/").arg(freePort())});
    EXPECT_EQ(dead.out, "502");
}

TEST_F(TesseraProxy, CloseConnectionsEndsLiveTunnels)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, mixedPort);
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("CONNECT 127.0.0.1:" + QByteArray::number(server.port()) + " HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return socket.bytesAvailable() > 0; }));
    // Reading the reply shows that the tunnel is up before closeConnections is called; otherwise
    // there might be no live connection to end.
    EXPECT_TRUE(socket.readAll().startsWith("HTTP/1.1 200"));
    EXPECT_EQ(core.data("closeConnections"), Json(true));
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(TesseraListener, LoginIsRequiredOutsideTheSkippedPrefixes)
{
    LocalHttpServer server;
    const QString url = QString::fromStdString(server.url("127.0.0.1", "/hello"));
    for (const bool skipLoopback : {false, true}) {
        TesseraHarness core;
        ASSERT_TRUE(core.start());
        const quint16 port = freePort();
        // Leaving out skip-auth-prefixes lets loopback in without a login, while an explicit empty
        // list makes loopback clients log in as well.
        ASSERT_EQ(core.setup("mixed-port: " + std::to_string(port) + "\nauthentication: [\"u:secret\"]\n"
                             + (skipLoopback ? "" : "skip-auth-prefixes: []\n")),
                  "");
        ASSERT_EQ(core.data("startListener"), Json(true));
        const QString proxy = QStringLiteral("127.0.0.1:%1").arg(port);
        const auto status = [&](const QString &login) {
            const QString auth = login.isEmpty() ? QString() : login + "@";
            return curl({"-o", "/dev/null", "-w", "%{http_code}", "-x", "http://" + auth + proxy, url}).out;
        };
        const auto socks = [&](const QStringList &login) { return curl(QStringList{"--socks5", proxy} + login + QStringList{url}).exitCode; };
        if (skipLoopback) {
            EXPECT_EQ(status({}), "200");
            EXPECT_EQ(socks({}), 0);
            continue;
        }
        EXPECT_EQ(status({}), "407");
        EXPECT_EQ(status(QStringLiteral("u:wrong")), "407");
        EXPECT_EQ(status(QStringLiteral("u:secret")), "200");
        EXPECT_NE(socks({}), 0);
        EXPECT_NE(socks({"--proxy-user", "u:wrong"}), 0);
        EXPECT_EQ(socks({"--proxy-user", "u:secret"}), 0);
    }
    // Two hits come from the first round, HTTP and SOCKS with the right password, and two from the
    // second, where neither needs a login.
    EXPECT_EQ(server.hits(), 4) << "only logged-in requests and skipped prefixes get through";
}

TEST(TesseraListener, StaysOnLoopbackUnlessLanIsAllowed)
{
    TesseraHarness core;
    ASSERT_TRUE(core.start());
    const quint16 port = freePort();
    ASSERT_EQ(core.setup("mixed-port: " + std::to_string(port) + "\nallow-lan: false\n"), "");
    ASSERT_EQ(core.data("startListener"), Json(true));
    const auto listening = [](const QString &needle) {
        QFile tcp(QStringLiteral("/proc/net/tcp"));
        tcp.open(QIODevice::ReadOnly);
        return QString::fromLatin1(tcp.readAll()).contains(needle);
    };
    const QString hexPort = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    EXPECT_TRUE(listening("0100007F:" + hexPort));
    EXPECT_FALSE(listening("00000000:" + hexPort));
}

} // namespace
