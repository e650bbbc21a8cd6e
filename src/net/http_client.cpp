#include "net/http_client.h"

#include "common/timing.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <map>

namespace marigold {

namespace {

QString kindName(HttpErrorKind kind)
{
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
    _state->cancelled = true;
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
    : Error(std::move(message)), _kind(kind), _statusCode(statusCode)
{
}

std::optional<QString> HttpResponse::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerName)
            return QString::fromUtf8(value);
    }
    return std::nullopt;
}

HttpClient::HttpClient(std::function<QString()> userAgent, TesseraHttpOverrides::StateSource proxyState,
                       Scheduler &scheduler)
    : _userAgent(std::move(userAgent)), _scheduler(scheduler), _manager(std::make_unique<QNetworkAccessManager>())
{
    _manager->setProxyFactory(new TesseraHttpOverrides(std::move(proxyState)));
    // The platform's certificate validation stands: nothing here handles
    // sslErrors, so a rejected certificate fails the request.
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, Options options)
{
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, _userAgent ? _userAgent() : QString());
    for (const auto &[name, value] : options.headers)
        req.setRawHeader(name, value);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     carriesCredentials(url, options.headers) ? QNetworkRequest::SameOriginRedirectPolicy
                                                              : QNetworkRequest::NoLessSafeRedirectPolicy);

    if (options.token && options.token->isCancelled())
        throw HttpClientError(HttpErrorKind::cancel, kindName(HttpErrorKind::cancel));

    QNetworkReply *reply = _manager->get(req);
    QPointer<QNetworkReply> guard = reply;
    Completer<void> finished;
    bool cancelled = false;
    auto timedOut = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished]() mutable {
        if (!finished.isCompleted())
            finished.complete();
    });
    int listener = 0;
    if (options.token) {
        listener = options.token->onCancel([guard, &cancelled] {
            cancelled = true;
            if (guard)
                guard->abort();
        });
    }
    if (options.timeout) {
        // At the limit the reply is aborted, which finishes it at once.
        TimeoutOptions<void> limit;
        limit.timeout = *options.timeout;
        limit.scheduler = &_scheduler;
        limit.onTimeout = [guard, timedOut] {
            *timedOut = true;
            if (guard)
                guard->abort();
        };
        co_await withTimeout(finished, std::move(limit));
    }
    co_await finished;
    if (options.token)
        options.token->removeListener(listener);
    reply->deleteLater();

    HttpResponse response;
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    if (!body.isEmpty())
        response.body = body;
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.append({name.toLower(), value});

    if (cancelled)
        throw HttpClientError(HttpErrorKind::cancel, kindName(HttpErrorKind::cancel));
    if (*timedOut) {
        const HttpErrorKind kind = response.statusCode ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectionTimeout;
        throw HttpClientError(kind, kindName(kind));
    }
    const bool badStatus = response.statusCode != 0 && (response.statusCode < 200 || response.statusCode > 299);
    if (badStatus && options.requireSuccess) {
        throw HttpClientError(HttpErrorKind::badResponse,
                              QStringLiteral("bad response: status %1").arg(response.statusCode), response.statusCode);
    }
    if (reply->error() != QNetworkReply::NoError && !badStatus) {
        const HttpErrorKind kind = kindOf(reply->error());
        // Qt's own error text names the full URL; keep only the kind and the code.
        throw HttpClientError(kind, QStringLiteral("%1 (%2)").arg(kindName(kind)).arg(int(reply->error())));
    }
    co_return response;
}

} // namespace marigold
