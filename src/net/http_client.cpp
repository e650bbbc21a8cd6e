/*
 * Sends HTTP requests through Qt's network manager and turns each outcome into either an
 * HttpResponse or an HttpClientError of a definite kind. get() and post() lead into send(), which
 * prepares the request, opens the files involved and picks a manager, then waits while a
 * ReplyWatch follows the reply's signals. The watch stops a reply by noting the reason and
 * aborting it; response() later reads those notes in a fixed order to tell a deliberate stop from
 * a broken connection. Signals arrive through the event loop, so that loop must keep running
 * during a request.
 */
#include "net/http_client.h"

#include "common/file_ext.h"
#include "common/completer.h"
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

namespace marigold {

namespace {

// There is no default label, so a compiler can warn when a new kind is added without a text.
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

// Errors that stand for an HTTP status are not listed, because response() deals with a bad status
// before it asks for a kind. Whatever else is missing here becomes unknown.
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
        // Header names are case-insensitive in HTTP, so "Authorization" and "AUTHORIZATION" both
        // count.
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

// Whole multiples are printed without a fraction and others with one decimal: 4096 gives "4 KiB",
// 1536 gives "1.5 KiB" and 900 gives "900 bytes".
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
    // The furthest point reached, which does not fall back when a request is sent again.
    qint64 sent = 0;
    qint64 toSend = 0;
    qint64 received = 0;
    // The length announced by the reply, empty when it gave none that could be read.
    std::optional<qint64> declared;
};

std::optional<QString> cutText(QNetworkReply::NetworkError error, int statusCode, const Transfer &t)
{
    const QString who = error == QNetworkReply::RemoteHostClosedError ? QStringLiteral("the server closed the connection")
                                                                       : QStringLiteral("the connection broke");
    // A status means that the reply had begun, so the upload no longer matters. Without one, 3 MiB
    // sent of 10 MiB gives "during the upload, after 3 MiB of 10 MiB were sent".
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
    // Each part is preceded by its length, so that different splits cannot run together: "ab" and
    // "c" are hashed as 2:ab1:c, but "a" and "bc" as 1:a2:bc. Hashing also means the client need
    // not keep the password itself as a key.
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
    // International names go out in their ASCII form. A colon can only come from an IPv6 address,
    // which needs brackets: "::1" with port 8080 becomes "[::1]:8080". A port is added only if the
    // URL names one.
    QByteArray host = QUrl::toAce(url.host());
    if (host.contains(':'))
        host = '[' + host + ']';
    return url.port() < 0 ? host : host + ':' + QByteArray::number(url.port());
}

// One request's reply from the moment it is sent until it has finished, and
// everything learnt about it on the way: redirects checked, the body read (or
// written to its file) within its size limit, the login answered once, the
// connection and idle limits re-armed on every sign of progress, the caller's
// cancel token, and why the reply was stopped, if it was. A stop aborts the
// reply, which finishes it and may resume (and end) the waiting request at
// once, so a handler touches nothing after it.
class ReplyWatch {
public:
    // The reply, manager, scheduler, token and download writer are held by pointer or reference
    // and must outlive the watch. The remaining options are copied.
    ReplyWatch(QNetworkReply *reply, QNetworkAccessManager &manager, const QUrl &url, bool credentials,
               const HttpClient::Options &options, AtomicFileWriter *download, Scheduler &scheduler);
    ~ReplyWatch();
    ReplyWatch(const ReplyWatch &) = delete;
    ReplyWatch &operator=(const ReplyWatch &) = delete;

    [[nodiscard]] Completer<void> finished() const { return _finished; }
    // The request's own time limit ran out.
    void stopAtTimeLimit();
    // The answer of the finished reply, or the error it ended with.
    [[nodiscard]] HttpResponse response();

private:
    void _redirected(const QUrl &target);
    void _metaDataChanged();
    void _readyRead();
    void _uploadProgress(qint64 sent, qint64 total);
    void _authenticate(QNetworkReply *challenged, QAuthenticator *authenticator);
    // The connection and idle limits: once the request has gone out, the
    // server's silence counts against the idle limit, not the connection's.
    void _armLimit(std::chrono::milliseconds limit, HttpErrorKind kind);
    void _progressed();
    void _abort();

