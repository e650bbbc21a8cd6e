#pragma once

#include "forward_proxy.h"

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

namespace marigold::accountservice {

class UserStore;

// The demo account and its subscription. The subscription's nodes are real
// proxies on this machine that the stand-in core can test and route through
// (one HTTP with a login, one SOCKS5), plus three that lead nowhere: two point
// at a port that accepts connections and never answers, one is of a type the
// stand-in core does not speak. All of them show as timed out.
class DemoWorld {
public:
    static constexpr const char *kEmail = "demo@marigold.test";

    DemoWorld(const QHostAddress &listen, UserStore &users);

    // Starts the proxies, writes the profile and (re)makes the demo user with
    // a new password; a user signed in from an earlier run stays signed in.
    // testUrl is where the groups measure delays. Throws std::runtime_error.
    void start(const QString &testUrl);
    [[nodiscard]] QString password() const { return _password; }

    // The demo subscription for proxies at these ports.
    [[nodiscard]] static QByteArray profile(const QString &server, quint16 httpPort, const QByteArray &httpLogin,
                                            quint16 socksPort, quint16 deadPort, const QString &testUrl);

private:
    QHostAddress _listen;
    UserStore &_users;
    QByteArray _httpLogin;
    ForwardProxy _http;
    ForwardProxy _socks;
    QTcpServer _deadEnd;
    QString _password;
};

} // namespace marigold::accountservice
