/*
 * Answers HTTP and HTTPS requests on three listeners from one table of routes. start() binds each
 * listener in turn and gives it a thread; a request then goes through _serve(), which finds the
 * route, applies the fault set for that route's name, if there is one, and otherwise calls the
 * route's handler. Handlers return a Reply and leave the httplib response alone, so status,
 * headers and body are written in one place. Sign-ins live in the UserStore, which the worker
 * threads of the listeners share. stop() has to release waiting requests before it joins the
 * listener threads.
 */
#include "account_service.h"

#include "faults.h"
#include "test_ca.h"
#include "user_store.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QUrl>

#include <sys/socket.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <variant>

namespace marigold::accountservice {

using Json = nlohmann::ordered_json;

// The order of the members matters: replies are built from brace lists as status, body, content
// type, headers.
struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

// Refers to the request without copying it, so it must not outlive the handler call that _serve()
// makes it for.
struct AccountService::Call {
    const httplib::Request &req;
    std::string route;
    std::string path; // without the prefix of a followed redirect
};

// One row of the table filled in the constructor, whose brace lists follow this member order.
struct AccountService::Route {
    enum class Where { https, plain, both };
    std::string name;
    std::string method;
    std::string path;
    bool prefix = false;
    Where where = Where::https;
    Reply (AccountService::*handler)(const Call &) = nullptr;
};

namespace {

// Threads per listener, as each server makes its own pool. A delayed or hung request keeps one of
// them busy until it is let go.
constexpr std::size_t kWorkers = 24;
constexpr const char *kApi = "/mariapi/v1";
constexpr const char *kSubscriptionPath = "/sub/";
// Put before the path in a redirect's target and taken off again in _serve(), which also knows by
// it that the fault has had its turn.
constexpr const char *kRedirected = "/redirected";
// What the update manifest offers.
constexpr const char *kManifestVersion = "0.1.0";
constexpr const char *kCountryCode = "JP";

Reply json(int status, const Json &body)
{
    return {status, body.dump(), "application/json", {}};
}

Reply data(const Json &payload)
{
    return json(200, Json{{"data", payload}});
}

Reply failure(int status, const std::string &message)
{
    return json(status, Json{{"message", message}});
}

// A validation failure: the message of the first field, and every field's list.
Reply invalid(const Json &errors)
{
    // Json keeps insertion order, so begin() is the field that was checked first. The object must
    // not be empty, and each value must be a list with at least one message.
    return json(422, Json{{"message", errors.begin().value().front()}, {"errors", errors}});
}

Reply notSignedIn()
{
    return failure(403, "Not signed in, or the sign-in has ended");
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    // compare() shortens the range to what text holds, so a text shorter than the prefix is simply
    // unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string percentDecoded(const std::string &text)
{
    // A plus becomes a space before the escapes are decoded, so an escaped plus survives:
    // "a%2Bb+c" gives "a+b c".
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(text).replace('+', ' ')).toStdString();
}

using Fields = std::map<std::string, std::string>;

// The fields of a form or JSON body; none for a JSON body that does not parse.
std::optional<Fields> bodyFields(const httplib::Request &req)
{
    Fields fields;
    // Matching the prefix also accepts "application/json; charset=utf-8". A body of another type,
    // or of none, is read as a form.
    if (startsWith(req.get_header_value("Content-Type"), "application/json")) {
        const Json doc = Json::parse(req.body, nullptr, false);
        if (doc.is_discarded() || !doc.is_object())
            return std::nullopt;
        // Values that are not strings are dropped, so {"email": 5} is later reported as a missing
        // email.
        for (const auto &[key, value] : doc.items())
            if (value.is_string())
                fields[key] = value.get<std::string>();
        return fields;
    }
    for (const QByteArray &pair : QByteArray::fromStdString(req.body).split('&')) {
        // Pairs without "=" or without a name are skipped. When a name repeats, the last value
        // wins: "a=1&a=2" gives "2".
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0)
            fields[percentDecoded(pair.left(eq).toStdString())] = percentDecoded(pair.mid(eq + 1).toStdString());
    }
    return fields;
}

// The body's fields when every named one is there and not empty, else the reply that says what is wrong.
std::variant<Fields, Reply> requiredFields(const httplib::Request &req, std::initializer_list<std::string> names)
{
    const auto fields = bodyFields(req);
    if (!fields)
        return failure(400, "The request body is not valid JSON");
    // Gathers the errors of all the names before replying. The field "old_password" reads "The old
    // password field is required."
    Json errors = Json::object();
    for (const std::string &name : names) {
        const auto it = fields->find(name);
        if (it == fields->end() || it->second.empty())
            errors[name] = Json::array({"The " + QString::fromStdString(name).replace('_', ' ').toStdString() + " field is required."});
    }
    if (!errors.empty())
        return invalid(errors);
    return *fields;
}

void reuseAddressOnly(socket_t sock)
{
    // Not SO_REUSEPORT, the library's default: a port in use must fail to bind.
    int yes = 1;
    // Lets a restarted service bind its port while old connections still linger in TIME_WAIT.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

void log(const std::string &line)
{
    // One call per line, because stdio locks the stream for each call and several worker threads
    // log at once.
    std::fprintf(stderr, "account_service: %s\n", line.c_str());
}

// The path as a log line may show it: subscription tokens are secrets.
std::string loggedPath(const std::string &path)
{
    // The token must be hidden in both forms: "/sub/abc" is logged as "/sub/…" and
    // "/redirected/sub/abc" as "/redirected/sub/…".
    for (const std::string &prefix : {std::string(kSubscriptionPath), std::string(kRedirected) + kSubscriptionPath})
        if (startsWith(path, prefix))
            return prefix + "…";
    return path;
}

} // namespace

bool StopSignal::waitFor(std::chrono::milliseconds time)
{
    std::unique_lock lock(_mutex);
    // The predicate guards against spurious wake-ups and makes a call after stop() return true at
    // once.
    return _changed.wait_for(lock, time, [this] { return _stopped; });
}

void StopSignal::waitForever()
{
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _stopped; });
}