    // Turns null if the reply is destroyed first, for example together with its manager, so
    // aborting and cleaning up stay harmless.
    QPointer<QNetworkReply> _reply;
    Scheduler &_scheduler;
    const QUrl _url;
    // Where the redirects have led so far.
    QUrl _current;
    const bool _credentials;
    const std::optional<QPair<QString, QString>> _login;
    const qint64 _maxBody;
    const bool _headersOnly;
    const bool _requireSuccess;
    const std::optional<std::chrono::milliseconds> _idleTimeout;
    const CancelToken *_token;
    AtomicFileWriter *_download;

    Completer<void> _finished;
    // Kept so that the destructor can cut them. The handlers capture this object, and the reply
    // lives on for a while after it.
    QList<QMetaObject::Connection> _connections;
    // The one limit that is running now; arming another replaces it.
    std::shared_ptr<ScheduledCall> _limit;
    int _listener = 0;

    QByteArray _body;
    // Counts the bytes of the body whether they go to memory or to a file, so one size limit
    // serves both.
    qint64 _received = 0;
    Transfer _transfer;
    bool _loginSent = false;

    // Why the reply was stopped, each set before the abort.
    bool _headersDone = false;
    bool _cancelled = false;
    bool _timedOut = false;
    // Which of the connection or idle limits ran out, if one did.
    std::optional<HttpErrorKind> _limitKind;
    std::optional<QString> _refusal;
    bool _tooLarge = false;
    std::optional<QString> _writeError;
};

ReplyWatch::ReplyWatch(QNetworkReply *reply, QNetworkAccessManager &manager, const QUrl &url, bool credentials,
                       const HttpClient::Options &options, AtomicFileWriter *download, Scheduler &scheduler)
    : _reply(reply), _scheduler(scheduler), _url(url), _current(url), _credentials(credentials),
      _login(options.login), _maxBody(options.maxBodyBytes), _headersOnly(options.headersOnly),
      _requireSuccess(options.requireSuccess), _idleTimeout(options.idleTimeout), _token(options.token),
      _download(download)
{
    // Qt calls the handlers of a signal in the order they were connected, so the checks for size
    // and headers run before the progress handlers added below. If a check ends the request and
    // destroys the watch, its disconnects keep those later handlers from running.
    _connections = {
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [this] {
                             if (!_finished.isCompleted())
                                 _finished.complete();
                         }),
        QObject::connect(reply, &QNetworkReply::redirected, reply, [this](const QUrl &target) { _redirected(target); }),
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { _metaDataChanged(); }),
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { _readyRead(); }),
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [this](qint64 sent, qint64 total) { _uploadProgress(sent, total); }),
        QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, reply,
                         [this](QNetworkReply *challenged, QAuthenticator *authenticator) {
                             _authenticate(challenged, authenticator);
                         }),
    };
    // Until the first sign of progress the connection limit applies, or the idle limit if there is
    // no other, and both are reported as a connection timeout. With 8 s to connect and 60 s idle,
    // the 8 s run first and the 60 s start afresh at each later step.
    if (const auto first = options.connectTimeout ? options.connectTimeout : options.idleTimeout)
        _armLimit(*first, HttpErrorKind::connectionTimeout);
    if (options.connectTimeout || options.idleTimeout) {
        const auto progressed = [this] { _progressed(); };
        _connections.append(QList<QMetaObject::Connection>{
            QObject::connect(reply, &QNetworkReply::requestSent, reply, progressed),
            QObject::connect(reply, &QNetworkReply::uploadProgress, reply, progressed),
            // Not downloadProgress: the network manager holds that back to one in 100 ms.
            QObject::connect(reply, &QNetworkReply::readyRead, reply, progressed),
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, progressed),
        });
    }
    if (_token) {
        _listener = _token->onCancel([this] {
            // Set ahead of the abort, because the abort may lead straight into response(), which
            // looks at this flag.
            _cancelled = true;
            _abort();
        });
    }
}

