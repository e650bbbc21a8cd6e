#pragma once

#include "models/view_state.h"
#include "models/codec.h"
#include "models/core_message.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace marigold {

// What the proxy rule needs to know of the application's state.
struct ProxyRuleState {
    bool isStart = false;
    bool suspended = false;
    int mixedPort = 7890;
};

// The proxy rule of the application's own requests: loopback by address is
// always direct; everything else goes through the local mixed port while the
// proxy runs and is not suspended.
class TesseraHttpOverrides : public QNetworkProxyFactory {
public:
    using StateSource = std::function<ProxyRuleState()>;

    explicit TesseraHttpOverrides(StateSource state) : _state(std::move(state)) {}

    // "DIRECT" or "PROXY localhost:<port>".
    [[nodiscard]] QString handleFindProxy(const QUrl &url) const;
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

    // The rule as a proxy: none for "DIRECT", an HTTP proxy for "PROXY host:port".
    [[nodiscard]] static QNetworkProxy toProxy(const QString &rule);

private:
    StateSource _state;
};

// A one-way cancel signal shared by everyone holding a copy.
class CancelToken {
public:
    CancelToken();

    void cancel();
    [[nodiscard]] bool isCancelled() const;
    // Runs fn once on cancel (at once when already cancelled). The returned id
    // removes it again.
    int onCancel(std::function<void()> fn) const;
    void removeListener(int id) const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

// The kinds of failure of an HTTP request, as callers tell them apart.
enum class HttpErrorKind { connectionTimeout, receiveTimeout, badCertificate, badResponse, cancel, connectionError, unknown };

// A failed HTTP request. The message names the kind and, for a bad status,
// the status code; never the URL, which may carry a subscription token.
class HttpClientError : public std::runtime_error {
public:
    HttpClientError(HttpErrorKind kind, QString message, int statusCode = 0);
    [[nodiscard]] HttpErrorKind kind() const { return _kind; }
    [[nodiscard]] int statusCode() const { return _statusCode; }
    [[nodiscard]] QString message() const { return _message; }

private:
    HttpErrorKind _kind;
    QString _message;
    int _statusCode;
};

// A download failure turned into a text that can be shown as it is.
struct RequestMessageError : std::runtime_error {
    explicit RequestMessageError(const QString &text) : std::runtime_error(text.toStdString()) {}
    [[nodiscard]] QString text() const { return QString::fromStdString(what()); }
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

// A reply that does not have the fields a source promises.
struct IpFormatError : std::runtime_error {
    IpFormatError() : std::runtime_error("invalid json") {}
};

// One public IP-geolocation service and how to read its answer.
struct IpSource {
    QUrl url;
    QString ipField;
    QString countryField;

    [[nodiscard]] IpInfo read(const Json &json) const;
};

// The seven services in the order they are raced.
[[nodiscard]] QList<IpSource> defaultIpSources();

// The User-Agent of downloads: the patch's global-ua when not blank, else the package's.
[[nodiscard]] QString downloadUserAgent(const std::optional<QString> &globalUa);

// One HTTP client: a network manager with a proxy rule, a User-Agent and a
// redirect rule. Certificates are validated by the platform and never waived.
class HttpClient {
public:
    struct Options {
        std::optional<std::chrono::milliseconds> timeout;
        const CancelToken *token = nullptr;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Only 2xx replies are replies; any other status fails as a bad response.
        bool requireSuccess = true;
    };

    HttpClient(std::function<QString()> userAgent, TesseraHttpOverrides::StateSource proxyState);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    QCoro::Task<HttpResponse> get(QUrl url, Options options);

    [[nodiscard]] QNetworkAccessManager &manager() { return *_manager; }

private:
    std::function<QString()> _userAgent;
    std::unique_ptr<QNetworkAccessManager> _manager;
};

// The application's two general HTTP clients and what is asked with them:
// downloads of profiles and text, and the public IP check.
class Request {
public:
    static constexpr auto kBrowserUa = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                       "Gecko) Chrome/120.0.0.0 Safari/537.36";
    static constexpr std::chrono::milliseconds kIpSourceTimeout = std::chrono::seconds(10);

    struct Options {
        TesseraHttpOverrides::StateSource proxyState;
        // Read again for every download.
        std::function<QString()> downloadUa;
        QList<IpSource> ipSources = defaultIpSources();
        std::chrono::milliseconds ipSourceTimeout = kIpSourceTimeout;
    };

    explicit Request(Options options);

    // Success with the info, success with none when every source failed, or
    // error "cancelled" when the caller cancelled the token.
    QCoro::Task<Result<IpInfo>> checkIp(CancelToken token);
    // Failures become the texts of unknownNetworkError or networkException;
    // time-outs, cancellation, connection and certificate errors pass on.
    QCoro::Task<HttpResponse> getFileResponseForUrl(QString url);
    QCoro::Task<HttpResponse> getTextResponseForUrl(QString url);

    [[nodiscard]] HttpClient &generalClient() { return _general; }
    [[nodiscard]] HttpClient &downloadClient() { return _download; }

private:
    Options _options;
    HttpClient _general;
    HttpClient _download;
};

// The process-wide instance; made on first use with the defaults unless
// installed before.
Request &request();
void installRequest(std::unique_ptr<Request> instance);

// A URL as it may appear in a log line: scheme, host, port and path only.
[[nodiscard]] QString redactedUrl(const QUrl &url);

} // namespace marigold
