/*
 * Runs the application's own requests over two HTTP clients: one with a browser User-Agent for the
 * IP check and the update manifest, one with the download User-Agent for files and texts. The IP
 * check races its sources through a shared IpRace, where the first usable answer wins and the rest
 * are cancelled. Downloads are bounded by silence, the manifest by its total time. Failures end
 * differently: checkIp and checkForUpdate return them as results, while the two download methods
 * throw.
 */
#include "net/request.h"

#include "common/app_info.h"
#include "common/common_print.h"
#include "common/completer.h"
#include "common/extensions.h"
#include "common/json_ext.h"
#include "common/log_level.h"
#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "net/endpoints.h"

#include <QDateTime>

namespace marigold {

namespace {

void logRequest(const QString &text, LogLevel level = LogLevel::info)
{
    commonPrint().log(text, level);
}

} // namespace

QString downloadUserAgent(const std::optional<QString> &globalUa)
{
    return takeFirstValid(globalUa, {packageUa()});
}

// Both clients read the _options member, as the parameter has been moved from by then; this needs
// _options to be declared ahead of them in the class. A null scheduler means the system one.
Request::Request(Options options)
    : _options(std::move(options)),
      _general([] { return QString::fromLatin1(kBrowserUa); }, _options.proxyState,
               _options.scheduler ? *_options.scheduler : systemScheduler()),
      _download(_options.downloadUa ? _options.downloadUa : [] { return packageUa(); }, _options.proxyState,
                _options.scheduler ? *_options.scheduler : systemScheduler())
{
}

namespace {

// State shared by checkIp and its source coroutines, held by shared_ptr because losing requests
// can still be finishing after checkIp has returned.
struct IpRace {
    Completer<Result<IpInfo>> outcome;
    int failures = 0;
    int sources = 0;
    CancelToken inner;

