/*
 * Answers JSON requests arriving as frames over the link, and drives the configuration, the mixed
 * port and the traffic counters from them. _onFrame checks a frame and passes it to _handle with a
 * callback that answers under the same method and id; faults set for a method can delay, alter,
 * drop or repeat that answer. Events such as log lines go out over the same link. The handlers and
 * the mixed port's hooks share one configuration, so a change affects the routing decisions made
 * after it. initVozid must succeed before setupConfig or deleteFile will do any work.
 */
#include "tessera_core.h"

#include "delay_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <optional>
#include <set>
#include <unistd.h>

namespace marigold::tessera {

namespace {

// Gate for incoming requests. A name not listed here is dropped without a reply, while a listed
// name that _handle has no branch for, such as startTun, is answered with code -1. A new method
// therefore needs an entry here as well as a branch there.
const std::set<std::string> &methodNames()
{
    static const std::set<std::string> kNames = {
        "message", "initVozid", "getIsInit", "forceGc", "shutdown", "validateConfig", "updateConfig", "getConfig",
        "getProxies", "changeProxy", "getTraffic", "getTotalTraffic", "resetTraffic", "asyncTestDelay",
        "getConnections", "closeConnections", "resetConnections", "closeConnection", "getExternalProviders",
        "getExternalProvider", "updateGeoData", "updateExternalProvider", "sideLoadExternalProvider", "startLog",
        "stopLog", "startListener", "stopListener", "getCountryCode", "getMemory", "crash", "setupConfig",
        "deleteFile", "setState", "startTun", "stopTun", "getRunTime", "updateDns", "getAndroidVpnOptions",
        "getCurrentProfileName",
    };
    return kNames;
}

// Higher ranks are more severe. An unknown level counts as info, both for a message and for the
// configured threshold.
int levelRank(const std::string &level)
{
    static const std::map<std::string, int> kRanks = {
        {"debug", 0}, {"info", 1}, {"warning", 2}, {"error", 3}, {"silent", 4}};
    const auto it = kRanks.find(level);
    return it == kRanks.end() ? 1 : it->second;
}

// Parameter records arrive as JSON text inside the request; an object is
// accepted as well.
Json params(const Json &data)
{
    if (data.is_object())
        return data;
    if (data.is_string()) {
        // With exceptions turned off, bad JSON gives a discarded value, which is not an object and
        // so ends in the throw below.
        Json parsed = Json::parse(data.get<std::string>(), nullptr, false);
        if (parsed.is_object())
            return parsed;
    }
    throw ConfigError("request data is not a JSON object");
}

// A whole number within [low, high], from an integer or a real; anything else is none.
std::optional<long long> wholeNumber(const Json &value, long long low, long long high)
{
    // Must come before the signed case: the library also calls unsigned values integers, and
    // reading 18446744073709551615 as long long would turn it into -1.
    if (value.is_number_unsigned()) {
        const auto v = value.get<unsigned long long>();
        // The high < 0 test comes first because casting a negative bound to unsigned would make it
        // huge and let everything through.
        if (high < 0 || v > static_cast<unsigned long long>(high) || static_cast<long long>(v) < low)
            return std::nullopt;
        return static_cast<long long>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<long long>();
        return v >= low && v <= high ? std::optional<long long>(v) : std::nullopt;
    }
    if (value.is_number_float()) {
        // The fraction is cut off before the range check, so 1500.9 becomes 1500 and -0.5 passes a
        // lower bound of 0. NaN fails both comparisons and gives none.
        const double v = std::trunc(value.get<double>());
        return v >= double(low) && v <= double(high) ? std::optional<long long>(static_cast<long long>(v)) : std::nullopt;
    }
    return std::nullopt;
}

// A missing key, a value of another type and an empty string all come back as empty text, so
// callers cannot tell them apart.
std::string textOf(const Json &obj, const char *key)
{
    if (obj.contains(key) && obj[key].is_string())
        return obj[key].get<std::string>();
    return {};
}

// Compact output on one line. Invalid UTF-8, which could come from file paths or host names, is
// replaced instead of making the library throw.
std::string dump(const Json &value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Text turns into a number and everything else into text, so the result never has the type of the
// input.
Json wrongType(const Json &data)
{
    if (data.is_string())
        return 42;
    return "wrong type";
}

} // namespace

// The hooks read _config at the time of each call and not here, so a configuration swapped in by
// _setupConfig reaches the mixed port without rebuilding it. The link is kept by reference and
// must outlive the core.
TesseraCore::TesseraCore(FrameLink &link, Faults faults, QObject *parent)
    : QObject(parent),
      _link(link),
      _faults(std::move(faults)),
      _mixedPort(ProxyHooks{
          [this](const std::string &host) { return _config.route(host); },
          [this](const Json &tracker) { _sendEvent("request", tracker); },
          [this](bool viaProxy, qint64 up, qint64 down) { _traffic.add(viaProxy, up, down); },
          [this](const std::string &level, const std::string &text) { _log(level, text); },
          [this](const QHostAddress &peer) { return _config.needsAuth(peer); },
          [this](const std::string &user, const std::string &password) { return _config.checkCredentials(user, password); },
      })
{
    connect(&_link, &FrameLink::frameReceived, this, &TesseraCore::_onFrame);
}

void TesseraCore::_send(const Json &message)
{
    _link.send(QByteArray::fromStdString(dump(message)));
}

// Unlike a reply, an event carries no code and has an empty id, as it answers no request.
void TesseraCore::_sendEvent(const std::string &type, Json data)
{
    Json event = Json::object();
    event["method"] = "message";
    event["data"] = Json{{"type", type}, {"data", std::move(data)}};
    event["id"] = "";
    _send(event);
}

void TesseraCore::_log(const std::string &level, const std::string &text)
{
    const int threshold = levelRank(_config.logLevel());
    // With the level set to warning (2), error (3) passes and info (1) is dropped. Silent needs
    // its own test, because a message of rank 4 would otherwise pass.
    if (!_logging || threshold >= levelRank("silent") || levelRank(level) < threshold)
        return;
    _sendEvent("log", Json{{"LogLevel", level}, {"Payload", text}});
}

void TesseraCore::_onFrame(const QByteArray &payload)
{
    const Json request = Json::parse(payload.constBegin(), payload.constEnd(), nullptr, false);
    if (!request.is_object() || !request.contains("method") || !request["method"].is_string()
        || !request.contains("id") || !request["id"].is_string()) {
        std::fprintf(stderr, "TesseraCore: dropped a request that is not {method, data, id}\n");
        return;
    }
    const std::string method = request["method"].get<std::string>();
    const std::string id = request["id"].get<std::string>();
    if (!methodNames().count(method)) {
        std::fprintf(stderr, "TesseraCore: dropped a request of unknown method %s\n", method.c_str());
        return;
    }
    // A missing data field becomes null, so handlers can test its type without checking for
    // presence.
    const Json data = request.contains("data") ? request["data"] : Json(nullptr);
    // Null when no fault is set for the method. Delayed lambdas use the pointer after this
    // function has returned, so the entry must stay in place while replies are pending.
    const MethodFault *fault = _faults.forMethod(method);

    // Captures by value because _asyncTestDelay calls it long after the request has been handled.
    const Reply reply = [this, method, id, fault](Json value, int code) {
        Json message = Json::object();
        message["method"] = method;
        if (fault && fault->error) {
            code = -1;
            value = "forced failure of " + method;
        }
        // Runs after the forced error, so with both faults set the failure text itself becomes 42
        // while the code stays -1.
        if (fault && fault->wrongType)
            value = wrongType(value);
        message["data"] = std::move(value);
        message["id"] = id;
        message["code"] = code;
        const auto deliver = [this, fault, message = std::move(message)] {
            // Comes before the other faults, so the stray event goes out even when the reply is
            // then withheld or malformed.
            if (fault && fault->unknownEvent) {
                Json event = Json::object();
                event["method"] = "message";
                event["data"] = Json{{"type", "mystery"}, {"data", "?"}};
                event["id"] = "";
                _send(event);
            }
            if (fault && fault->noReply)
                return;
            if (fault && fault->malformed == "non-utf8") {
                // Sent straight over the link, since _send would replace the invalid bytes and
                // produce valid JSON.
                _link.send(QByteArray("{\"method\":\"getIsInit\",\"data\":\"\xff\xfe\",\"id\":\"x\"}"));
                return;
            }
            if (fault && fault->malformed == "non-json") {
                _link.send(QByteArray("{\"method\": not json"));
                return;
            }
            _send(message);
            if (fault && fault->duplicate)
                _send(message);
        };
        // Holds back the finished answer only; the method has already taken effect. Passing this
        // as context cancels the timer if the core is destroyed first.
        if (fault && fault->lateMs > 0)
            QTimer::singleShot(fault->lateMs, this, deliver);
        else
            deliver();
    };

    // Holds back the work itself, in contrast to lateMs. With delayMs 200 and lateMs 300, a
    // synchronous method acts after about 200 ms and is answered after about 500 ms.
    if (fault && fault->delayMs > 0)
        QTimer::singleShot(fault->delayMs, this, [this, method, data, reply] { _handle(method, data, reply); });
    else
        _handle(method, data, reply);
}

// Code 0 does not mean success for the methods that load or change settings: they report a problem
// as text in data, with empty text for success. getConfig and unsupported methods use code -1
// instead. Every branch must either call reply or hand it on, or the client gets no answer.
void TesseraCore::_handle(const std::string &method, const Json &data, const Reply &reply)
{
    if (method == "initVozid")
        return reply(_initVozid(data), 0);
    if (method == "getIsInit")
        return reply(!_homeDir.isEmpty(), 0);
    if (method == "forceGc") {
#if defined(__GLIBC__)
        // Hands free heap memory back to the system. Other C libraries lack this call, so there
        // the request is just acknowledged.
        malloc_trim(0);
#endif
        return reply(true, 0);
    }
    if (method == "validateConfig")
        return reply(_validateConfig(data), 0);
    if (method == "getConfig") {
        auto [value, code] = _getConfig(data);
        return reply(std::move(value), code);
    }
    if (method == "setupConfig")
        return reply(_setupConfig(data), 0);
    if (method == "updateConfig")
        return reply(_updateConfig(data), 0);
    if (method == "getProxies")
        return reply(_config.proxiesJson(), 0);
    if (method == "changeProxy")
        return reply(_changeProxy(data), 0);
    if (method == "getTraffic" || method == "getTotalTraffic")
        return reply(_trafficReply(data, method == "getTotalTraffic"), 0);
    if (method == "resetTraffic") {
        _traffic.reset();
        return reply(true, 0);
    }
    if (method == "asyncTestDelay")
        return _asyncTestDelay(data, reply);
    if (method == "closeConnections" || method == "resetConnections") {
        _mixedPort.closeConnections();
        return reply(true, 0);
    }
    // Sent as JSON text inside a string, not as a nested value.
    if (method == "getExternalProviders")
        return reply(dump(_config.providersJson()), 0);
    if (method == "getExternalProvider") {
        const auto provider = _config.providerJson(data.is_string() ? data.get<std::string>() : std::string());
        // An unknown provider, or data that is not a string, may find nothing and is then answered
        // with empty text.
        return reply(provider ? dump(*provider) : std::string(), 0);
    }
    if (method == "startLog" || method == "stopLog") {
        _logging = method == "startLog";
        return reply(true, 0);
    }
    if (method == "startListener")
        return reply(_startListener(), 0);
    if (method == "stopListener") {
        _mixedPort.close();
        _log("info", "Mixed port stopped");
        return reply(true, 0);
    }
    if (method == "getMemory")
        return reply(_memory(), 0);
    if (method == "crash") {
        // _exit skips the flushing of stdio buffers, so it is done by hand to keep the last log
        // output. No reply is sent.
        std::fflush(nullptr);
        ::_exit(1);
    }
    if (method == "deleteFile")
        return reply(_deleteFile(data), 0);
    reply("method " + method + " is not supported by this core", -1);
}

// Returns a plain true or false; the reason for a refusal goes to stderr. A failed call leaves an
// earlier home folder in force.
Json TesseraCore::_initVozid(const Json &data)
{
    try {
        const Json p = params(data);
        const QString home = QString::fromStdString(textOf(p, "home-dir"));
        if (home.isEmpty() || !QFileInfo(home).isAbsolute()) {
            std::fprintf(stderr, "TesseraCore: initVozid needs an absolute home-dir\n");
            return false;
        }
        if (!QDir().mkpath(home)) {
            std::fprintf(stderr, "TesseraCore: cannot create the home folder\n");
            return false;
        }
        // Files are only ever deleted or read inside a home of the user who
        // started the client.
        const QFileInfo info(QFileInfo(home).canonicalFilePath());
        // The canonical path is empty if the folder cannot be resolved, which fails the isDir
        // test.
        if (!info.isDir() || info.ownerId() != ::getuid()) {
            std::fprintf(stderr, "TesseraCore: the home folder does not belong to the user\n");
            return false;
        }
        // Stored with links resolved, because _deleteFile compares it with the canonical parent of
        // the path to delete.
        _homeDir = info.filePath();
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "TesseraCore: initVozid: %s\n", e.what());
        return false;
    }
}

// Builds the new configuration in a local object and swaps it in last, so an unreadable file, a
// bad value or a port that cannot be opened leaves the old one in use. Returns empty text on
// success, else the reason.
Json TesseraCore::_setupConfig(const Json &data)
{
    if (_homeDir.isEmpty())
        return "core is not initialised";
    try {
        const Json p = params(data);
        const QString path = QDir(_homeDir).filePath(QStringLiteral("config.yaml"));
        CoreConfig config = CoreConfig::fromJson(loadYamlFile(path), _homeDir);
        std::map<std::string, std::string> selected;
        if (p.contains("selected-map") && p["selected-map"].is_object())
            for (const auto &[group, proxy] : p["selected-map"].items())
                if (proxy.is_string())
                    selected[group] = proxy.get<std::string>();
        config.applySelection(selected);
        const std::string testUrl = textOf(p, "test-url");
        // A stopped port is not opened here; _startListener picks up the new settings later. A
        // running one is reopened only if its port or LAN setting differs, which spares live
        // connections a needless restart.
        if (_mixedPort.isListening()
            && (_mixedPort.port() != config.mixedPort() || _mixedPort.allowLan() != config.allowLan())) {
            const QString error = _relisten(config.mixedPort(), config.allowLan());
            if (!error.isEmpty())
                return error.toStdString();
        }
        _config = std::move(config);
        // A request without a test URL keeps the previous one.
        if (!testUrl.empty())
            _testUrl = testUrl;
        _log("info", "Configuration loaded from " + path.toStdString());
        // These events are sent before the reply, which goes out after this function returns.
        for (const auto &provider : _config.providers())
            if (provider.kind == "Proxy")
                _sendEvent("loaded", provider.name);
        return "";
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
}

// Applies a partial change: fields left out keep their current value. All checks and the reopening
// of the port come before the first setter, so a refused request leaves the configuration as it
// was.
Json TesseraCore::_updateConfig(const Json &data)
{
    try {
        const Json p = params(data);
        if (p.contains("tun") && p["tun"].is_object() && p["tun"].value("enable", false))
            return "TUN is not supported by this core";
        std::string mode = _config.mode();
        if (p.contains("mode") && p["mode"].is_string()) {
            mode = p["mode"].get<std::string>();
            if (mode != "rule" && mode != "global" && mode != "direct")
                return "unknown mode \"" + mode + "\"";
        }
        int port = _config.mixedPort();
        if (p.contains("mixed-port")) {
            // The integer test makes this stricter than wholeNumber alone: 7890.0 is refused
            // although it is a whole number, and so is 65536.
            const auto value = p["mixed-port"].is_number_integer() ? wholeNumber(p["mixed-port"], 0, 65535) : std::nullopt;
            if (!value)
                return "mixed-port is not a port number";
            port = int(*value);
        }
        const bool allowLan = p.contains("allow-lan") && p["allow-lan"].is_boolean() ? p["allow-lan"].get<bool>()
                                                                                      : _config.allowLan();
        if (_mixedPort.isListening() && (port != _mixedPort.port() || allowLan != _mixedPort.allowLan())) {
            const QString error = _relisten(port, allowLan);
            if (!error.isEmpty())
                return error.toStdString();
        }
        _config.setMode(mode);
        _config.setMixedPort(port);
        _config.setAllowLan(allowLan);
        if (p.contains("log-level") && p["log-level"].is_string())
            _config.setLogLevel(p["log-level"].get<std::string>());
        // Follows the level change, so the new log level decides whether this warning is sent.
        if (!textOf(p, "external-controller").empty())
            _log("warning", "The external controller is not served by this core");
        return "";
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
}

// Opens the port and logs the result; empty text means it is listening. _setupConfig calls this
// before swapping configurations, so the old log level still filters these lines.
QString TesseraCore::_relisten(int port, bool allowLan)
{
    const QString error = _mixedPort.listen(port, allowLan);
    if (error.isEmpty())
        _log("info", QStringLiteral("Mixed port listening on %1:%2")
                         .arg(allowLan ? QStringLiteral("0.0.0.0") : QStringLiteral("127.0.0.1"))
                         .arg(port)
                         .toStdString());
    else
        _log("error", error.toStdString());
    return error;
}

// Loads the file the way _setupConfig does and throws the result away, so the current
// configuration is untouched. It works before initVozid too, then with an empty home folder.
Json TesseraCore::_validateConfig(const Json &data) const
{
    if (!data.is_string())
        return "no configuration path given";
    try {
        (void)CoreConfig::fromJson(loadYamlFile(QString::fromStdString(data.get<std::string>())), _homeDir);
        return "";
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
}

// Returns the document as loaded from the file, without the checks of CoreConfig, so a file that
// _validateConfig rejects can still be read here.
std::pair<Json, int> TesseraCore::_getConfig(const Json &data) const
{
    if (!data.is_string())
        return {"no configuration path given", -1};
    try {
        const Json doc = loadYamlFile(QString::fromStdString(data.get<std::string>()));
        // The reply names the rule list "rule"; its place in the map stays.
        Json out = Json::object();
        // Only the top-level key is renamed; a "rules" key deeper in the document stays as it is.
        for (const auto &[key, value] : doc.items())
            out[key == "rules" ? std::string("rule") : key] = value;
        return {out, 0};
    } catch (const std::exception &e) {
        return {std::string(e.what()), -1};
    }
}

// Passes on the error text from the configuration; empty text means the group was switched, and
// only then is it logged.
Json TesseraCore::_changeProxy(const Json &data)
{
    try {
        const Json p = params(data);
        const std::string error = _config.changeProxy(textOf(p, "group-name"), textOf(p, "proxy-name"));
        if (error.empty())
            _log("info", "Proxy group \"" + textOf(p, "group-name") + "\" now uses \"" + textOf(p, "proxy-name") + "\"");
        return error;
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
}

Json TesseraCore::_trafficReply(const Json &data, bool total)
{
    // Anything but a boolean true counts all traffic, so a missing argument is no error.
    const bool onlyProxy = data.is_boolean() && data.get<bool>();
    const TrafficMeter::Sample s = total ? _traffic.total(onlyProxy) : _traffic.rate(onlyProxy);
    return dump(Json{{"up", s.up}, {"down", s.down}});
}

// Answers later, from the probe's callback, and not on return. Bad request data is tolerated: the
// name stays empty, the URL falls back to the stored one and the timeout to 5000 ms.
void TesseraCore::_asyncTestDelay(const Json &data, const Reply &reply)
{
    std::string name;
    std::string url;
    int timeout = 5000;
    try {
        const Json p = params(data);
        name = textOf(p, "proxy-name");
        url = textOf(p, "test-url");
        // A timeout outside the range is not clamped but replaced by the default: 4000000 gives
        // 5000, while 2500.7 gives 2500.
        if (p.contains("timeout"))
            timeout = int(wholeNumber(p["timeout"], 0, 3'600'000).value_or(timeout));
    } catch (const std::exception &) {
    }
    if (url.empty())
        url = _testUrl;
    const RouteDecision decision = _config.resolve(name);
    // No early return here: the probe gets the refused decision as well, since its callback is
    // what sends the reply.
    if (decision.action == RouteDecision::Action::Refuse)
        _log("warning", "Delay test of \"" + name + "\" refused: " + decision.refuseReason);
    new DelayProbe(decision, QUrl(QString::fromStdString(url)), timeout,
                   [this, name, url, reply](int value) {
                       const Json delay{{"name", name}, {"url", url}, {"value", value}};
                       // The event and the reply carry the same result, the event as an object and
                       // the reply as JSON text. Faults set for the method affect the reply but
                       // not the event.
                       _sendEvent("delay", delay);
                       reply(dump(delay), 0);
                   },
                   this);
}

bool TesseraCore::_startListener()
{
    if (_faults.startListenerFails)
        return false;
    // No need to compare settings here, since _setupConfig and _updateConfig reopen a running port
    // themselves when they change it.
    if (_mixedPort.isListening())
        return true;
    return _relisten(_config.mixedPort(), _config.allowLan()).isEmpty();
}

// Empty text means the path is gone, whether it was deleted now or did not exist. Anything else is
// the reason it was refused or failed.
Json TesseraCore::_deleteFile(const Json &data) const
{
    if (_homeDir.isEmpty())
        return "core is not initialised";
    if (!data.is_string())
        return "no path given";
    const QString raw = QString::fromStdString(data.get<std::string>());
    if (!QFileInfo(raw).isAbsolute())
        return "refused: the path must be absolute";
    // Resolves ".." in the text of the path before the parent is taken, so /a/b/../c is judged as
    // /a/c.
    const QString path = QDir::cleanPath(raw);
    const QFileInfo info(path);
    // The parent is resolved through links; the entry itself is not followed,
    // so a link inside the home folder is removed, never its target.
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    // Without an existing parent folder there can be nothing to delete, which counts as done.
    if (parent.isEmpty())
        return "";
    // The added slash keeps siblings out: with home /data/app, a parent of /data/app2 is refused.
    // The home folder itself is refused too, since its parent lies above it.
    if (parent != _homeDir && !parent.startsWith(_homeDir + "/"))
        return "refused: " + raw.toStdString() + " is outside the home folder";
    // exists() follows links and is false for a dangling one, so the link test is needed to still
    // delete it.
    if (!info.exists() && !info.isSymLink())
        return "";
    // A link to a folder must go through QFile::remove, which removes the link; the recursive call
    // is kept for real folders.
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    return removed ? std::string() : "cannot delete " + raw.toStdString();
}

Json TesseraCore::_memory()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return "0";
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is the resident size in pages: "5000 1200 ..." with pages of 4096
    // bytes gives "4915200". The reply is text, and "0" if the file cannot be read.
    const qint64 pages = fields.size() > 1 ? fields[1].toLongLong() : 0;
    return std::to_string(pages * sysconf(_SC_PAGESIZE));
}

} // namespace marigold::tessera
