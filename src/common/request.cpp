/*
 * Sends the application's own HTTP requests, with one proxy rule, cancellation, time limits and a
 * single error type. A Request owns two HttpClient objects, one for the IP check and one for
 * downloads; each asks the proxy rule where to connect whenever Qt queries it. HttpClient::get
 * turns a finished reply into an HttpResponse or throws HttpClientError. The IP check runs that
 * call once per source at the same time, and the first usable answer settles a shared race and
 * cancels the rest. Downloads use the second client, and file downloads also translate some
 * failures into displayable text.
 */
#include "common/request.h"

#include "app/app_info.h"
#include "common/common_print.h"
#include "common/completer.h"
#include "common/extensions.h"
#include "l10n/app_localizations.h"
#include "models/enums.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <map>

namespace marigold {

namespace {

void log(const QString &text, LogLevel level = LogLevel::info)
{
    commonPrint().log(text, level);
}

QString kindName(HttpErrorKind kind)
{
    // No default case, so unknown leaves the switch by break and shares the closing return with a
    // value outside the enum.
    switch (kind) {
    case HttpErrorKind::connectionTimeout:
        return QStringLiteral("connection timeout");
    case HttpErrorKind::receiveTimeout:
        return QStringLiteral("receive timeout");
    case HttpErrorKind::badCertificate:
        return QStringLiteral("bad certificate");
    case HttpErrorKind::badResponse:
        return QStringLiteral("bad response");
    case HttpErrorKind::cancel:
        return QStringLiteral("request cancelled");
    case HttpErrorKind::connectionError:
        return QStringLiteral("connection error");
    case HttpErrorKind::unknown:
        break;
    }
    return QStringLiteral("unknown error");
}

HttpErrorKind kindOf(QNetworkReply::NetworkError error)
{
    // Yields neither receiveTimeout nor badResponse: get derives both itself from the status code
    // and its own timer. Qt's errors for HTTP statuses such as 404 would land in the default case,
    // but get deals with bad statuses before it asks here.
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return HttpErrorKind::badCertificate;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return HttpErrorKind::connectionError;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpErrorKind::connectionTimeout;
    case QNetworkReply::OperationCanceledError:
        return HttpErrorKind::cancel;
    default:
        return HttpErrorKind::unknown;
    }
}

// A request that carries a secret (user info, a query such as a token, an
// authorisation header) may only be redirected within its own origin.
bool carriesCredentials(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    // The mere presence of a query counts, since nothing here can tell a token from a harmless
    // parameter.
    if (!url.userInfo().isEmpty() || url.hasQuery())
        return true;
    for (const auto &[name, value] : headers) {
        if (name.compare("authorization", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString redactedUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString TesseraHttpOverrides::handleFindProxy(const QUrl &url) const
{
    // The host is compared as text, so "localhost" does not match and follows the rule below.
    // Loopback requests return before the state is read or a log line is written.
    if (url.host() == QLatin1String("127.0.0.1"))
        return QStringLiteral("DIRECT");
    // Without a state source the default state applies, where isStart is false, so the answer is
    // DIRECT.
    const ProxyRuleState state = _state ? _state() : ProxyRuleState{};
    log(QStringLiteral("find %1 proxy: %2").arg(redactedUrl(url), state.isStart ? QStringLiteral("true") : QStringLiteral("false")));
    if (state.isStart && !state.suspended)
        return QStringLiteral("PROXY localhost:%1").arg(state.mixedPort);
    return QStringLiteral("DIRECT");
}

QNetworkProxy TesseraHttpOverrides::toProxy(const QString &rule)
{
    static const QString prefix = QStringLiteral("PROXY ");
    if (!rule.startsWith(prefix))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QString address = rule.mid(prefix.size());
    // Splits at the last colon: "PROXY localhost:7890" leaves "localhost:7890", the colon is at
    // index 9, and the result is host "localhost" with port 7890. With no colon, ok stays false
    // and the rule falls back to no proxy.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = colon < 0 ? 0 : address.mid(colon + 1).toInt(&ok);
    // The range check has to come before the quint16 conversion below, where 65536 would wrap to
    // 0.
    if (!ok || port <= 0 || port > 65535)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, address.left(colon), quint16(port));
}

QList<QNetworkProxy> TesseraHttpOverrides::queryProxy(const QNetworkProxyQuery &query)
{
    // Qt expects at least one entry. Giving exactly one means there is no second choice: when the
    // local proxy refuses, the request fails instead of going direct.
    return {toProxy(handleFindProxy(query.url()))};
}

// Shared by all copies of a token, which is why the const methods of CancelToken can still change
// it. The map is keyed by rising ids, so callbacks run in the order they were registered.
struct CancelToken::State {
    bool cancelled = false;
    int nextId = 0;
    std::map<int, std::function<void()>> listeners;
};

CancelToken::CancelToken() : _state(std::make_shared<State>()) {}

void CancelToken::cancel()
{
    if (_state->cancelled)
        return;
    // The flag is set before any callback runs, so a callback that calls cancel again returns at
    // once, and one that registers a new listener has it run immediately.
    _state->cancelled = true;
    // The callbacks are moved out first, so one that calls removeListener changes the emptied map
    // and not the one being iterated. For the same reason, removal at that point no longer stops a
    // callback of this batch.
    auto listeners = std::exchange(_state->listeners, {});
    for (auto &[id, fn] : listeners)
        fn();
}

bool CancelToken::isCancelled() const
{
    return _state->cancelled;
}

int CancelToken::onCancel(std::function<void()> fn) const
{
    if (_state->cancelled) {
        fn();
        // Real ids start at 1, so 0 matches no listener and passing it to removeListener does
        // nothing.
        return 0;
    }
    const int id = ++_state->nextId;
    _state->listeners.emplace(id, std::move(fn));
    return id;
}

void CancelToken::removeListener(int id) const
{
    _state->listeners.erase(id);
}

HttpClientError::HttpClientError(HttpErrorKind kind, QString message, int statusCode)
    : std::runtime_error(message.toStdString()), _kind(kind), _message(std::move(message)), _statusCode(statusCode)
{
}

std::optional<QString> HttpResponse::header(const QByteArray &lowerName) const
{
    // The comparison is exact and get stores names in lower case, so asking for "Content-Type"
    // finds nothing while "content-type" does. With repeated headers the first one wins.
    for (const auto &[name, value] : headers) {
        if (name == lowerName)
            return QString::fromUtf8(value);
    }
    return std::nullopt;
}

IpInfo IpSource::read(const Json &json) const
{
    if (!json.is_object())
        throw IpFormatError();
    const auto ip = json.find(ipField.toStdString());
    const auto country = json.find(countryField.toStdString());
    // Both fields must be present and be strings. A null country is rejected like a missing one,
    // and the race then counts that source as failed.
    if (ip == json.end() || country == json.end() || !ip->is_string() || !country->is_string())
        throw IpFormatError();
    return IpInfo{QString::fromStdString(ip->get<std::string>()), QString::fromStdString(country->get<std::string>())};
}

QList<IpSource> defaultIpSources()
{
    // Each entry gives the address, then the field holding the IP, then the field holding the
    // country. The names differ between services, and a wrong one makes read throw for that
    // source.
    return {
        {QUrl(QStringLiteral("https://ipwho.is/")), QStringLiteral("ip"), QStringLiteral("country_code")},
        {QUrl(QStringLiteral("https://api.myip.com/")), QStringLiteral("ip"), QStringLiteral("cc")},
        {QUrl(QStringLiteral("https://ipapi.co/json")), QStringLiteral("ip"), QStringLiteral("country_code")},
        {QUrl(QStringLiteral("https://ident.me/json")), QStringLiteral("ip"), QStringLiteral("cc")},
        {QUrl(QStringLiteral("http://ip-api.com/json")), QStringLiteral("query"), QStringLiteral("countryCode")},
        {QUrl(QStringLiteral("https://api.ip.sb/geoip")), QStringLiteral("ip"), QStringLiteral("country_code")},
        {QUrl(QStringLiteral("https://ipinfo.io/json")), QStringLiteral("ip"), QStringLiteral("country")},
    };
}

QString downloadUserAgent(const std::optional<QString> &globalUa)
{
    return takeFirstValid(globalUa, {packageUa()});
}

HttpClient::HttpClient(std::function<QString()> userAgent, TesseraHttpOverrides::StateSource proxyState)
    : _userAgent(std::move(userAgent)), _manager(std::make_unique<QNetworkAccessManager>())
{
    // The manager takes ownership of the factory, so the bare new needs no matching delete.
    _manager->setProxyFactory(new TesseraHttpOverrides(std::move(proxyState)));
    // The platform's certificate validation stands: nothing here handles
    // sslErrors, so a rejected certificate fails the request.
}

HttpClient::~HttpClient() = default;

// The URL and options are taken by value because the coroutine outlives the call expression. The
// token inside the options is only a pointer, so the caller must keep it alive until the task has
// finished.
QCoro::Task<HttpResponse> HttpClient::get(QUrl url, Options options)
{
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, _userAgent ? _userAgent() : QString());
    for (const auto &[name, value] : options.headers)
        req.setRawHeader(name, value);
    // Without credentials, redirects to other hosts are followed, but not from https down to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     carriesCredentials(url, options.headers) ? QNetworkRequest::SameOriginRedirectPolicy
                                                              : QNetworkRequest::NoLessSafeRedirectPolicy);

    if (options.token && options.token->isCancelled())
        throw HttpClientError(HttpErrorKind::cancel, kindName(HttpErrorKind::cancel));

    QNetworkReply *reply = _manager->get(req);
    QPointer<QNetworkReply> guard = reply;
    Completer<void> finished;
    bool cancelled = false;
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished]() mutable {
        if (!finished.isCompleted())
            finished.complete();
    });
    int listener = 0;
    if (options.token) {
        listener = options.token->onCancel([guard, &cancelled] {
            // The flag must be set before abort, which can emit finished straight away and resume
            // the code below that reads it. The timer callback keeps the same order.
            cancelled = true;
            if (guard)
                guard->abort();
        });
    }
    std::unique_ptr<QTimer> timer;
    if (options.timeout) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, reply, [guard, &timedOut] {
            timedOut = true;
            if (guard)
                guard->abort();
        });
        // Started once and not restarted by incoming data, so the limit covers the whole request,
        // not the gap between two packets.
        timer->start(*options.timeout);
    }

    co_await finished;
    if (timer)
        timer->stop();
    if (options.token)
        options.token->removeListener(listener);
    // Deletion waits for the event loop, so the reply can still be read below as long as no
    // further co_await is placed in between.
    reply->deleteLater();

    HttpResponse response;
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted reply is closed, and a closed device cannot be read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    if (!body.isEmpty())
        response.body = body;
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.append({name.toLower(), value});

    // Our own abort makes Qt report OperationCanceledError, so both flags must be checked before
    // the reply's error; otherwise a timeout would be reported as a cancellation.
    if (cancelled)
        throw HttpClientError(HttpErrorKind::cancel, kindName(HttpErrorKind::cancel));
    if (timedOut) {
        // A status code means the headers had arrived: a limit hit after a 200 is a receive
        // timeout, one hit while the code is still 0 is a connection timeout.
        const HttpErrorKind kind = response.statusCode ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectionTimeout;
        throw HttpClientError(kind, kindName(kind));
    }
    // Status 0 means no HTTP answer came, and is left to the network error check below.
    const bool badStatus = response.statusCode != 0 && (response.statusCode < 200 || response.statusCode > 299);
    if (badStatus && options.requireSuccess) {
        throw HttpClientError(HttpErrorKind::badResponse,
                              QStringLiteral("bad response: status %1").arg(response.statusCode), response.statusCode);
    }
    // Qt also reports an error for statuses such as 404. Leaving bad statuses out here lets a
    // caller with requireSuccess off receive that reply as a normal response.
    if (reply->error() != QNetworkReply::NoError && !badStatus) {
        const HttpErrorKind kind = kindOf(reply->error());
        // Qt's own error text names the full URL; keep only the kind and the code.
        throw HttpClientError(kind, QStringLiteral("%1 (%2)").arg(kindName(kind)).arg(int(reply->error())));
    }
    co_return response;
}

