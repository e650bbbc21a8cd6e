#pragma once

#include "account/mari_api_endpoint_resolver.h"
#include "common/errors.h"
#include "common/scheduler.h"
#include "common/service.h"
#include "models/mari_account.h"
#include "net/proxy_rule.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marigold {

class HttpClient;

// A refusal by the account service, or a good reply that lacks what it must
// hold. The message is fit to show; the status is absent for the latter.
class MariAccountApiException : public Error {
public:
    explicit MariAccountApiException(const QString &message, std::optional<int> statusCode = std::nullopt)
        : Error(message, message), _statusCode(statusCode)
    {
    }
    [[nodiscard]] std::optional<int> statusCode() const { return _statusCode; }

private:
    std::optional<int> _statusCode;
};

// The account service's client. It keeps no session: every call that needs
// the token is given it. Calls wait for the selected endpoint first; a reply
// other than 200 becomes a MariAccountApiException, no reply at all the HTTP
// client's own error. Nothing is retried, cached or logged.
class MariAccountApi {
public:
    // Bounds each request from sending to the last byte of the reply.
    static constexpr std::chrono::milliseconds kRequestTimeout = std::chrono::seconds(15);

    using EndpointSource = std::function<QCoro::Task<MariEndpoint>()>;

    struct Options {
        // None: the process-wide resolver's choice.
        EndpointSource endpoint;
        TesseraHttpOverrides::StateSource proxyState;
        std::chrono::milliseconds timeout = kRequestTimeout;
        Scheduler *scheduler = nullptr;
    };

    MariAccountApi();
    explicit MariAccountApi(Options options);
    ~MariAccountApi();
    MariAccountApi(const MariAccountApi &) = delete;
    MariAccountApi &operator=(const MariAccountApi &) = delete;

    // The token, exactly as the service gave it.
    QCoro::Task<QString> login(QString email, QString password);
    QCoro::Task<MariUserInfo> getUserInfo(QString token);
    QCoro::Task<MariSubscribe> getSubscribe(QString token);
    // Whether the service still accepts the token.
    QCoro::Task<bool> checkLogin(QString token);
    QCoro::Task<void> changePassword(QString newPassword, QString oldPassword, QString token);

    // The base URL with or without the API prefix and one trailing slash,
    // followed by the path.
    [[nodiscard]] static QString requestUrl(QString baseUrl, const QString &path);

private:
    // A GET without a body, else a POST; the reply's JSON object once its status is 200.
    QCoro::Task<Json> _send(QString path, std::optional<QByteArray> body, QByteArray contentType, QString token);

    Options _options;
    std::unique_ptr<HttpClient> _client;
};

template<>
ServiceSlot<MariAccountApi> &serviceSlot<MariAccountApi>();

// The process-wide client, made on first use.
MariAccountApi &mariAccountApi();

} // namespace marigold