ReplyWatch::~ReplyWatch()
{
    // The listener, the signal handlers and the pending limit all refer to this object, so each of
    // them is withdrawn before it goes.
    if (_token)
        _token->removeListener(_listener);
    for (const auto &connection : std::as_const(_connections))
        QObject::disconnect(connection);
    if (_limit)
        _limit->cancel();
    // Deleted later rather than at once, as the watch may be destroyed while the reply is still in
    // the middle of emitting a signal.
    if (_reply)
        _reply->deleteLater();
}

void ReplyWatch::_abort()
{
    if (_reply)
        _reply->abort();
}

void ReplyWatch::stopAtTimeLimit()
{
    _timedOut = true;
    _abort();
}

void ReplyWatch::_redirected(const QUrl &target)
{
    const QUrl next = _current.resolved(target);
    if (const auto why = redirectRefusal(_current, next, _credentials)) {
        _refusal = why;
        _abort();
        return;
    }
    _current = next;
    // Under the user-verified policy Qt holds the redirect back until this signal is emitted.
    Q_EMIT _reply->redirectAllowed();
}

void ReplyWatch::_metaDataChanged()
{
    // The status is tested because the request is done only once there is one to report.
    if (_headersOnly && _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        _headersDone = true;
        _abort();
        return;
    }
    bool known = false;
    const qint64 length = _reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known)
        _transfer.declared = length;
    // An announced length over the limit ends the request before the body is fetched. Replies
    // without a length, or with more data than announced, are caught by the count in _readyRead().
    if (known && length > _maxBody) {
        _tooLarge = true;
        _abort();
    }
}

void ReplyWatch::_readyRead()
{
    const QByteArray chunk = _reply->readAll();
    _received += chunk.size();
    // Counted before it is stored, so the chunk that crosses the limit is neither kept in memory
    // nor written to the file.
    if (_received > _maxBody) {
        _tooLarge = true;
        _abort();
        return;
    }
    if (!_download) {
        _body += chunk;
        return;
    }
    // The exception must not leave this handler, since Qt does not support exceptions thrown
    // through its signal delivery.
    try {
        _download->write(chunk);
    } catch (const FileError &e) {
        _writeError = e.message();
        _abort();
    }
}

void ReplyWatch::_uploadProgress(qint64 sent, qint64 total)
{
    // A finished or failed reply reports 0 of 0; a resent request starts again at 0.
    if (total <= 0)
        return;
    _transfer.toSend = total;
    _transfer.sent = std::max(_transfer.sent, sent);
}

// Only the request's own origin hears the password, and only once: a second
// challenge means it was refused.
void ReplyWatch::_authenticate(QNetworkReply *challenged, QAuthenticator *authenticator)
{
    // The signal comes from the manager, which may be running other replies with the same login,
    // so those are told apart first. An unanswered challenge lets the reply finish with its 401.
    if (challenged != _reply || !_login || _loginSent || !sameSite(_url, challenged->url()))
        return;
    _loginSent = true;
    authenticator->setUser(_login->first);
    authenticator->setPassword(_login->second);
}

void ReplyWatch::_armLimit(std::chrono::milliseconds limit, HttpErrorKind kind)
{
    // The old call has to go first, or it would still fire at its original time and stop a reply
    // that is making progress.
    if (_limit)
        _limit->cancel();
    _limit = _scheduler.callLater(limit, [this, kind] {
        _timedOut = true;
        _limitKind = kind;
        _abort();
    });
}

void ReplyWatch::_progressed()
{
    // Without an idle limit the connection limit ends at the first progress and nothing replaces
    // it; a long silence is then bounded only by the request's overall timeout, if it has one.
    if (_idleTimeout)
        _armLimit(*_idleTimeout, HttpErrorKind::receiveTimeout);
    else if (_limit)
        _limit->cancel();
}

