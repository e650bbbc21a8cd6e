#pragma once

#include "common/cancel_token.h"
#include "common/errors.h"
#include "common/redact.h"
#include "common/scheduler.h"
#include "net/proxy_rule.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace marigold {

// The kinds of failure of an HTTP request, as callers tell them apart.
// `refused`: this client would not go on (an address that is not http or
// https, a redirect it does not follow, a reply over the size limit).
enum class HttpErrorKind {
    connectionTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    refused,
    unknown
};

// A failed HTTP request. The message names the kind and, for a bad status,
// the status code; never the URL, which may carry a subscription token.
class HttpClientError : public Error {
public:
    HttpClientError(HttpErrorKind kind, QString message, int statusCode = 0);
    [[nodiscard]] HttpErrorKind kind() const { return _kind; }
    [[nodiscard]] int statusCode() const { return _statusCode; }

private:
    HttpErrorKind _kind;
    int _statusCode;
};

// A download failure turned into a text that can be shown as it is.
struct RequestMessageError : Error {
    explicit RequestMessageError(const QString &text) : Error(text, text) {}
    [[nodiscard]] const QString &text() const { return message(); }
};

struct HttpResponse {
    int statusCode = 0;
    // Absent when the reply carried no body at all.
    std::optional<QByteArray> body;
    // Header names in lower case.
    QList<QPair<QByteArray, QByteArray>> headers;

    [[nodiscard]] std::optional<QString> header(const QByteArray &lowerName) const;
    [[nodiscard]] QString text() const { return body ? QString::fromUtf8(*body) : QString(); }
};

// One HTTP client: a network manager with a proxy rule, a User-Agent and a
// redirect rule. Only http and https are fetched. Certificates are validated
// by the platform and never waived.
class HttpClient {
public:
    // Real profiles run to a few MiB; a reply that goes past this is dropped
    // rather than held in memory.
    static constexpr qint64 kMaxBodyBytes = qint64(64) << 20;

    struct Options {
        std::optional<std::chrono::milliseconds> timeout;
        const CancelToken *token = nullptr;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Only 2xx replies are replies; any other status fails as a bad response.
        bool requireSuccess = true;
        qint64 maxBodyBytes = kMaxBodyBytes;
        // Off: a 3xx comes back as the reply and nothing is followed.
        bool followRedirects = true;
        // Connects to this address instead of looking the URL's host up. The
        // request still names the host, and TLS sends it and checks the
        // certificate against it. Redirects are not followed then.
        std::optional<QHostAddress> connectTo;
        // Limits on the scheduler's clock besides `timeout`: until the request
        // has gone out on a connection (or the first answer), and then between
        // two signs of progress (the request sent, bytes sent or read).
        std::optional<std::chrono::milliseconds> connectTimeout;
        std::optional<std::chrono::milliseconds> idleTimeout;
        // The request body: the bytes, or the file's content when a path is given.
        QByteArray body;
        QString uploadFile;
        // When set, the body is written there instead of kept: the file is
        // replaced only by a whole reply, never by part of one.
        QString downloadTo;
        // The answer is its status and headers; the body is not waited for
        // (some servers never end the body of an OPTIONS answer).
        bool headersOnly = false;
        // Answers a server's Basic or Digest challenge, only from the
        // request's own origin; such a request never leaves its origin.
        std::optional<QPair<QString, QString>> login;
    };

    // Connections that go straight out, whatever the proxy rule says.
    struct Direct {};

    // Time-outs run on the scheduler's clock.
    HttpClient(std::function<QString()> userAgent, TesseraHttpOverrides::StateSource proxyState,
               Scheduler &scheduler = systemScheduler());
    HttpClient(std::function<QString()> userAgent, Direct, Scheduler &scheduler = systemScheduler());
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    QCoro::Task<HttpResponse> get(QUrl url, Options options);
    QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, QByteArray contentType, Options options);
    // Any method (PUT, OPTIONS, MKCOL, ...), with the same rules as get.
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, Options options);

    [[nodiscard]] QNetworkAccessManager &manager() { return *_manager; }

private:
    [[nodiscard]] std::unique_ptr<QNetworkAccessManager> _makeManager() const;
    std::shared_ptr<QNetworkAccessManager> _managerForLogin(const QUrl &url, const QPair<QString, QString> &login);

    std::function<QString()> _userAgent;
    Scheduler &_scheduler;
    // The proxy choice, given to every network manager made here.
    std::function<void(QNetworkAccessManager &)> _setUp;
    std::unique_ptr<QNetworkAccessManager> _manager;
    // A network manager keeps the credentials that once passed and sends them
    // again unasked, so a changed login would never be put to the server:
    // requests with a login go through a manager of that login alone.
    std::shared_ptr<QNetworkAccessManager> _loginManager;
    QByteArray _loginKey;
};

// Why a redirect from one address to the next is not followed, or nothing
// when it is. A request that carries credentials (an authorization header,
// user info) stays on its own site; a query never travels with a redirect, so
// it does not count. Never from https down to http, never off http and https.
[[nodiscard]] std::optional<QString> redirectRefusal(const QUrl &from, const QUrl &to, bool carriesCredentials);

} // namespace marigold