    void decide(Result<IpInfo> result)
    {
        // The first decision stands; a second answer arriving before its request is cancelled is
        // dropped here.
        if (outcome.isCompleted())
            return;
        outcome.complete(std::move(result));
    }
    void failed()
    {
        ++failures;
        // One failure decides nothing while others still run. With seven sources, the seventh
        // failure ends the race as a success without a value, which callers can tell from a
        // cancelled check.
        if (failures == sources)
            decide(Result<IpInfo>::success(std::nullopt));
    }
};

void sourceFailed(IpRace &race, const std::exception &e)
{
    if (race.outcome.isCompleted())
        return; // stopped by the winner
    logRequest(QStringLiteral("checkIp error %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
    race.failed();
}

// Runs as a detached coroutine, so source, race and caller are taken by value: references into
// checkIp's frame could dangle. The client is a plain pointer and has to outlive the request.
QCoro::Task<void> raceSource(HttpClient *client, IpSource source, std::chrono::milliseconds timeout,
                             std::shared_ptr<IpRace> race, CancelToken caller)
{
    HttpClient::Options options;
    options.timeout = timeout;
    // Points into the race, which this coroutine's own shared_ptr keeps alive for the whole
    // request.
    options.token = &race->inner;
    options.headers = {{"accept", "application/json"}};
    try {
        HttpResponse response = co_await client->get(source.url, options);
        // The client lets any 2xx through, so a 204, for one, is counted as a failure here.
        if (response.statusCode != 200 || !response.body) {
            logRequest(QStringLiteral("checkIp data empty"));
            race->failed();
            co_return;
        }
        const Json json = parseOutsideJson<Json>(std::string_view(response.body->constData(), std::size_t(response.body->size())));
        race->decide(Result<IpInfo>::success(source.read(json)));
    } catch (const HttpClientError &e) {
        // A cancel can come from the caller or from the end of the race, and only the caller's
        // token tells which. The caller's ends the race at once as an error; otherwise
        // sourceFailed finds the outcome already completed and stays silent.
        if (e.kind() == HttpErrorKind::cancel && caller.isCancelled()) {
            ++race->failures;
            race->decide(Result<IpInfo>::error(QStringLiteral("cancelled")));
            co_return;
        }
        sourceFailed(*race, e);
    } catch (const std::exception &e) {
        sourceFailed(*race, e);
    }
}

} // namespace

QCoro::Task<Result<IpInfo>> Request::checkIp(CancelToken token)
{
    auto race = std::make_shared<IpRace>();
    race->sources = int(_options.ipSources.size());
    // Without sources nothing would ever complete the outcome, and the wait below would not end.
    if (race->sources == 0)
        co_return Result<IpInfo>::success(std::nullopt);
    const int listener = token.onCancel([race] { race->inner.cancel(); });
    // The returned tasks are dropped on purpose: a QCoro task starts when called and runs on
    // without its handle, so all sources race at the same time.
    for (const IpSource &source : _options.ipSources)
        raceSource(&_general, source, _options.ipSourceTimeout, race, token);
    Result<IpInfo> result = co_await race->outcome;
    // The listener holds the race, so leaving it on a long-lived token would keep the race in
    // memory.
    token.removeListener(listener);
    // Stops the losers. This comes after the outcome is complete, so their cancel errors are
    // neither logged nor counted.
    race->inner.cancel();
    co_return result;
}

namespace {

// A download may take as long as it keeps moving; a server gone silent ends it.
HttpClient::Options downloadOptions()
{
    HttpClient::Options options;
    options.idleTimeout = Request::kDownloadIdleTimeout;
    return options;
}

} // namespace

QCoro::Task<HttpResponse> Request::getFileResponseForUrl(QString url)
{
    try {
        HttpClient::Options options = downloadOptions();
        co_return co_await _download.get(QUrl(url), options);
    } catch (const HttpClientError &e) {
        logRequest(QStringLiteral("getFileResponseForUrl error %1").arg(e.message()));
        // A 404, for example, arrives as badResponse and becomes a text fit for display. Kinds
        // other than these two, such as a timeout or a cancel, are rethrown unchanged so the
        // caller can still read the kind.
        if (e.kind() == HttpErrorKind::badResponse)
            throw RequestMessageError(currentAppLocalizations().networkException());
        if (e.kind() == HttpErrorKind::unknown)
            throw RequestMessageError(currentAppLocalizations().unknownNetworkError());
        throw;
    } catch (const std::exception &e) {
        logRequest(QStringLiteral("getFileResponseForUrl error %1").arg(QString::fromUtf8(e.what())));
        throw RequestMessageError(currentAppLocalizations().unknownNetworkError());
    }
}

// Uses the same client and idle limit as getFileResponseForUrl, but errors reach the caller
// untranslated and unlogged.
QCoro::Task<HttpResponse> Request::getTextResponseForUrl(QString url)
{
    HttpClient::Options options = downloadOptions();
    co_return co_await _download.get(QUrl(url), options);
}

namespace {

// The manifest request alone; the token is its own copy, as the request may
// outlive the caller that gave up on it. Its one limit is the caller's bound
// on the whole request: a limit per phase of the same length could only end
// it at the same moment, with another text.
QCoro::Task<HttpResponse> getManifest(HttpClient *client, QUrl url, CancelToken token)
{
    HttpClient::Options options;
    // The address of the parameter is valid here because it lives in this coroutine's frame until
    // the reply is in.
    options.token = &token;
    options.headers = {{"accept", "application/json"}};
    co_return co_await client->get(std::move(url), options);
}

} // namespace

QCoro::Task<UpdateManifest> Request::_fetchManifest(QUrl url, std::chrono::milliseconds timeout)
{
    CancelToken token;
    TimeoutOptions<HttpResponse> limit;
    limit.timeout = timeout;
    limit.scheduler = _options.scheduler;
    // Cancels before throwing, since giving up the wait does not by itself stop the request.
    limit.onTimeout = [token]() mutable -> HttpResponse {
        token.cancel();
        throw TimeoutError(QString::fromLatin1(kUpdateTimedOut));
    };
    const HttpResponse response = co_await withTimeout(getManifest(&_general, std::move(url), token), limit);
    if (response.statusCode != 200)
        throw HttpClientError(HttpErrorKind::badResponse,
                              QStringLiteral("Update manifest returned %1").arg(response.statusCode),
                              response.statusCode);
    // An absent body is parsed as empty text. The named copy keeps the bytes alive for the
    // string_view.
    const QByteArray body = response.body.value_or(QByteArray());
    co_return UpdateManifest::fromJson(parseOutsideJson<Json>(std::string_view(body.constData(), std::size_t(body.size()))));
}

QCoro::Task<UpdateCheckResult> Request::checkForUpdate(UpdateCheckOptions options)
{
    try {
        UpdateVersion installed;
        if (options.installedVersion) {
            installed = *options.installedVersion;
        } else {
            const PackageInfo package = packageInfoOfThisBuild();
            installed = UpdateVersion::installed(package.version, package.buildNumber);
        }
        const QDateTime now = options.now.value_or(QDateTime::currentDateTimeUtc());
        const QUrl manifest(_options.updateManifestUrl.value_or(endpoints().updateManifest));
        const UpdateManifest read = co_await _fetchManifest(buildUpdateManifestUri(manifest, now), options.timeout);
        // Strictly newer only: an equal or older manifest version counts as up to date.
        if (read.version.compareTo(installed) > 0)
            co_return UpdateCheckResult::available(read.version);
        co_return UpdateCheckResult::upToDate();
    } catch (const std::exception &e) {
        // C++ exceptions carry no stack trace; the line names the failure only.
        logRequest(QStringLiteral("checkForUpdate failed: %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
        // The exception travels inside the result, and current_exception has to be taken while the
        // handler is still active.
        co_return UpdateCheckResult::failed(std::current_exception());
    }
}

template<>
ServiceSlot<Request> &serviceSlot<Request>()
{
    // The shared Request is built when this factory first runs, not at program start.
    static ServiceSlot<Request> slot([]() -> Request & {
        static Request shared(Request::Options{});
        return shared;
    });
    return slot;
}

Request &request()
{
    return serviceSlot<Request>().get();
}

} // namespace marigold