void StopSignal::stop()
{
    {
        // The flag changes under the mutex, so a waiter that has just checked it cannot miss the
        // notification. It is never reset, so a stopped signal stays stopped.
        const std::lock_guard lock(_mutex);
        _stopped = true;
    }
    _changed.notify_all();
}

AccountService::AccountService(const QHostAddress &listen, const TestCa &ca, UserStore &users)
    : _listen(listen), _ca(ca), _users(users)
{
    using W = Route::Where;
    const std::string api = kApi;
    // _route() returns pointers into this vector, so it must not change while requests run. The
    // names are the keys by which faults are looked up, and _ipSource() reads the last digit of
    // its own.
    _routes = {
        {"root", "GET", "/", false, W::https, &AccountService::_root},
        {"login", "POST", api + "/passport/auth/login", false, W::https, &AccountService::_login},
        {"getUserInfo", "GET", api + "/user/info", false, W::https, &AccountService::_userInfo},
        {"getSubscribe", "GET", api + "/user/getSubscribe", false, W::https, &AccountService::_subscribe},
        {"checkLogin", "GET", api + "/user/checkLogin", false, W::https, &AccountService::_checkLogin},
        {"changePassword", "POST", api + "/user/changePassword", false, W::https, &AccountService::_changePassword},
        {"doh", "GET", "/dns-query", false, W::https, &AccountService::_doh},
        {"subscription", "GET", kSubscriptionPath, true, W::https, &AccountService::_subscription},
        {"manifest", "GET", "/manifest.json", false, W::https, &AccountService::_manifest},
        {"generate204", "GET", "/generate_204", false, W::both, &AccountService::_generate204},
        {"ip1", "GET", "/ipcheck/1/", false, W::https, &AccountService::_ipSource},
        {"ip2", "GET", "/ipcheck/2/", false, W::https, &AccountService::_ipSource},
        {"ip3", "GET", "/ipcheck/3/json", false, W::https, &AccountService::_ipSource},
        {"ip4", "GET", "/ipcheck/4/json", false, W::https, &AccountService::_ipSource},
        {"ip5", "GET", "/ipcheck/5/json", false, W::plain, &AccountService::_ipSource},
        {"ip6", "GET", "/ipcheck/6/geoip", false, W::https, &AccountService::_ipSource},
        {"ip7", "GET", "/ipcheck/7/json", false, W::https, &AccountService::_ipSource},
    };
}

AccountService::~AccountService()
{
    // The threads use the members, and destroying a std::thread that is still joinable ends the
    // process.
    stop();
}

