#include "net/http_client.h"

#include "common/file_ext.h"
#include "common/timing.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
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
    const auto in = [bytes](qint64 unit, QLatin1String name) {
        if (bytes % unit == 0)
            return QStringLiteral("%1 %2").arg(bytes / unit).arg(name);
        return QStringLiteral("%1 %2").arg(double(bytes) / double(unit), 0, 'f', 1).arg(name);
    };
    if (bytes >= qint64(1) << 20)
        return in(qint64(1) << 20, QLatin1String("MiB"));
    if (bytes >= qint64(1) << 10)
        return in(qint64(1) << 10, QLatin1String("KiB"));
    return QStringLiteral("%1 bytes").arg(bytes);
}

// How far a transfer had come when its connection broke, or nothing when it
// broke before anything was sent.
struct Transfer {
    qint64 sent = 0;
    qint64 toSend = 0;
    qint64 received = 0;
    std::optional<qint64> declared;
};

std::optional<QString> cutText(QNetworkReply::NetworkError error, int statusCode, const Transfer &t)
{
    const QString who = error == QNetworkReply::RemoteHostClosedError ? QStringLiteral("the server closed the connection")
                                                                       : QStringLiteral("the connection broke");
    if (statusCode != 0) {
        if (t.declared)
            return QStringLiteral("%1 during the reply, after %2 of %3 were received")
                .arg(who, sizeText(t.received), sizeText(*t.declared));
        return QStringLiteral("%1 during the reply, after %2 were received").arg(who, sizeText(t.received));
    }
    if (t.toSend <= 0 || t.sent <= 0)
        return std::nullopt;
    if (t.sent < t.toSend)
        return QStringLiteral("%1 during the upload, after %2 of %3 were sent")
            .arg(who, sizeText(t.sent), sizeText(t.toSend));
    return QStringLiteral("%1 after the whole upload (%2) was sent, before an answer").arg(who, sizeText(t.toSend));
}

// Origin and login, hashed: the key of the network manager that holds them.
QByteArray loginKey(const QUrl &url, const QPair<QString, QString> &login)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &part : {url.scheme().toLower(), url.host().toLower(), QString::number(url.port()), login.first,
                                login.second}) {
        const QByteArray bytes = part.toUtf8();
        hash.addData(QByteArray::number(bytes.size()) + ':');
        hash.addData(bytes);
    }
    return hash.result();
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

// The platform's certificate validation stands: nothing here handles
// sslErrors, so a rejected certificate fails the request.
HttpClient::HttpClient(std::function<QString()> userAgent, TesseraHttpOverrides::StateSource proxyState,
                       Scheduler &scheduler)
    : _userAgent(std::move(userAgent)), _scheduler(scheduler),
      _setUp([proxyState = std::move(proxyState)](QNetworkAccessManager &manager) {
          manager.setProxyFactory(new TesseraHttpOverrides(proxyState));
      }),
      _manager(_makeManager())
{
}

HttpClient::HttpClient(std::function<QString()> userAgent, Direct, Scheduler &scheduler)
    : _userAgent(std::move(userAgent)), _scheduler(scheduler),
      _setUp([](QNetworkAccessManager &manager) { manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }),
      _manager(_makeManager())
{
}

HttpClient::~HttpClient() = default;

std::unique_ptr<QNetworkAccessManager> HttpClient::_makeManager() const
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    _setUp(*manager);
    return manager;
}

