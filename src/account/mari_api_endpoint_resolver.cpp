/*
 * Chooses which account service URL to use, once per resolver. Candidates are tried in order, each
 * first through the system's name lookup and then through addresses from DNS over HTTPS; the first
 * to answer 200 wins, and if none does, the first candidate is used unpinned. An explicit start or
 * the first caller launches the search, and all callers await the same completer. Each network
 * operation has its own deadline and its own client, and the resolver puts a stage limit around
 * it. A failed stage is logged and the search moves on.
 */
#include "account/mari_api_endpoint_resolver.h"

#include "common/common_print.h"
#include "common/deadline.h"
#include "common/json_ext.h"
#include "common/timing.h"
#include "net/endpoints.h"
#include "net/http_client.h"

#include <nlohmann/json.hpp>

#include <QStringDecoder>
#include <QUrlQuery>

namespace marigold {

namespace {

using namespace std::chrono_literals;

// hours:minutes:seconds with six decimals, as 0:00:05.000000.
QString durationText(std::chrono::milliseconds limit)
{
    // 90500 ms is 90500000 us, so 90 whole seconds: 0 hours, 1 minute, 30 seconds and a rest of
    // 500000, written 0:01:30.500000.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
    const qint64 seconds = us / 1000000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(us % 1000000, 6, 10, QLatin1Char('0'));
}

// A call past its deadline fails as that deadline.
void throwIfExpired(const Deadline &deadline)
{
    if (deadline.expired())
        throw MariEndpointTimeout(deadline.limit());
}

// The options point at the deadline's token, so the deadline must outlive the request. Redirects
// are not followed and other statuses are not errors here, so the probe sees the status the URL
// itself gives.
HttpClient::Options probeOptions(const Deadline &deadline)
{
    HttpClient::Options options;
    options.token = &deadline.token();
    options.requireSuccess = false;
    options.followRedirects = false;
    return options;
}

std::unique_ptr<HttpClient> directClient(Scheduler &scheduler)
{
    return std::make_unique<HttpClient>(std::function<QString()>(), HttpClient::Direct{}, scheduler);
}

// The request of one pinned address; a failure before any reply leaves the
// next address to try.
// The deadline belongs to the caller, which outlives the request.
QCoro::Task<MariRootStatus> probeAt(HttpClient *client, QUrl uri, QHostAddress address, const Deadline *deadline)
{
    HttpClient::Options options = probeOptions(*deadline);
    options.connectTo = address;
    const HttpResponse response = co_await client->get(uri, options);
    // Any reply counts, even a 500. The address goes back with it, so the caller knows which one
    // to pin.
    co_return MariRootStatus{response.statusCode, address};
}

// Every failure, be it a status, broken UTF-8 or an exception, gives an empty list. A failed AAAA
// query therefore doesn't cost the addresses the A query found.
QCoro::Task<QList<QHostAddress>> queryDoh(HttpClient *client, QUrl dohUri, QString host, QString type,
                                          const Deadline *deadline)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("name"), host);
    query.addQueryItem(QStringLiteral("type"), type);
    // Replaces any query the configured URL already has.
    dohUri.setQuery(query);
    HttpClient::Options options = probeOptions(*deadline);
    // Asks for the JSON form of the answer, which is what parseMariDohResponse reads.
    options.headers = {{"accept", "application/dns-json"}};
    try {
        const HttpResponse response = co_await client->get(dohUri, options);
        if (response.statusCode != 200)
            co_return QList<QHostAddress>();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(response.body.value_or(QByteArray()));
        if (utf8.hasError())
            co_return QList<QHostAddress>();
        co_return parseMariDohResponse(text);
    } catch (const std::exception &) {
        co_return QList<QHostAddress>();
    }
}

// Keeps the order of first appearance, which is the order in which the addresses are tried later.
void appendNew(QList<QHostAddress> &into, const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        if (!into.contains(address))
            into << address;
    }
}

// scheme://host[:port], what the log lines name.
QString originOf(const QUrl &url)
{
    // User info, path and query are dropped, so credentials or tokens inside a URL stay out of the
    // log.
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString statusText(int status)
{
    return status > 0 ? QString::number(status) : QStringLiteral("none");
}

// Keeps the network alive for an operation that may outlast its stage.
template<typename T>
QCoro::Task<T> holding([[maybe_unused]] std::shared_ptr<MariEndpointNetwork> network, QCoro::Task<T> operation)
{
    // The network pointer is a parameter and so lives in this coroutine's frame until the
    // operation ends, even if the stage has stopped waiting for it.
    co_return co_await std::move(operation);
}

} // namespace

MariEndpointTimeout::MariEndpointTimeout(std::chrono::milliseconds limit)
    : Error(QStringLiteral("network stage exceeded ") + durationText(limit))
{
}

IoMariEndpointNetwork::IoMariEndpointNetwork(QUrl dohUri, Scheduler &scheduler)
    : _dohUri(std::move(dohUri)), _scheduler(scheduler)
{
}

