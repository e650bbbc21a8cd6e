#pragma once

#include "common/service.h"
#include "models/core_message.h"
#include "net/http_client.h"
#include "net/ip_check.h"
#include "net/update_check.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marigold {

class CancelToken;

// The User-Agent of downloads: the patch's global-ua when not blank, else the package's.
[[nodiscard]] QString downloadUserAgent(const std::optional<QString> &globalUa);

// The application's two general HTTP clients and what is asked with them:
// downloads of profiles and text, and the public IP check.
class Request {
public:
    static constexpr auto kBrowserUa = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                       "Gecko) Chrome/120.0.0.0 Safari/537.36";
    static constexpr std::chrono::milliseconds kIpSourceTimeout = std::chrono::seconds(10);
    static constexpr std::chrono::milliseconds kUpdateCheckTimeout = std::chrono::seconds(10);
    // A download fails when no byte came for this long; one that keeps moving has no limit.
    static constexpr std::chrono::milliseconds kDownloadIdleTimeout = std::chrono::seconds(60);
    static constexpr auto kUpdateTimedOut = "Update manifest request timed out";

    struct Options {
        TesseraHttpOverrides::StateSource proxyState;
        // Read again for every download.
        std::function<QString()> downloadUa;
        QList<IpSource> ipSources = defaultIpSources();
        std::chrono::milliseconds ipSourceTimeout = kIpSourceTimeout;
        // The clock of the time-outs; none: the event loop's.
        Scheduler *scheduler = nullptr;
        // The update manifest's address; none: the endpoints'.
        std::optional<QString> updateManifestUrl;
    };

    struct UpdateCheckOptions {
        // None: the version of this build.
        std::optional<UpdateVersion> installedVersion;
        std::optional<QDateTime> now;
        std::chrono::milliseconds timeout = kUpdateCheckTimeout;
    };

    explicit Request(Options options);

    // Success with the info, success with none when every source failed, or
    // error "cancelled" when the caller cancelled the token.
    QCoro::Task<Result<IpInfo>> checkIp(CancelToken token);
    // Failures become the texts of unknownNetworkError or networkException;
    // time-outs, cancellation, connection and certificate errors pass on.
    QCoro::Task<HttpResponse> getFileResponseForUrl(QString url);
    QCoro::Task<HttpResponse> getTextResponseForUrl(QString url);
    // Reads the update manifest and compares its version with the installed
    // one. Never fails: a failure is logged and becomes the failed result.
    QCoro::Task<UpdateCheckResult> checkForUpdate(UpdateCheckOptions options);
    QCoro::Task<UpdateCheckResult> checkForUpdate() { return checkForUpdate(UpdateCheckOptions{}); }

    [[nodiscard]] HttpClient &generalClient() { return _general; }
    [[nodiscard]] HttpClient &downloadClient() { return _download; }

private:
    QCoro::Task<UpdateManifest> _fetchManifest(QUrl url, std::chrono::milliseconds timeout);

    Options _options;
    HttpClient _general;
    HttpClient _download;
};

template<>
ServiceSlot<Request> &serviceSlot<Request>();

// The process-wide instance, made on first use with the defaults.
Request &request();

} // namespace marigold
