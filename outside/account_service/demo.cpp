/*
 * Brings up the demo account: local proxies, a profile that lists them as nodes, and the user who
 * owns that profile. start() has to listen first, since the ports the system picks are written
 * into the profile. The proxy login is made once, in the constructor, and goes to both the HTTP
 * proxy and the profile, so the two agree.
 */
#include "demo.h"

#include "private_files.h"
#include "user_store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

#include <stdexcept>

namespace marigold::accountservice {

namespace {

// 64 bits wide, so that products such as 100 * kGiB do not overflow.
constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

// Easy to read and to type: no 0/o, 1/l/i.
QString readablePassword()
{
    static const QString kAlphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
    QString out;
    for (int i = 0; i < 16; ++i) {
        // Sixteen characters in groups of four, 19 with the dashes, as in "abcd-efgh-jkmn-pqrs".
        if (i > 0 && i % 4 == 0)
            out += '-';
        // system() draws from the operating system's generator, and bounded() excludes its limit,
        // so the index stays inside the alphabet.
        out += kAlphabet[int(QRandomGenerator::system()->bounded(quint32(kAlphabet.size())))];
    }
    return out;
}

} // namespace

// _httpLogin must stay declared before _http, which is built from it.
DemoWorld::DemoWorld(const QHostAddress &listen, UserStore &users)
    : _listen(listen), _users(users),
      _httpLogin("demo:" + QByteArray::fromStdString(UserStore::randomHex(8))),
      _http(ForwardProxy::Kind::http, _httpLogin), _socks(ForwardProxy::Kind::socks5)
{
}

QByteArray DemoWorld::profile(const QString &server, quint16 httpPort, const QByteArray &httpLogin, quint16 socksPort,
                              quint16 deadPort, const QString &testUrl)
{
    // Split at the first colon, so the password may contain more of them.
    const QByteArray user = httpLogin.left(httpLogin.indexOf(':'));
    const QByteArray pass = httpLogin.mid(httpLogin.indexOf(':') + 1);
    // Quoted because the colons of an IPv6 address such as ::1 would upset the YAML.
    const QByteArray host = "\"" + server.toUtf8() + "\"";
    const QByteArray url = "\"" + testUrl.toUtf8() + "\"";
    const QByteArray uuid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // Rules are tried from the top, so MATCH, which takes everything, has to be last. The Fallback
    // group lists only the two nodes that work.
    return "# MARIGOLD demo subscription. Its nodes are proxies on this machine.\n"
           "mixed-port: 7890\n"
           "mode: rule\n"
           "log-level: info\n"
           "proxies:\n"
           "  - {name: \"Local HTTP\", type: http, server: " + host + ", port: " + QByteArray::number(httpPort)
           + ", username: \"" + user + "\", password: \"" + pass + "\"}\n"
           "  - {name: \"Local SOCKS5\", type: socks5, server: " + host + ", port: " + QByteArray::number(socksPort) + "}\n"
           "  - {name: \"Tokyo 01\", type: http, server: " + host + ", port: " + QByteArray::number(deadPort) + "}\n"
           "  - {name: \"Singapore 01\", type: socks5, server: " + host + ", port: " + QByteArray::number(deadPort) + "}\n"
           "  - {name: \"Frankfurt 01\", type: vmess, server: " + host + ", port: " + QByteArray::number(deadPort)
           + ", uuid: \"" + uuid + "\", alterId: 0, cipher: auto}\n"
           "proxy-groups:\n"
           "  - name: Proxy\n"
           "    type: select\n"
           "    proxies: [\"Auto Select\", \"Local HTTP\", \"Local SOCKS5\", \"Tokyo 01\", \"Singapore 01\", \"Frankfurt 01\", DIRECT]\n"
           "  - name: \"Auto Select\"\n"
           "    type: url-test\n"
           "    url: " + url + "\n"
           "    interval: 300\n"
           "    proxies: [\"Local HTTP\", \"Local SOCKS5\", \"Tokyo 01\", \"Singapore 01\", \"Frankfurt 01\"]\n"
           "  - name: Fallback\n"
           "    type: fallback\n"
           "    url: " + url + "\n"
           "    interval: 300\n"
           "    proxies: [\"Local HTTP\", \"Local SOCKS5\"]\n"
           "rules:\n"
           "  - IP-CIDR,127.0.0.0/8,DIRECT,no-resolve\n"
           "  - IP-CIDR,::1/128,DIRECT,no-resolve\n"
           "  - DOMAIN-SUFFIX,local,DIRECT\n"
           "  - MATCH,Proxy\n";
}

void DemoWorld::start(const QString &testUrl)
{
    if (!_http.listen(_listen) || !_socks.listen(_listen) || !_deadEnd.listen(_listen, 0))
        throw std::runtime_error("cannot listen for the demo nodes on " + _listen.toString().toStdString());
    // Connections to the dead end are accepted by the system and never read:
    // whoever tries it waits until its own time-out.
    _deadEnd.pauseAccepting();

    const QString relative = QStringLiteral("profiles/demo.yaml");
    // The file is placed relative to the user store's directory, and the user keeps just the
    // relative path.
    const QString file = QFileInfo(_users.path()).absoluteDir().filePath(relative);
    makePrivateDir(QFileInfo(file).absolutePath());
    writePrivateFile(file, profile(_listen.toString(), _http.port(), _httpLogin, _socks.port(), _deadEnd.serverPort(), testUrl));

    User demo;
    demo.email = QString::fromLatin1(kEmail);
    demo.plan = {1, QStringLiteral("Demo"), 100 * kGiB};
    demo.quota = 100 * kGiB;
    // 1.5 GiB up and 12.25 GiB down, so 13.75 of the 100 GiB are used.
    demo.upload = kGiB + kGiB / 2;
    demo.download = 12 * kGiB + kGiB / 4;
    // Thirty days in seconds, counted anew at each start.
    demo.expiry = QDateTime::currentSecsSinceEpoch() + 30LL * 24 * 3600;
    demo.profile = relative;
    _password = readablePassword();
    _users.put(std::move(demo), _password);
}

} // namespace marigold::accountservice