QCoro::Task<MariRootStatus> IoMariEndpointNetwork::fetchRootStatus(QUrl uri, std::optional<QList<QHostAddress>> addresses)
{
    // One deadline covers the whole call: several addresses share the time, they don't get it
    // each.
    const Deadline deadline(_scheduler, kTimeLimit);
    // Made per call and dropped on return, open connections with it.
    const std::unique_ptr<HttpClient> client = directClient(_scheduler);
    try {
        // No list means the system resolves the host. An empty list is a different case: the loop
        // runs zero times and the call ends in the connection error below.
        if (!addresses) {
            const HttpResponse response = co_await client->get(uri, probeOptions(deadline));
            co_return MariRootStatus{response.statusCode, std::nullopt};
        }
        std::exception_ptr lastFailure;
        // The addresses are tried one after another, and the first that replies ends the loop,
        // whatever its status. Only an HttpClientError moves on to the next; the timeout thrown by
        // the check is not caught here and ends the call.
        for (const QHostAddress &address : *addresses) {
            throwIfExpired(deadline);
            try {
                co_return co_await probeAt(client.get(), uri, address, &deadline);
            } catch (const HttpClientError &) {
                lastFailure = std::current_exception();
            }
        }
        throwIfExpired(deadline);
        // All addresses failed: the caller gets the failure of the last one tried.
        if (lastFailure)
            std::rethrow_exception(lastFailure);
        throw HttpClientError(HttpErrorKind::connectionError, QStringLiteral("unable to connect to resolved addresses"));
    } catch (const HttpClientError &) {
        // An abort at the deadline reads as the deadline.
        throwIfExpired(deadline);
        // The deadline hasn't passed, so the client's own error goes on unchanged.
        throw;
    }
}

QCoro::Task<QList<QHostAddress>> IoMariEndpointNetwork::resolveWithDoh(QString host)
{
    const Deadline deadline(_scheduler, kTimeLimit);
    const std::unique_ptr<HttpClient> client = directClient(_scheduler);
    // Both queries are under way before either is awaited.
    QCoro::Task<QList<QHostAddress>> a = queryDoh(client.get(), _dohUri, host, QStringLiteral("A"), &deadline);
    // A QCoro task starts running when it is created, so the A query is already on its way.
    QCoro::Task<QList<QHostAddress>> aaaa = queryDoh(client.get(), _dohUri, host, QStringLiteral("AAAA"), &deadline);
    QList<QHostAddress> addresses = co_await std::move(a);
    // Both tasks hold pointers to the client and the deadline in this frame, so both must finish
    // before it returns.
    const QList<QHostAddress> v6 = co_await std::move(aaaa);
    // The queries turn an abort into an empty list. Without this check a passed deadline would
    // look like a host without addresses.
    throwIfExpired(deadline);
    // IPv4 addresses stay in front and are therefore tried first.
    appendNew(addresses, v6);
    co_return addresses;
}

// Reads a DNS answer in JSON form and returns its usable addresses. Broken JSON, a wrong shape or
// a failed lookup gives an empty list, and a bad entry is skipped without losing the others.
QList<QHostAddress> parseMariDohResponse(const QString &text)
{
    nlohmann::json doc;
    try {
        doc = parseOutsideJson<nlohmann::json>(text.toStdString());
    } catch (const JsonReadError &) {
        return {};
    }
    if (!doc.is_object())
        return {};
    const auto status = doc.find("Status");
    const auto answer = doc.find("Answer");
    // Status 0 is the DNS code for no error.
    if (status == doc.end() || !status->is_number() || *status != 0 || answer == doc.end() || !answer->is_array())
        return {};
    QList<QHostAddress> addresses;
    for (const nlohmann::json &entry : *answer) {
        if (!entry.is_object())
            continue;
        const auto type = entry.find("type");
        // Record type 1 is A and 28 is AAAA. Others are passed over, such as the CNAME records
        // that often stand before the addresses in an answer.
        const bool v4 = type != entry.end() && *type == 1;
        if (!v4 && !(type != entry.end() && *type == 28))
            continue;
        const auto data = entry.find("data");
        const QString value = data != entry.end() && data->is_string() ? QString::fromStdString(data->get<std::string>())
                                                                        : QString();
        QHostAddress address;
        // Refuses host names and the empty text left by a missing or non-string "data".
        if (!address.setAddress(value))
            continue;
        const auto wanted = v4 ? QAbstractSocket::IPv4Protocol : QAbstractSocket::IPv6Protocol;
        // The address must fit its record type: an A record holding "::1" is skipped.
        if (address.protocol() != wanted)
            continue;
        appendNew(addresses, {address});
    }
    return addresses;
}

MariApiEndpointResolver::MariApiEndpointResolver(Options options) : _options(std::move(options))
{
    if (!_options.scheduler)
        _options.scheduler = &systemScheduler();
}

// Starts the search once; further calls do nothing. The detached task works on this resolver,
// which must therefore live until the selection is done.
void MariApiEndpointResolver::start()
{
    if (_selection)
        return;
    // Must come before the task is made, because the task gets a copy of this completer and starts
    // running at once.
    _selection.emplace();
    detachTask(_selectSafely(*_selection), QStringLiteral("account endpoint selection"));
}