// Meant to be called once, after the reply has finished, since it moves the body out and commits
// the download. The order of the checks matters: the reasons for a deliberate stop come before
// Qt's own error, which after an abort says no more than that the operation was cancelled.
HttpResponse ReplyWatch::response()
{
    HttpResponse response;
    // Gives 0 when no status line arrived, and the checks below read 0 as "no reply".
    response.statusCode = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Data that came in with the end of the reply may still be unread. An aborted reply is closed,
    // so there is nothing to read from it.
    if (!_tooLarge && _reply->isOpen()) {
        const QByteArray rest = _reply->readAll();
        _received += rest.size();
        if (_download && !rest.isEmpty() && _received <= _maxBody) {
            try {
                _download->write(rest);
            } catch (const FileError &e) {
                _writeError = e.message();
            }
        } else {
            _body += rest;
        }
    }
    _tooLarge = _tooLarge || _received > _maxBody;
    if (!_body.isEmpty() && !_tooLarge)
        response.body = std::move(_body);
    // Lower-cased here so that HttpResponse::header() can compare names directly.
    for (const auto &[name, value] : _reply->rawHeaderPairs())
        response.headers.append({name.toLower(), value});

    // Stopping after the headers was the aim, so the abort that did it must not be taken for an
    // error.
    if (_headersDone)
        return response;
    if (_cancelled)
        throw HttpClientError(HttpErrorKind::cancel, kindName(HttpErrorKind::cancel));
    if (_timedOut) {
        // The overall time limit sets no kind, so the status decides: once one has arrived the
        // server was answering and it is a receive timeout, otherwise a connection timeout.
        const HttpErrorKind kind = _limitKind.value_or(response.statusCode ? HttpErrorKind::receiveTimeout
                                                                           : HttpErrorKind::connectionTimeout);
        throw HttpClientError(kind, kindName(kind));
    }
    if (_refusal)
        throw HttpClientError(HttpErrorKind::refused, *_refusal);
    if (_tooLarge)
        throw HttpClientError(HttpErrorKind::refused,
                              QStringLiteral("refused: the reply is larger than %1").arg(sizeText(_maxBody)));
    const QNetworkReply::NetworkError error = _reply->error();
    // The network manager itself stops a redirect off http and https.
    if (error == QNetworkReply::ProtocolUnknownError) {
        const QUrl target = _reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // The scheme is named only if it is the cause: a redirect to ftp: adds ", not ftp:", while
        // a web target or none leaves the general text.
        throw HttpClientError(HttpErrorKind::refused, notWebText(isWebUrl(target) ? QUrl() : target));
    }
    const bool badStatus = response.statusCode != 0 && (response.statusCode < 200 || response.statusCode > 299);
    // Qt reports a 404 as a network error as well. Looking at the status first gives the caller
    // its code, and without requireSuccess the response is returned together with its body.
    if (badStatus && _requireSuccess) {
        throw HttpClientError(HttpErrorKind::badResponse,
                              QStringLiteral("bad response: status %1").arg(response.statusCode), response.statusCode);
    }
    if (error != QNetworkReply::NoError && !badStatus) {
        const HttpErrorKind kind = kindOf(error);
        // Qt's own error text names the full URL; keep only the kind, the code
        // and how far the transfer had come.
        _transfer.received = _received;
        QString text = QStringLiteral("%1 (%2)").arg(kindName(kind)).arg(int(error));
        // A timeout or a failed handshake explains itself; only a broken or unexplained connection
        // gains from knowing how far it got.
        if (kind == HttpErrorKind::connectionError || kind == HttpErrorKind::unknown) {
            if (const auto cut = cutText(error, response.statusCode, _transfer))
                text += QStringLiteral(": ") + *cut;
        }
        throw HttpClientError(kind, text);
    }
    if (_writeError)
        throw HttpClientError(HttpErrorKind::unknown, *_writeError);
    // Only a whole answer that succeeded replaces the file.
    if (_download && !badStatus)
        _download->commit();
    return response;
}

} // namespace

// Returns the reason for refusing, or nothing when the redirect may go ahead. A step up from http
// to https passes without credentials, but with them it is refused even on the same host, because
// the scheme is part of the site.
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

HttpClientError::HttpClientError(HttpErrorKind kind, QString message, int statusCode)
    : Error(std::move(message)), _kind(kind), _statusCode(statusCode)
{
}

std::optional<QString> HttpResponse::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers) {
        // The names are compared exactly, so the argument must be in lower case. If a header
        // occurs more than once, the first one is returned.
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
          // The manager takes ownership of its proxy factory, so each manager made here needs a
          // new one; the state source is shared by copying it.
          manager.setProxyFactory(new TesseraHttpOverrides(proxyState));
      }),
      _manager(_makeManager())
{
}