// Both clients read from _options, so it must stay declared before them in the class. An empty
// downloadUa falls back to the package's User-Agent.
Request::Request(Options options)
    : _options(std::move(options)),
      _general([] { return QString::fromLatin1(kBrowserUa); }, _options.proxyState),
      _download(_options.downloadUa ? _options.downloadUa : [] { return packageUa(); }, _options.proxyState)
{
}

namespace {

// State shared by the parallel IP lookups and the waiting checkIp. The first call to decide
// settles the outcome and later results are dropped. With seven sources, the seventh failure
// settles it as a success without a value.
struct IpRace {
    Completer<Result<IpInfo>> outcome;
    int failures = 0;
    int sources = 0;
    CancelToken inner;

    void decide(Result<IpInfo> result)
    {
        if (outcome.isCompleted())
            return;
        outcome.complete(std::move(result));
    }
    void failed()
    {
        ++failures;
        if (failures == sources)
            decide(Result<IpInfo>::success(std::nullopt));
    }
};

// Holds the race by shared pointer, so the race and the inner token that the options point to
// outlive checkIp if this lookup ends later. The client is only a reference and must outlive the
// lookup.
QCoro::Task<void> raceSource(HttpClient &client, IpSource source, std::chrono::milliseconds timeout,
                             std::shared_ptr<IpRace> race, CancelToken caller)
{
    HttpClient::Options options;
    options.timeout = timeout;
    options.token = &race->inner;
    options.headers = {{"accept", "application/json"}};
    try {
        HttpResponse response = co_await client.get(source.url, options);
        // Stricter than get, which accepts any 2xx: a 204 or an empty body counts as a failure
        // here.
        if (response.statusCode != 200 || !response.body) {
            log(QStringLiteral("checkIp data empty"));
            race->failed();
            co_return;
        }
        // A parse error or a missing field throws into the handler below and counts as one failed
        // source.
        const Json json = Json::parse(response.body->constBegin(), response.body->constEnd());
        race->decide(Result<IpInfo>::success(source.read(json)));
    } catch (const std::exception &e) {
        const auto *http = dynamic_cast<const HttpClientError *>(&e);
        // The inner token is cancelled both by the caller and after a win, so the error kind alone
        // is not enough and the caller's own token is asked.
        if (http && http->kind() == HttpErrorKind::cancel && caller.isCancelled()) {
            // Counts directly instead of through failed, which for the last source would report
            // success without a value before the cancellation could be recorded.
            ++race->failures;
            race->decide(Result<IpInfo>::error(QStringLiteral("cancelled")));
            co_return;
        }
        if (race->outcome.isCompleted())
            co_return; // stopped by the winner
        log(QStringLiteral("checkIp error %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
        race->failed();
    }
}

} // namespace

QCoro::Task<Result<IpInfo>> Request::checkIp(CancelToken token)
{
    auto race = std::make_shared<IpRace>();
    // Must be set before the first lookup starts, because a lookup can fail at once and failed
    // compares against this number.
    race->sources = int(_options.ipSources.size());
    // With no sources, nothing would ever complete the outcome and the wait below would not end.
    if (race->sources == 0)
        co_return Result<IpInfo>::success(std::nullopt);
    // If the token is already cancelled this runs at once; each lookup then throws before sending
    // anything, and the first settles the race as "cancelled".
    const int listener = token.onCancel([race] { race->inner.cancel(); });
    // The returned tasks are dropped on purpose: QCoro coroutines start right away and keep
    // running without their task object, so the lookups overlap.
    for (const IpSource &source : _options.ipSources)
        raceSource(_general, source, _options.ipSourceTimeout, race, token);
    Result<IpInfo> result = co_await race->outcome;
    token.removeListener(listener);
    // Stops the lookups still running. They end with a cancel error, find the outcome completed
    // and return without logging a warning.
    race->inner.cancel();
    co_return result;
}

QCoro::Task<HttpResponse> Request::getFileResponseForUrl(QString url)
{
    try {
        HttpClient::Options options;
        co_return co_await _download.get(QUrl(url), options);
    } catch (const HttpClientError &e) {
        log(QStringLiteral("getFileResponseForUrl error %1").arg(e.message()));
        if (e.kind() == HttpErrorKind::badResponse)
            throw RequestMessageError(currentAppLocalizations().networkException());
        if (e.kind() == HttpErrorKind::unknown)
            throw RequestMessageError(currentAppLocalizations().unknownNetworkError());
        // Rethrows the original object, so the caller still sees the kind for time-outs,
        // cancellation, connection and certificate errors.
        throw;
    } catch (const std::exception &e) {
        log(QStringLiteral("getFileResponseForUrl error %1").arg(QString::fromUtf8(e.what())));
        throw RequestMessageError(currentAppLocalizations().unknownNetworkError());
    }
}

// Unlike the file variant, errors are neither logged nor translated here, so callers get the
// HttpClientError itself, with its status code.
QCoro::Task<HttpResponse> Request::getTextResponseForUrl(QString url)
{
    HttpClient::Options options;
    co_return co_await _download.get(QUrl(url), options);
}

namespace {
// Function-local, so it is constructed on first call and does not depend on the initialisation
// order of other globals.
std::unique_ptr<Request> &instance()
{
    static std::unique_ptr<Request> value;
    return value;
}
} // namespace

Request &request()
{
    if (!instance())
        instance() = std::make_unique<Request>(Request::Options{});
    return *instance();
}

void installRequest(std::unique_ptr<Request> value)
{
    // Destroys the previous instance, so references obtained earlier from request, or clients
    // taken from it, must no longer be in use.
    instance() = std::move(value);
}

} // namespace marigold