void AccountService::start(quint16 port)
{
    const std::string address = _listen.toString().toStdString();
    // Only the main listener takes the port asked for. The others get any free one, as main does
    // for port 0.
    for (const Listener which : {Listener::main, Listener::otherOrigin, Listener::plain}) {
        std::unique_ptr<httplib::Server> server;
        if (which == Listener::plain) {
            server = std::make_unique<httplib::Server>();
        } else {
            // The callback runs inside the constructor; is_valid() tells whether the context could
            // be set up.
            auto tls = std::make_unique<httplib::SSLServer>([this](SSL_CTX &ctx) { return _ca.configure(ctx); });
            if (!tls->is_valid())
                throw std::runtime_error("cannot set up TLS");
            server = std::move(tls);
        }
        // The server takes ownership of the pool it gets here.
        server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
        server->set_socket_options(reuseAddressOnly);
        // An idle kept-alive connection holds a worker, so it is dropped after two seconds.
        server->set_keep_alive_timeout(2);
        server->set_read_timeout(5);
        server->set_write_timeout(5);
        server->set_payload_max_length(64 * 1024);
        // "which" is captured by value because the loop variable is gone by the time requests
        // arrive.
        const auto handler = [this, which](const httplib::Request &req, httplib::Response &res) { _serve(which, req, res); };
        // Every path is caught for these methods, so unknown paths and wrong methods get the JSON
        // replies of _serve(). HEAD requests come in through the Get handler.
        server->Get(".*", handler).Post(".*", handler).Put(".*", handler).Patch(".*", handler);
        server->Delete(".*", handler).Options(".*", handler);

        int bound = -1;
        if (which == Listener::main && port != 0)
            bound = server->bind_to_port(address, port) ? port : -1;
        else
            bound = server->bind_to_any_port(address);
        if (bound <= 0)
            throw std::runtime_error("cannot listen on " + address + (which == Listener::main && port ? ":" + std::to_string(port) : std::string()));
        _ports[int(which)] = quint16(bound);
        httplib::Server *raw = server.get();
        _servers[int(which)] = std::move(server);
        // Binding was done on the caller's thread, so its failure could be thrown from start();
        // only the accept loop runs here. The raw pointer stays valid because _servers keeps the
        // server until after the join.
        _threads.emplace_back([raw] { raw->listen_after_bind(); });
    }
    // Returns only once all three loops run, so a stop() that follows finds running servers.
    for (const auto &server : _servers)
        while (!server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void AccountService::stop()
{
    // Comes first because a listener's loop ends only when its workers are done, and a hung
    // request would keep the joins below waiting.
    _stop.stop();
    for (const auto &server : _servers)
        if (server)
            server->stop();
    for (std::thread &t : _threads)
        t.join();
    // With the list empty, a second call, such as the destructor's after an explicit stop(), has
    // nothing to join.
    _threads.clear();
}

quint16 AccountService::port(Listener which) const
{
    return _ports[int(which)];
}

QString AccountService::host() const
{
    if (_listen == QHostAddress(QHostAddress::LocalHost) || _listen == QHostAddress(QHostAddress::LocalHostIPv6))
        return QStringLiteral("localhost");
    return addressHost();
}

QString AccountService::addressHost() const
{
    const QString text = _listen.toString();
    return _listen.protocol() == QAbstractSocket::IPv6Protocol ? "[" + text + "]" : text;
}

QString AccountService::origin(Listener which) const
{
    // The port is 0 until start() has bound the listener, so URLs are usable only after that.
    return QStringLiteral("%1://%2:%3").arg(which == Listener::plain ? "http" : "https", host()).arg(port(which));
}

QString AccountService::subscriptionBase() const
{
    return origin(Listener::main) + kSubscriptionPath;
}

const AccountService::Route *AccountService::_route(Listener which, const std::string &path) const
{
    for (const Route &r : _routes) {
        // The two comparisons agree when route and listener are both plain or both HTTPS. An HTTPS
        // route thus answers on main and otherOrigin alike, while "ip5" is not found there.
        const bool here = r.where == Route::Where::both || (r.where == Route::Where::plain) == (which == Listener::plain);
        if (here && (r.prefix ? startsWith(path, r.path) : path == r.path))
            return &r;
    }
    return nullptr;
}

std::string AccountService::_redirectTarget(Listener which, const httplib::Request &req, bool crossOrigin) const
{
    // The host the client asked for, so the certificate still fits.
    std::string name = req.get_header_value("Host");
    // An IPv6 host has colons of its own: "[::1]:8443" gives "[::1]", "localhost:8443" gives
    // "localhost". If the closing bracket is missing, npos + 1 wraps to 0 and the empty name falls
    // back to host().
    if (startsWith(name, "["))
        name = name.substr(0, name.find(']') + 1);
    else
        name = name.substr(0, name.find(':'));
    if (name.empty())
        name = host().toStdString();
    std::string scheme = which == Listener::plain ? "http" : "https";
    quint16 to = port(which);
    // Main leads to otherOrigin, and the other two lead to main. The target is HTTPS even when the
    // request came in plain.
    if (crossOrigin) {
        scheme = "https";
        to = port(which == Listener::main ? Listener::otherOrigin : Listener::main);
    }
    // req.target still has the query string, so it survives the redirect.
    return scheme + "://" + name + ":" + std::to_string(to) + kRedirected + req.target;
}

void AccountService::_serve(Listener which, const httplib::Request &req, httplib::Response &res)
{
    std::string path = req.path;
    // A redirect we sent leads here; it is answered as the route itself, without faults.
    const bool followed = startsWith(path, std::string(kRedirected) + "/");
    // Only the prefix goes and the slash stays: "/redirected/manifest.json" becomes
    // "/manifest.json".
    if (followed)
        path.erase(0, std::char_traits<char>::length(kRedirected));
    const Route *route = _route(which, path);
    // HEAD is routed as GET; the library leaves the body out when it sends the answer.
    const std::string method = req.method == "HEAD" ? "GET" : req.method;

    Reply reply;
    try {
        if (!route) {
            reply = failure(404, "Not found");
        } else if (method != route->method) {
            reply = failure(405, "Method not allowed");
            reply.headers.emplace_back("Allow", route->method);
        } else {
            // Without the exception for followed requests, a redirect fault would redirect its own
            // target again and again.
            const std::optional<RouteFault> fault = followed ? std::nullopt : faultFor(route->name);
            // True only when the service stopped during the delay. A delay that runs out goes on
            // to the checks below, so it can be combined with the other faults.
            const bool stopped = fault && fault->delayMs > 0 && _stop.waitFor(std::chrono::milliseconds(fault->delayMs));
            if (stopped || (fault && fault->hang)) {
                // Returns at once if the service has already stopped. This path skips the log line
                // at the end.
                _stop.waitForever();
                res.status = 503;
                return;
            }
            // The first match wins: redirect, body, errors, message, then the real handler. A
            // redirect keeps a 3xx status such as 301; a 500 set with it is ignored and 302 is
            // sent.
            if (fault && !fault->redirect.empty()) {
                const int status = fault->status && *fault->status >= 300 && *fault->status < 400 ? *fault->status : 302;
                reply = {status, "", "text/plain", {{"Location", _redirectTarget(which, req, fault->redirect == "cross-origin")}}};
            } else if (fault && fault->body) {
                reply = json(200, *fault->body);
            } else if (fault && fault->errors) {
                const Json errors = *fault->errors;
                Json body = Json::object();
                // A message set in the fault comes first, else the first field's first error:
                // {"email": ["Bad"]} gives "Bad". If neither exists, the reply has no message.
                if (fault->message)
                    body["message"] = *fault->message;
                else if (errors.is_object() && !errors.empty() && errors.begin()->is_array() && !errors.begin()->empty())
                    body["message"] = errors.begin()->front();
                body["errors"] = errors;
                reply = json(422, body);
            } else if (fault && fault->message) {
                reply = failure(400, *fault->message);
            } else {
                // Faults that only change the status or spoil the body still get here, so the
                // handler's effects remain: a password change answered with a forced 500 has taken
                // place.
                reply = (this->*route->handler)(Call{req, route->name, path});
            }
            // Replaces the status of the handler or of the branches above; a redirect has already
            // dealt with its own.
            if (fault && fault->status && fault->redirect.empty())
                reply.status = *fault->status;
            if (fault && fault->emptyBody)
                reply.body.clear();
            // Cut off inside a string, so no parser accepts it. Being last, it wins over
            // emptyBody.
            if (fault && fault->invalidJson)
                reply.body = R"({"data": {"email": )";
        }
    } catch (const std::exception &e) {
        // The detail goes to the log only; the client gets a general message.
        log(std::string("failed: ") + e.what());
        reply = failure(500, "Internal error");
    }

    res.status = reply.status;
    for (const auto &[name, value] : reply.headers)
        res.set_header(name, value);
    // An empty 204 gets no content type. Other replies have theirs set even when the body is
    // empty.
    if (!reply.body.empty() || reply.status != 204)
        res.set_content(reply.body, reply.contentType);
    log(req.method + " " + loggedPath(req.path) + " -> " + std::to_string(reply.status));
}

Reply AccountService::_root(const Call &)
{
    return {200, "<!doctype html><title>MARIGOLD</title><h1>MARIGOLD</h1><p>Account service (local stand-in).</p>\n",
            "text/html; charset=utf-8", {}};
}

Reply AccountService::_login(const Call &call)
{
    auto fields = requiredFields(call.req, {"email", "password"});
    if (const Reply *refused = std::get_if<Reply>(&fields))
        return *refused;
    const Fields &f = std::get<Fields>(fields);
    const auto token = _users.login(QString::fromStdString(f.at("email")), QString::fromStdString(f.at("password")));
    // The reply does not tell which of the two was wrong.
    if (!token)
        return failure(400, "Incorrect email or password");
    return data(Json{{"auth_data", *token}});
}

Reply AccountService::_userInfo(const Call &call)
{
    // The whole header value is the token; no scheme such as "Bearer" is removed. A missing header
    // gives an empty token.
    const auto user = _users.userForToken(call.req.get_header_value("authorization"));
    if (!user)
        return notSignedIn();
    return data(Json{
        {"email", user->email.toStdString()},
        {"transfer_enable", user->quota},
        {"expired_at", user->expiry},
        {"balance", user->balance},
        {"commission_balance", user->commissionBalance},
        {"plan_id", user->plan.id},
    });
}

Reply AccountService::_subscribe(const Call &call)
{
    const auto user = _users.userForToken(call.req.get_header_value("authorization"));
    if (!user)
        return notSignedIn();
    // The link carries the subscription token instead of the sign-in token, and it points at the
    // main listener whichever one was asked.
    return data(Json{
        {"plan_id", user->plan.id},
        {"email", user->email.toStdString()},
        {"subscribe_url", (subscriptionBase() + user->subscriptionToken).toStdString()},
        {"u", user->upload},
        {"d", user->download},
        {"transfer_enable", user->quota},
        {"expired_at", user->expiry},
        {"plan", {{"id", user->plan.id}, {"name", user->plan.name.toStdString()}, {"transfer_enable", user->plan.transferEnable}}},
    });
}

Reply AccountService::_checkLogin(const Call &call)
{
    if (!_users.userForToken(call.req.get_header_value("authorization")))
        return notSignedIn();
    return data(Json{{"is_login", true}});
}

Reply AccountService::_changePassword(const Call &call)
{
    const std::string token = call.req.get_header_value("authorization");
    // Checked before the fields, so a caller who is not signed in gets 403 even if the body is
    // incomplete.
    if (!_users.userForToken(token))
        return notSignedIn();
    auto fields = requiredFields(call.req, {"old_password", "new_password"});
    if (const Reply *refused = std::get_if<Reply>(&fields))
        return *refused;
    const std::string oldPassword = std::get<Fields>(fields).at("old_password");
    const std::string newPassword = std::get<Fields>(fields).at("new_password");
    // Counted in UTF-16 units rather than bytes, so "é" counts as one.
    if (QString::fromStdString(newPassword).size() < 8)
        return invalid(Json{{"new_password", {"The new password must be at least 8 characters."}}});
    // The store checks the token again, as other requests may have run since the check above;
    // unknownToken ends in the same reply as no sign-in.
    switch (_users.changePassword(token, QString::fromStdString(oldPassword), QString::fromStdString(newPassword))) {
    case UserStore::PasswordChange::changed:
        return data(true);
    case UserStore::PasswordChange::wrongOldPassword:
        return failure(400, "The old password is wrong");
    case UserStore::PasswordChange::unknownToken:
        break;
    }
    return notSignedIn();
}

Reply AccountService::_doh(const Call &call)
{
    std::string name = QString::fromStdString(call.req.get_param_value("name")).toLower().toStdString();
    // DNS names may end in a dot and ignore case, so "Example.COM." has to equal "example.com".
    // One dot is put back in the answer.
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name.empty())
        return failure(400, "The name parameter is required");
    const std::string type = QString::fromStdString(call.req.get_param_value("type")).toUpper().toStdString();
    // A missing type means A (1). Other numbers are cut to five digits so that stoi() cannot
    // overflow, and other names, such as "MX", count as 255.
    int typeNumber = 1;
    if (type == "AAAA" || type == "28")
        typeNumber = 28;
    else if (!type.empty() && type != "A" && type != "1")
        typeNumber = type.find_first_not_of("0123456789") == std::string::npos ? std::stoi(type.substr(0, 5)) : 255;

    const bool known = name == kDohOnlyHost;
    Json answers = Json::array();
    const bool v6 = _listen.protocol() == QAbstractSocket::IPv6Protocol;
    // The service listens on one address, so only the record type of its family has an answer. The
    // other type gets status 0 without "Answer"; an unknown name gets status 3, NXDOMAIN.
    if (known && ((typeNumber == 1 && !v6) || (typeNumber == 28 && v6)))
        answers.push_back(Json{{"name", name + "."}, {"type", typeNumber}, {"TTL", 300}, {"data", _listen.toString().toStdString()}});
    Json body{{"Status", known ? 0 : 3}, {"TC", false}, {"RD", true}, {"RA", true}, {"AD", false}, {"CD", false},
              {"Question", Json::array({Json{{"name", name + "."}, {"type", typeNumber}}})}};
    if (!answers.empty())
        body["Answer"] = answers;
    Reply reply = json(200, body);
    reply.contentType = "application/dns-json";
    return reply;
}

Reply AccountService::_subscription(const Call &call)
{
    // Taken from call.path because req.path may still have the redirect prefix.
    const std::string token = call.path.substr(std::char_traits<char>::length(kSubscriptionPath));
    // "/sub/" alone has no token and gets the same 404 as an unknown one.
    const auto user = token.empty() ? std::nullopt : _users.userForSubscription(token);
    if (!user)
        return failure(404, "Not found");
    // Opened for each request, so an edited profile is served from the next download on. A file
    // that cannot be opened throws, and _serve() turns that into a 500.
    QFile file(_users.profilePath(*user));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the subscription file of a user cannot be read");
    const QString label = QStringLiteral("MARIGOLD ") + user->plan.name;
    // The extended filename must be ASCII, so other characters are percent-encoded as UTF-8, while
    // the marks listed may stay. "MARIGOLD Demo" becomes "MARIGOLD%20Demo"; the plain filename is
    // for clients that ignore the extended one.
    const QByteArray encoded = QUrl::toPercentEncoding(label, "!#$&+-.^_`|~");
    return {200, file.readAll().toStdString(), "text/yaml; charset=utf-8",
            {{"subscription-userinfo", "upload=" + std::to_string(user->upload) + "; download=" + std::to_string(user->download)
                                           + "; total=" + std::to_string(user->quota) + "; expire=" + std::to_string(user->expiry)},
             {"content-disposition", "attachment; filename=\"marigold.yaml\"; filename*=UTF-8''" + encoded.toStdString()}}};
}

Reply AccountService::_manifest(const Call &)
{
    return json(200, Json{{"schema_version", 1}, {"version", kManifestVersion}});
}

Reply AccountService::_generate204(const Call &)
{
    return {204, "", "text/plain", {}};
}

Reply AccountService::_ipSource(const Call &call)
{
    const std::string ip = call.req.remote_addr;
    // "ip5" gives 5, so the names of these routes must end in their digit. The sources differ in
    // field names, and source 7 puts the code itself in "country".
    const int source = call.route.back() - '0';
    switch (source) {
    case 1:
        return json(200, Json{{"ip", ip}, {"success", true}, {"country", "Japan"}, {"country_code", kCountryCode}});
    case 2:
        return json(200, Json{{"ip", ip}, {"country", "Japan"}, {"cc", kCountryCode}});
    case 3:
        return json(200, Json{{"ip", ip}, {"city", "Tokyo"}, {"country_name", "Japan"}, {"country_code", kCountryCode}});
    case 4:
        return json(200, Json{{"ip", ip}, {"country", "Japan"}, {"cc", kCountryCode}});
    case 5:
        return json(200, Json{{"status", "success"}, {"country", "Japan"}, {"countryCode", kCountryCode}, {"query", ip}});
    case 6:
        return json(200, Json{{"ip", ip}, {"country", "Japan"}, {"country_code", kCountryCode}});
    default:
        return json(200, Json{{"ip", ip}, {"city", "Tokyo"}, {"country", kCountryCode}});
    }
}

} // namespace marigold::accountservice
