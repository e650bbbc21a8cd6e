#include "net/http_client.h"

#include "common/file_ext.h"
#include "common/timing.h"

#include <QAuthenticator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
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
    case HttpErrorKind::refused:
        return QStringLiteral("refused");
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

// The redirected request repeats the first one's headers and keeps user info
// on its own site; a query is not carried over.
bool carriesCredentials(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    if (!url.userInfo().isEmpty())
        return true;
    for (const auto &[name, value] : headers) {
        if (name.compare("authorization", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isWebUrl(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QString notWebText(const QUrl &url)
{
    const QString text = QStringLiteral("refused: only http and https addresses are downloaded");
    // A scheme is letters, digits and "+-."; the rest of the address stays out.
    return url.scheme().isEmpty() ? text : text + QStringLiteral(", not %1:").arg(url.scheme());
}

bool sameSite(const QUrl &a, const QUrl &b)
{
    const auto port = [](const QUrl &url) {
        return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 kMiB = qint64(1) << 20;
    return bytes % kMiB == 0 ? QStringLiteral("%1 MiB").arg(bytes / kMiB) : QStringLiteral("%1 bytes").arg(bytes);
}

// What the Host header says when the connection goes to an address instead.
QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = QUrl::toAce(url.host());
    if (host.contains(':'))
        host = '[' + host + ']';
    return url.port() < 0 ? host : host + ':' + QByteArray::number(url.port());
}

} // namespace

std::optional<QString> redirectRefusal(const QUrl &from, const QUrl &to, bool carriesCredentials)
{
    if (!isWebUrl(to))
        return notWebText(to);
    if (from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && to.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("refused: a redirect from https down to http");
    if (carriesCredentials && !sameSite(from, to))
        return QStringLiteral("refused: a redirect of a request with credentials to another site");
    return std::nullopt;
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

HttpClient::HttpClient(std::function<QString()> userAgent, Direct, Scheduler &scheduler)
    : _userAgent(std::move(userAgent)), _scheduler(scheduler), _manager(std::make_unique<QNetworkAccessManager>())
{
    _manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, Options options)
{
    return send(QByteArrayLiteral("GET"), std::move(url), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body, QByteArray contentType, Options options)
{
    options.body = std::move(body);
    options.headers.append({QByteArrayLiteral("Content-Type"), std::move(contentType)});
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, Options options)
{
    // The network manager would read file:, data: and qrc: addresses as well.
    if (!isWebUrl(url))
        throw HttpClientError(HttpErrorKind::refused, notWebText(url));
    QUrl wire = url;
    if (options.connectTo)
        wire.setHost(options.connectTo->toString());
    QNetworkRequest req(wire);
    if (options.connectTo) {
        req.setRawHeader("Host", hostHeader(url));
        req.setPeerVerifyName(url.host());
        // HTTP/2 would name the address in place of the host.
        req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    if (_userAgent)
        req.setHeader(QNetworkRequest::UserAgentHeader, _userAgent());
    for (const auto &[name, value] : options.headers)
        req.setRawHeader(name, value);
    const bool follow = options.followRedirects && !options.connectTo;
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     follow ? QNetworkRequest::UserVerifiedRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    const bool credentials = options.login || carriesCredentials(url, options.headers);

    if (options.token && options.token->isCancelled())
        throw HttpClientError(HttpErrorKind::cancel, kindName(HttpErrorKind::cancel));

    std::unique_ptr<QFile> upload;
    if (!options.uploadFile.isEmpty()) {
        upload = std::make_unique<QFile>(options.uploadFile);
        if (!upload->open(QIODevice::ReadOnly))
            throw HttpClientError(HttpErrorKind::unknown,
                                  QStringLiteral("cannot read the file to send: %1").arg(upload->errorString()));
        req.setHeader(QNetworkRequest::ContentLengthHeader, upload->size());
    } else if (!options.body.isEmpty()) {
        req.setHeader(QNetworkRequest::ContentLengthHeader, options.body.size());
    }
    std::optional<AtomicFileWriter> download;
    if (!options.downloadTo.isEmpty())
        download.emplace(options.downloadTo);

    QNetworkReply *reply = upload ? _manager->sendCustomRequest(req, method, upload.get())
                                  : _manager->sendCustomRequest(req, method, options.body);
    if (upload)
        upload.release()->setParent(reply);
    QPointer<QNetworkReply> guard = reply;
    Completer<void> finished;
    bool cancelled = false;
    auto timedOut = std::make_shared<bool>(false);
    std::optional<QString> refusal;
    bool tooLarge = false;
    QByteArray body;
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished]() mutable {
        if (!finished.isCompleted())
            finished.complete();
    });
    // Flags are set before abort(): it finishes the reply, which resumes this
    // coroutine at once.
    QUrl current = url;
    const QMetaObject::Connection redirects = QObject::connect(
        reply, &QNetworkReply::redirected, reply, [guard, credentials, &current, &refusal](const QUrl &target) {
            const QUrl next = current.resolved(target);
            if (const auto why = redirectRefusal(current, next, credentials)) {
                refusal = why;
                guard->abort();
                return;
            }
            current = next;
            Q_EMIT guard->redirectAllowed();
        });
    const qint64 maxBody = options.maxBodyBytes;
    bool headersDone = false;
    const bool headersOnly = options.headersOnly;
    const QMetaObject::Connection declared =
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [guard, maxBody, &tooLarge, headersOnly, &headersDone] {
            if (headersOnly && guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                headersDone = true;
                guard->abort();
                return;
            }
            bool known = false;
            const qint64 length = guard->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > maxBody) {
                tooLarge = true;
                guard->abort();
            }
        });
    qint64 received = 0;
    std::optional<QString> writeError;
    const QMetaObject::Connection reads = QObject::connect(
        reply, &QNetworkReply::readyRead, reply, [guard, maxBody, &body, &tooLarge, &received, &download, &writeError] {
            const QByteArray chunk = guard->readAll();
            received += chunk.size();
            if (received > maxBody) {
                tooLarge = true;
                guard->abort();
                return;
            }
            if (!download) {
                body += chunk;
                return;
            }
            try {
                download->write(chunk);
            } catch (const FileError &e) {
                writeError = e.message();
                guard->abort();
            }
        });
    // Only the request's own origin hears the password, and only once: a
    // second challenge means it was refused.
    bool loginSent = false;
    const QMetaObject::Connection challenges = QObject::connect(
        _manager.get(), &QNetworkAccessManager::authenticationRequired, reply,
        [guard, &options, url, &loginSent](QNetworkReply *challenged, QAuthenticator *authenticator) {
            if (challenged != guard || !options.login || loginSent || !sameSite(url, challenged->url()))
                return;
            loginSent = true;
            authenticator->setUser(options.login->first);
            authenticator->setPassword(options.login->second);
        });
    // The connection and idle limits: re-armed on every sign of progress.
    std::shared_ptr<ScheduledCall> idle;
    auto arm = [this, guard, timedOut, &idle](std::chrono::milliseconds limit) {
        if (idle)
            idle->cancel();
        idle = _scheduler.callLater(limit, [guard, timedOut] {
            *timedOut = true;
            if (guard)
                guard->abort();
        });
    };
    if (options.connectTimeout)
        arm(*options.connectTimeout);
    else if (options.idleTimeout)
        arm(*options.idleTimeout);
    QList<QMetaObject::Connection> progress;
    if (options.idleTimeout) {
        const auto limit = *options.idleTimeout;
        auto again = [arm, limit](qint64, qint64) { arm(limit); };
        progress.append(QObject::connect(reply, &QNetworkReply::uploadProgress, reply, again));
        progress.append(QObject::connect(reply, &QNetworkReply::downloadProgress, reply, again));
        progress.append(QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [arm, limit] { arm(limit); }));
    }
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
    QObject::disconnect(redirects);
    QObject::disconnect(declared);
    QObject::disconnect(reads);
    QObject::disconnect(challenges);
    for (const auto &connection : progress)
        QObject::disconnect(connection);
    if (idle)
        idle->cancel();
    reply->deleteLater();

    HttpResponse response;
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!tooLarge && reply->isOpen()) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (download && !rest.isEmpty() && received <= maxBody) {
            try {
                download->write(rest);
            } catch (const FileError &e) {
                writeError = e.message();
            }
        } else {
            body += rest;
        }
    }
    tooLarge = tooLarge || received > maxBody;
    if (!body.isEmpty() && !tooLarge)
        response.body = std::move(body);
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.append({name.toLower(), value});

    if (headersDone)
        co_return response;
    if (cancelled)
        throw HttpClientError(HttpErrorKind::cancel, kindName(HttpErrorKind::cancel));
    if (*timedOut) {
        const HttpErrorKind kind = response.statusCode ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectionTimeout;
        throw HttpClientError(kind, kindName(kind));
    }
    if (refusal)
        throw HttpClientError(HttpErrorKind::refused, *refusal);
    if (tooLarge)
        throw HttpClientError(HttpErrorKind::refused,
                              QStringLiteral("refused: the reply is larger than %1").arg(sizeText(maxBody)));
    // The network manager itself stops a redirect off http and https.
    if (reply->error() == QNetworkReply::ProtocolUnknownError) {
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        throw HttpClientError(HttpErrorKind::refused, notWebText(isWebUrl(target) ? QUrl() : target));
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
    if (writeError)
        throw HttpClientError(HttpErrorKind::unknown, *writeError);
    // Only a whole answer that succeeded replaces the file.
    if (download && !badStatus)
        download->commit();
    co_return response;
}

} // namespace marigold