// NoProxy makes these requests connect directly, past any application or system proxy.
HttpClient::HttpClient(std::function<QString()> userAgent, Direct, Scheduler &scheduler)
    : _userAgent(std::move(userAgent)), _scheduler(scheduler),
      _setUp([](QNetworkAccessManager &manager) { manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }),
      _manager(_makeManager())
{
}

HttpClient::~HttpClient() = default;

// Shared by the general manager and the login ones, so both follow the same proxy rule. _setUp
// must be initialised before _manager, because the constructors already call this.
std::unique_ptr<QNetworkAccessManager> HttpClient::_makeManager() const
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    _setUp(*manager);
    return manager;
}

// Qt's manager remembers a login and sends it again without asking, so a changed password or
// another account needs a fresh manager. Just the latest one is kept: switching between two logins
// makes a new manager each time.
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
    // Added last, so it replaces a Content-Type among the caller's own headers when send() sets
    // them in order.
    options.headers.append({QByteArrayLiteral("Content-Type"), std::move(contentType)});
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(options));
}

// A coroutine whose arguments are taken by value, so they stay alive in its frame across the
// waits. Errors thrown here, even before anything is sent, reach the caller when it awaits the
// task.
QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, Options options)
{
    // The network manager would read file:, data: and qrc: addresses as well.
    if (!isWebUrl(url))
        throw HttpClientError(HttpErrorKind::refused, notWebText(url));
    // From here on there are two addresses: wire is where the connection goes, while url keeps the
    // real host name for the Host header, the certificate check and the login.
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
    // Set after the User-Agent, so a caller can override it.
    for (const auto &[name, value] : options.headers)
        req.setRawHeader(name, value);
    // The Host header and the name to verify were fixed for this one host and would be wrong after
    // a redirect. A 3xx is therefore handed back as the answer, which counts as a bad response if
    // success is required.
    const bool follow = options.followRedirects && !options.connectTo;
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     follow ? QNetworkRequest::UserVerifiedRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    const bool credentials = options.login || carriesCredentials(url, options.headers);

    // Checked before any file is opened or any manager is chosen, so a request that was cancelled
    // early leaves no trace.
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
        // An empty POST or PUT still states a length of 0, as some servers refuse one without it.
        req.setHeader(QNetworkRequest::ContentLengthHeader, options.body.size());
    }
    std::optional<AtomicFileWriter> download;
    if (!options.downloadTo.isEmpty())
        download.emplace(options.downloadTo);

    // Held until the request ends, because a request with another login may replace the client's
    // own pointer meanwhile. Declared ahead of the watch, it is also released after it.
    const std::shared_ptr<QNetworkAccessManager> loginManager =
        options.login ? _managerForLogin(url, *options.login) : nullptr;
    QNetworkAccessManager &manager = loginManager ? *loginManager : *_manager;
    // An empty body is no body: the network manager never reports an empty
    // one as sent, so the request would never leave its connection phase.
    QNetworkReply *reply = upload                      ? manager.sendCustomRequest(req, method, upload.get())
                         : options.body.isEmpty() ? manager.sendCustomRequest(req, method)
                                                  : manager.sendCustomRequest(req, method, options.body);
    // Qt reads the file while it sends, so the file has to live as long as the reply, which
    // outlasts this function by its delayed deletion.
    if (upload)
        upload.release()->setParent(reply);

    // Created in the same step as the reply, before control returns to the event loop, so no
    // signal of the transfer is missed. The writer is declared above it and thus outlives it.
    ReplyWatch watch(reply, manager, url, credentials, options, download ? &*download : nullptr, _scheduler);
    const Completer<void> finished = watch.finished();
    if (options.timeout) {
        const std::chrono::milliseconds limit = *options.timeout;
        // This limit covers the whole request, redirects and body included, and progress does not
        // extend it. Running out only ends the wait, so the reply itself still has to be stopped.
        const Timed<void> wait = co_await withTimeout(finished, limit, _scheduler);
        if (wait.timedOut())
            watch.stopAtTimeLimit();
    }
    // Needed even after a stop, since response() may only read a reply that has finished. It also
    // serves as the whole wait when no overall limit is set.
    co_await finished;
    co_return watch.response();
}

} // namespace marigold
