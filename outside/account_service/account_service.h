#pragma once

#include <QHostAddress>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace marigold::accountservice {

class TestCa;
class UserStore;
struct Reply;

// Wakes every wait of the request threads when the service stops, so a hung
// route lets go at once.
class StopSignal {
public:
    // True when stopped before the time ran out.
    bool waitFor(std::chrono::milliseconds time);
    void waitForever();
    void stop();

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _stopped = false;
};

// The outside world on loopback: the account API, DNS over HTTPS, the
// subscription downloads, the update manifest and the IP-check sources, on an
// HTTPS port; the same routes on a second HTTPS port, the other origin that
// cross-origin redirects lead to; and the one plain-HTTP IP source on a third.
class AccountService {
public:
    enum class Listener { main, otherOrigin, plain };

    AccountService(const QHostAddress &listen, const TestCa &ca, UserStore &users);
    ~AccountService();
    AccountService(const AccountService &) = delete;
    AccountService &operator=(const AccountService &) = delete;

    // Binds and serves; throws std::runtime_error when a port cannot be bound.
    void start(quint16 port);
    void stop();

    [[nodiscard]] quint16 port(Listener which) const;
    // The host of the URLs we hand out: "localhost" on the usual loopback
    // addresses, else the address itself.
    [[nodiscard]] QString host() const;
    // The listen address as a URL host ("127.0.0.1", "[::1]").
    [[nodiscard]] QString addressHost() const;
    [[nodiscard]] QString origin(Listener which) const;
    [[nodiscard]] QString subscriptionBase() const;

private:
    struct Call;
    struct Route;

    void _serve(Listener which, const httplib::Request &req, httplib::Response &res);
    [[nodiscard]] const Route *_route(Listener which, const std::string &path) const;
    [[nodiscard]] std::string _redirectTarget(Listener which, const httplib::Request &req, bool crossOrigin) const;

    Reply _root(const Call &call);
    Reply _login(const Call &call);
    Reply _userInfo(const Call &call);
    Reply _subscribe(const Call &call);
    Reply _checkLogin(const Call &call);
    Reply _changePassword(const Call &call);
    Reply _doh(const Call &call);
    Reply _subscription(const Call &call);
    Reply _manifest(const Call &call);
    Reply _generate204(const Call &call);
    Reply _ipSource(const Call &call);

    QHostAddress _listen;
    const TestCa &_ca;
    UserStore &_users;
    StopSignal _stop;
    std::vector<Route> _routes;
    std::unique_ptr<httplib::Server> _servers[3];
    quint16 _ports[3] = {0, 0, 0};
    std::vector<std::thread> _threads;
};

} // namespace marigold::accountservice
