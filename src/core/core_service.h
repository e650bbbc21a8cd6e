#pragma once

#include "common/service.h"
#include "common/completer.h"
#include "common/errors.h"
#include "common/lifetime.h"
#include "common/scheduler.h"
#include "core/core_event_manager.h"
#include "core/core_handler_interface.h"
#include "core/ipc_core_transport.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>

#include <chrono>
#include <unordered_map>
#include <memory>
#include <optional>

class QProcess;

namespace marigold {

class TandemLib;

// A start that a stop (or another start) cut short before its core connected.
// Not a failure: whoever stopped it owns what comes next.
struct CoreStartCancelled : Error {
    CoreStartCancelled() : Error("The core start was cancelled") {}
};

// The client's one connection to the core program: starts and stops the
// process, owns the IPC transport, matches replies to waiting requests by id
// and bounds every wait; events go to the event manager.
class CoreService : public QObject, public CoreHandlerInterface {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultReplyWait = std::chrono::seconds(180);
    // How long a started core may take to connect, and a stopped one to
    // disconnect, before the service gives up on it.
    static constexpr std::chrono::milliseconds kStartWait = std::chrono::seconds(10);
    static constexpr std::chrono::milliseconds kShutdownWait = std::chrono::seconds(5);
    // How long destroy waits for a stopped core to end before it kills it,
    // and then for the kill; both fit within the exit's 3 s.
    static constexpr std::chrono::milliseconds kEndWait = std::chrono::milliseconds(1500);
    static constexpr std::chrono::milliseconds kKillWait = std::chrono::milliseconds(500);

    struct Options {
        QString socketPath; // empty: the run's socket path
        QString corePath;   // empty: the core program beside the executable
        TandemLib *lib = nullptr;
        Scheduler *scheduler = nullptr;
        CoreEventManager *events = nullptr;
        std::chrono::milliseconds startWait = kStartWait;
        std::chrono::milliseconds shutdownWait = kShutdownWait;
    };

    // Starts the IPC server at once, without waiting for it.
    CoreService();
    explicit CoreService(Options options, QObject *parent = nullptr);
    ~CoreService() override;

    QCoro::Task<bool> invoke(ActionMethod method, Json data, std::optional<std::chrono::milliseconds> timeout,
                             ReplyFilter accept) override;
    // Sends once the core is connected (the connection current at the call).
    QCoro::Task<void> sendMessage(QString text);
    // Hands a reply to the request waiting for it (which takes its data
    // over), or an event to the event manager.
    void handleResult(ActionResult result);
    [[nodiscard]] Completer<void> completer() const override;

    // Starts the core program and waits for it to connect. Returns the empty
    // text once it is connected, else what went wrong (the core could not be
    // started, exited first or did not connect in time); listeners then get
    // the crash event "core done". A shutdown while it waits ends it at once
    // with CoreStartCancelled.
    QCoro::Task<QString> start();
    QCoro::Task<QString> preload();
    // Stops the core; every waiting request gets its no-reply value at once,
    // and a start still waiting for its core is cancelled. With `wait` and a
    // connected core, returns once the core's disconnect arrives: false when
    // it does not within the shutdown wait.
    QCoro::Task<bool> shutdown(bool wait);
    // Shuts down, waits for the core process to end (killing it after
    // kEndWait) and closes the transport for good.
    QCoro::Task<bool> destroy();

    [[nodiscard]] IPCCoreTransport &transport() { return *_transport; }
    [[nodiscard]] bool hasProcess() const { return !_process.isNull(); }
    [[nodiscard]] qint64 processId() const;
    [[nodiscard]] std::size_t pendingCount() const { return _pendingReplies.size(); }

protected:
    [[nodiscard]] Scheduler &scheduler() const override { return _scheduler; }

private:
    struct PendingReply {
        Completer<bool> completer;
        ReplyFilter accept;
    };

    QCoro::Task<void> _initServer();
    void _onData(const QByteArray &payload);
    QCoro::Task<void> _handleLong(QByteArray bytes, qsizetype from, qsizetype to);
    void _handleJson(const char *begin, const char *end);
    QCoro::Task<void> _sendWhenConnected(Completer<void> connected, QByteArray utf8);
    void _onDisconnected();
    void _dropPending(const QString &id);
    void _stopProcess();
    // True once the process has ended (or is gone), false at the limit.
    QCoro::Task<bool> _awaitEnd(QPointer<QProcess> process, std::chrono::milliseconds limit);
    QString _failStart(const QString &message);

    Scheduler &_scheduler;
    CoreEventManager &_events;
    QString _corePath;
    std::chrono::milliseconds _startWait;
    std::chrono::milliseconds _shutdownWait;
    IPCCoreTransport *_transport;
    Completer<bool> _shutdownCompleter;
    // The outcome of the start that waits for its core: the empty text once
    // connected, else what went wrong.
    Completer<QString> _startAttempt;
    std::unordered_map<QString, PendingReply> _pendingReplies;
    QPointer<QProcess> _process;
    Lifetime _life;
};

template<>
ServiceSlot<CoreService> &serviceSlot<CoreService>();

// The one core service of the run, made on first use.
CoreService &coreService();

} // namespace marigold
