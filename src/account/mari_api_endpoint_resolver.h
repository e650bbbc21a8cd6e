#pragma once

#include "common/completer.h"
#include "common/errors.h"
#include "common/scheduler.h"
#include "common/service.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marigold {

// Where account requests go. A candidate that only DNS over HTTPS could find
// keeps the address that answered: requests connect there and still send and
// check the candidate's host name.
struct MariEndpoint {
    QString baseUrl;
    std::optional<QHostAddress> pinnedAddress;

    bool operator==(const MariEndpoint &) const = default;
};

// A network stage that ran past its deadline.
struct MariEndpointTimeout : Error {
    explicit MariEndpointTimeout(std::chrono::milliseconds limit);
};

// The answer of a root probe: the status and, for a pinned probe, the address
// that gave it.
struct MariRootStatus {
    int status = 0;
    std::optional<QHostAddress> address;
};

// The network operations the resolver needs.
class MariEndpointNetwork {
public:
    virtual ~MariEndpointNetwork() = default;

    // The status of a GET of the URI; redirects are not followed. With
    // addresses, those are tried in order instead of looking the host up.
    virtual QCoro::Task<MariRootStatus> fetchRootStatus(QUrl uri, std::optional<QList<QHostAddress>> addresses) = 0;
    // The A then AAAA addresses of the host, each once; possibly none.
    virtual QCoro::Task<QList<QHostAddress>> resolveWithDoh(QString host) = 0;
};

// The real network: direct connections (no proxy), certificates checked, and
// one shared deadline per call for every wait inside it.
class IoMariEndpointNetwork final : public MariEndpointNetwork {
public:
    static constexpr std::chrono::milliseconds kTimeLimit = std::chrono::seconds(5);

    // dohUri: the JSON query URL of a DNS-over-HTTPS resolver.
    explicit IoMariEndpointNetwork(QUrl dohUri, Scheduler &scheduler = systemScheduler());

    QCoro::Task<MariRootStatus> fetchRootStatus(QUrl uri, std::optional<QList<QHostAddress>> addresses) override;
    QCoro::Task<QList<QHostAddress>> resolveWithDoh(QString host) override;

private:
    QUrl _dohUri;
    Scheduler &_scheduler;
};

// The addresses of a DNS JSON answer (A and AAAA entries, in order, each once);
// none for anything else. Never fails.
[[nodiscard]] QList<QHostAddress> parseMariDohResponse(const QString &text);

// Picks, once per process, the first account service candidate whose root
// answers 200: through the system's name lookup, else through DNS over HTTPS
// and a connection pinned to the addresses it gave. When none answers, the
// first candidate. The selection never fails.
class MariApiEndpointResolver {
public:
    static constexpr std::chrono::milliseconds kStageTimeout = std::chrono::seconds(5);
    using Log = std::function<void(const QString &line)>;

    struct Options {
        QStringList candidates;
        std::shared_ptr<MariEndpointNetwork> network;
        // None: the platform's debug log, never the application's log list.
        Log log;
        Scheduler *scheduler = nullptr;
    };

    explicit MariApiEndpointResolver(Options options);

    // Begins the selection unless it has begun.
    void start();
    [[nodiscard]] QCoro::Task<MariEndpoint> selectedEndpoint();
    [[nodiscard]] QCoro::Task<QString> selectedBaseUrl();

    [[nodiscard]] const QStringList &candidates() const { return _options.candidates; }

private:
    template<typename T>
    QCoro::Task<std::optional<T>> _stage(QString origin, QString name, QCoro::Task<T> operation);
    QCoro::Task<MariEndpoint> _select();
    QCoro::Task<void> _selectSafely(Completer<MariEndpoint> selection);
    void _log(const QString &line) const;

    Options _options;
    std::optional<Completer<MariEndpoint>> _selection;
};

template<>
ServiceSlot<MariApiEndpointResolver> &serviceSlot<MariApiEndpointResolver>();

// The process-wide resolver over the configured candidates and DoH resolver.
MariApiEndpointResolver &mariApiEndpoint();

} // namespace marigold