std::shared_ptr<QNetworkAccessManager> HttpClient::_managerForLogin(const QUrl &url, const QPair<QString, QString> &login)
{
    QByteArray key = loginKey(url, login);
    if (!_loginManager || key != _loginKey) {
        // Requests still running on the one before keep it alive until they end.
        _loginManager = _makeManager();
        _loginKey = std::move(key);
    }
    return _loginManager;
}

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
    } else if (!options.body.isEmpty() || method == "POST" || method == "PUT") {
        req.setHeader(QNetworkRequest::ContentLengthHeader, options.body.size());
    }
    std::optional<AtomicFileWriter> download;
    if (!options.downloadTo.isEmpty())
        download.emplace(options.downloadTo);

    const std::shared_ptr<QNetworkAccessManager> loginManager =
        options.login ? _managerForLogin(url, *options.login) : nullptr;
    QNetworkAccessManager &manager = loginManager ? *loginManager : *_manager;
    // An empty body is no body: the network manager never reports an empty
    // one as sent, so the request would never leave its connection phase.
    QNetworkReply *reply = upload                      ? manager.sendCustomRequest(req, method, upload.get())
                         : options.body.isEmpty() ? manager.sendCustomRequest(req, method)
                                                  : manager.sendCustomRequest(req, method, options.body);
    if (upload)
        upload.release()->setParent(reply);
    QPointer<QNetworkReply> guard = reply;
    Completer<void> finished;
    bool cancelled = false;
    auto timedOut = std::make_shared<bool>(false);
    // Set when a connection or idle limit ran out: which of the two it was.
    auto limitKind = std::make_shared<std::optional<HttpErrorKind>>();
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
    Transfer transfer;
    const QMetaObject::Connection declared =
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [guard, maxBody, &tooLarge, headersOnly, &headersDone, &transfer] {
            if (headersOnly && guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                headersDone = true;
                guard->abort();
                return;
            }
            bool known = false;
            const qint64 length = guard->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known)
                transfer.declared = length;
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
    const QMetaObject::Connection sends =
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&transfer](qint64 sent, qint64 total) {
            // A finished or failed reply reports 0 of 0; a resent request starts again at 0.
            if (total <= 0)
                return;
            transfer.toSend = total;
            transfer.sent = std::max(transfer.sent, sent);
        });
    // Only the request's own origin hears the password, and only once: a
    // second challenge means it was refused.
    bool loginSent = false;
    const QMetaObject::Connection challenges = QObject::connect(
        &manager, &QNetworkAccessManager::authenticationRequired, reply,
        [guard, &options, url, &loginSent](QNetworkReply *challenged, QAuthenticator *authenticator) {
            if (challenged != guard || !options.login || loginSent || !sameSite(url, challenged->url()))
                return;
            loginSent = true;
            authenticator->setUser(options.login->first);
            authenticator->setPassword(options.login->second);
        });
    // The connection and idle limits: re-armed on every sign of progress. Once
    // the request has gone out, the server's silence counts against the idle
    // limit, not the connection's.
    std::shared_ptr<ScheduledCall> idle;
    auto arm = [this, guard, timedOut, limitKind, &idle](std::chrono::milliseconds limit, HttpErrorKind kind) {
        if (idle)
            idle->cancel();
        idle = _scheduler.callLater(limit, [guard, timedOut, limitKind, kind] {
            *timedOut = true;
            *limitKind = kind;
            if (guard)
                guard->abort();
        });
    };
    if (const auto first = options.connectTimeout ? options.connectTimeout : options.idleTimeout)
        arm(*first, HttpErrorKind::connectionTimeout);
    QList<QMetaObject::Connection> progress;
    if (options.connectTimeout || options.idleTimeout) {
        const auto limit = options.idleTimeout;
        auto again = [arm, limit, &idle] {
            if (limit)
                arm(*limit, HttpErrorKind::receiveTimeout);
            else if (idle)
                idle->cancel();
        };
        auto moved = [again](qint64, qint64) { again(); };
        progress.append(QObject::connect(reply, &QNetworkReply::requestSent, reply, again));
        progress.append(QObject::connect(reply, &QNetworkReply::uploadProgress, reply, moved));
        // Not downloadProgress: the network manager holds that back to one in 100 ms.
        progress.append(QObject::connect(reply, &QNetworkReply::readyRead, reply, again));
        progress.append(QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, again));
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
    QObject::disconnect(sends);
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
        const HttpErrorKind kind = limitKind->value_or(response.statusCode ? HttpErrorKind::receiveTimeout
                                                                           : HttpErrorKind::connectionTimeout);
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
        // Qt's own error text names the full URL; keep only the kind, the code
        // and how far the transfer had come.
        transfer.received = received;
        QString text = QStringLiteral("%1 (%2)").arg(kindName(kind)).arg(int(reply->error()));
        if (kind == HttpErrorKind::connectionError || kind == HttpErrorKind::unknown) {
            if (const auto cut = cutText(reply->error(), response.statusCode, transfer))
                text += QStringLiteral(": ") + *cut;
        }
        throw HttpClientError(kind, text);
    }
    if (writeError)
        throw HttpClientError(HttpErrorKind::unknown, *writeError);
    // Only a whole answer that succeeded replaces the file.
    if (download && !badStatus)
        download->commit();
    co_return response;
}

} // namespace marigold