QCoro::Task<MariEndpoint> MariApiEndpointResolver::selectedEndpoint()
{
    // Makes an earlier start optional. Whether the search is new, running or finished, the line
    // below awaits the same answer.
    start();
    co_return co_await *_selection;
}

QCoro::Task<QString> MariApiEndpointResolver::selectedBaseUrl()
{
    const MariEndpoint endpoint = co_await selectedEndpoint();
    co_return endpoint.baseUrl;
}

// Runs one network operation under the stage limit. A std::exception becomes nullopt and a log
// line that names only the candidate and stage, not the exception's text.
template<typename T>
QCoro::Task<std::optional<T>> MariApiEndpointResolver::_stage(QString origin, QString name, QCoro::Task<T> operation)
{
    TimeoutOptions<T> limit;
    limit.timeout = kStageTimeout;
    limit.scheduler = _options.scheduler;
    try {
        co_return co_await withTimeout(holding(_options.network, std::move(operation)), std::move(limit));
    } catch (const std::exception &) {
        _log(QStringLiteral("candidate=%1 stage=%2 reason=exception").arg(origin, name));
    }
    co_return std::nullopt;
}

QCoro::Task<MariEndpoint> MariApiEndpointResolver::_select()
{
    MariEndpointNetwork &network = *_options.network;
    for (const QString &candidate : _options.candidates) {
        const QUrl url(candidate, QUrl::StrictMode);
        // A malformed candidate ends the whole search, not just its own turn: the exception
        // reaches _selectSafely, which falls back to the first candidate.
        if (!url.isValid() || url.host().isEmpty())
            throw ArgumentError(QStringLiteral("not an account service URL"));
        const QString origin = originOf(url);

        const std::optional<MariRootStatus> system =
            co_await _stage(origin, QStringLiteral("system-dns"), network.fetchRootStatus(url, std::nullopt));
        // A reply other than 200, say a 404, doesn't rule the candidate out: the system's lookup
        // may have led to the wrong host, so the resolved addresses are tried next.
        if (system) {
            if (system->status == 200)
                co_return MariEndpoint{candidate, std::nullopt};
            _log(QStringLiteral("candidate=%1 stage=system-dns status=%2").arg(origin, statusText(system->status)));
        }

        const std::optional<QList<QHostAddress>> addresses =
            co_await _stage(origin, QStringLiteral("doh"), network.resolveWithDoh(url.host()));
        // Nothing is logged here because _stage has already done so. An empty list is a successful
        // stage and needs its own line below.
        if (!addresses)
            continue;
        if (addresses->isEmpty()) {
            _log(QStringLiteral("candidate=%1 stage=doh reason=no-usable-addresses").arg(origin));
            continue;
        }

        const std::optional<MariRootStatus> routed =
            co_await _stage(origin, QStringLiteral("doh-routed"), network.fetchRootStatus(url, *addresses));
        if (!routed)
            continue;
        // Pins the address that answered, so later requests connect there instead of using the
        // system's lookup, which gave no 200.
        if (routed->status == 200)
            co_return MariEndpoint{candidate, routed->address};
        _log(QStringLiteral("candidate=%1 stage=doh-routed status=%2").arg(origin, statusText(routed->status)));
    }
    _log(QStringLiteral("candidate=%1 stage=fallback reason=all-candidates-exhausted").arg(_options.candidates.value(0)));
    // value(0) gives an empty string for an empty candidate list, where indexing would be out of
    // range.
    co_return MariEndpoint{_options.candidates.value(0), std::nullopt};
}

QCoro::Task<void> MariApiEndpointResolver::_selectSafely(Completer<MariEndpoint> selection)
{
    MariEndpoint chosen;
    try {
        chosen = co_await _select();
    } catch (const std::exception &) {
        // The fallback matters because callers wait on the completer: if the error left this
        // detached task, they would never get an answer.
        _log(QStringLiteral("candidate=%1 stage=fallback reason=selector-exception").arg(_options.candidates.value(0)));
        chosen = MariEndpoint{_options.candidates.value(0), std::nullopt};
    }
    selection.complete(std::move(chosen));
}

void MariApiEndpointResolver::_log(const QString &line) const
{
    if (_options.log)
        _options.log(line);
    else
        commonPrint().debugOnly(line);
}

template<>
ServiceSlot<MariApiEndpointResolver> &serviceSlot<MariApiEndpointResolver>()
{
    static ServiceSlot<MariApiEndpointResolver> slot([]() -> MariApiEndpointResolver & {
        // The options are built inside the slot's maker, so the configured endpoints are read when
        // the resolver is first made and not at program start.
        static MariApiEndpointResolver shared([] {
            const Endpoints &configured = endpoints();
            MariApiEndpointResolver::Options options;
            options.candidates = configured.accountCandidates;
            options.network = std::make_shared<IoMariEndpointNetwork>(QUrl(configured.doh));
            return options;
        }());
        return shared;
    });
    return slot;
}

MariApiEndpointResolver &mariApiEndpoint()
{
    return serviceSlot<MariApiEndpointResolver>().get();
}

} // namespace marigold
