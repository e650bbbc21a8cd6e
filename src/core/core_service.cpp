#include "core/core_service.h"

#include "common/app_path.h"
#include "common/common_print.h"
#include "common/json_ext.h"
#include "common/timing.h"
#include "common/utf8.h"
#include "common/utils.h"
#include "core/tandem_lib.h"
#include "models/enums.h"
#include "platform/command_runner.h"

#include <QProcess>

#include <vector>

namespace marigold {

namespace {

// How long a stopped core may ignore the termination signal before it is killed.
constexpr std::chrono::milliseconds kKillGrace = std::chrono::seconds(3);

void log(const QString &text, LogLevel level)
{
    commonPrint().log(text, level);
}

QString describe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The ASCII characters QString::trimmed() removes.
bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

CoreService::CoreService() : CoreService(Options{}) {}

CoreService::CoreService(Options options, QObject *parent)
    : QObject(parent),
      _scheduler(options.scheduler ? *options.scheduler : systemScheduler()),
      _events(options.events ? *options.events : coreEventManager()),
      _corePath(options.corePath.isEmpty() ? appPath().corePath() : options.corePath),
      _startWait(options.startWait),
      _shutdownWait(options.shutdownWait),
      _transport(new IPCCoreTransport(options.socketPath.isEmpty() ? unixSocketPath() : options.socketPath,
                                      options.lib ? *options.lib : TandemLib::instance(), this, _scheduler))
{
    detachTask(_initServer(), QStringLiteral("Core IPC server"));
}

CoreService::~CoreService()
{
    failIfPending(_startAttempt, CoreStartCancelled());
    // A core still running (or still stopping) is killed with the service,
    // and reaped later: waiting here would hold up the UI thread.
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        if (process->state() != QProcess::NotRunning)
            abandonProcess(process);
    }
}

QCoro::Task<void> CoreService::_initServer()
{
    const LifeGuard life = _life.guard();
    try {
        co_await _transport->init();
    } catch (const std::exception &) {
        // The transport has logged why; requests will find no core.
    }
    if (!life.alive())
        co_return;
    _transport->setOnDisconnected([this] { _onDisconnected(); });
    _transport->dataStream().listen(this, [this](const QByteArray &payload) { _onData(payload); });
}

void CoreService::_onDisconnected()
{
    _events.sendEvent(CoreEvent{CoreEventType::crash, Json("core done")});
    if (!_shutdownCompleter.isCompleted())
        _shutdownCompleter.complete(true);
}

void CoreService::_onData(const QByteArray &payload)
{
    // Read as UTF-8 where it lies: the way through a UTF-16 text and back
    // would copy every message twice. Only a message with other than ASCII
    // space at an end is trimmed as a text.
    QByteArray bytes = payload;
    qsizetype from = 0;
    qsizetype to = bytes.size();
    while (from != to && isAsciiSpace(bytes.at(from)))
        ++from;
    while (to != from && isAsciiSpace(bytes.at(to - 1)))
        --to;
    std::optional<qsizetype> length = utf16LengthOfUtf8(std::string_view(bytes.constData() + from, std::size_t(to - from)));
    if (!length) {
        log(QStringLiteral("Transport data stream error: FormatException: Invalid UTF-8 byte in a message of %1 bytes")
                .arg(payload.size()),
            LogLevel::error);
        return;
    }
    if (from != to && (uchar(bytes.at(from)) >= 0x80 || uchar(bytes.at(to - 1)) >= 0x80)) {
        bytes = QString::fromUtf8(bytes).trimmed().toUtf8();
        from = 0;
        to = bytes.size();
        length = utf16LengthOfUtf8(std::string_view(bytes.constData(), std::size_t(to)));
    }
    if (*length < kBackgroundDecodeLength) {
        try {
            _handleJson(bytes.constData() + from, bytes.constData() + to);
        } catch (...) {
            detail::logDetachedError(QStringLiteral("Core message"), std::current_exception());
        }
        return;
    }
    detachTask(_handleLong(std::move(bytes), from, to), QStringLiteral("Core message"));
}

QCoro::Task<void> CoreService::_handleLong(QByteArray bytes, qsizetype from, qsizetype to)
{
    const LifeGuard life = _life.guard();
    ActionResult result;
    try {
        // Decoded on a worker, so a long reply may be matched after a shorter
        // one that came later.
        auto parse = [bytes = std::move(bytes), from, to] {
            return parseOutsideJson<Json>(std::string_view(bytes.constData() + from, std::size_t(to - from)));
        };
        Json json = co_await runInBackground(std::move(parse));
        if (!life.alive())
            co_return;
        result = readActionResult(std::move(json));
    } catch (const std::exception &e) {
        if (life.alive())
            log(QStringLiteral("Failed to parse transport data: ") + describe(e), LogLevel::error);
        co_return;
    }
    handleResult(std::move(result));
}

void CoreService::_handleJson(const char *begin, const char *end)
{
    ActionResult result;
    try {
        result = readActionResult(parseOutsideJson<Json>(std::string_view(begin, std::size_t(end - begin))));
    } catch (const std::exception &e) {
        log(QStringLiteral("Failed to parse transport data: ") + describe(e), LogLevel::error);
        return;
    }
    handleResult(std::move(result));
}

void CoreService::handleResult(ActionResult result)
{
    if (!result.id)
        return;
    if (result.isEvent()) {
        try {
            _events.sendEvent(fromJson<CoreEvent>(result.data));
        } catch (const std::exception &e) {
            log(QStringLiteral("Failed to read core event: ") + describe(e), LogLevel::error);
        }
        return;
    }
    const auto it = _pendingReplies.find(*result.id);
    if (it == _pendingReplies.end() || it->second.completer.isCompleted())
        return;
    if (!it->second.accept(std::move(result))) {
        log(QStringLiteral("Ignored a core reply to %1 whose data has an unexpected shape").arg(it->first),
            LogLevel::error);
        return;
    }
    // A copy: completing resumes the caller, which may change the table.
    Completer<bool> completer = it->second.completer;
    completer.complete(true);
}

Completer<void> CoreService::completer() const
{
    return _transport->connectedCompleter();
}

QCoro::Task<bool> CoreService::invoke(ActionMethod method, Json data, std::optional<std::chrono::milliseconds> timeout,
                                      ReplyFilter accept)
{
    const QString id = enumName(method) + QLatin1Char('#') + utils().id();
    Completer<bool> reply;
    _pendingReplies.insert_or_assign(id, PendingReply{reply, std::move(accept)});
    const Action action{method, std::move(data), id};
    QByteArray text = QByteArray::fromStdString(toJson(action).dump());
    // Connected already: sent at once, with no task to wait on the signal.
    if (const Completer<void> connected = _transport->connectedCompleter(); connected.isCompleted())
        _transport->sendUtf8(text);
    else
        detachTask(_sendWhenConnected(connected, std::move(text)), QStringLiteral("Core request"));

    // At the time-out the caller gets none; the entry stays for the clean-up
    // grace so that a late reply finds it complete and changes nothing.
    TimeoutOptions<bool> limit;
    limit.timeout = timeout.value_or(kDefaultReplyWait);
    limit.scheduler = &_scheduler;
    limit.onTimeout = [reply]() mutable {
        if (!reply.isCompleted())
            reply.complete(false);
        return false;
    };
    limit.onCleanup = [this, life = _life.guard(), id] {
        if (life.alive())
            _dropPending(id);
    };
    co_return co_await withTimeout(reply, std::move(limit));
}

void CoreService::_dropPending(const QString &id)
{
    const auto it = _pendingReplies.find(id);
    if (it == _pendingReplies.end())
        return;
    Completer<bool> completer = it->second.completer;
    _pendingReplies.erase(it);
    if (!completer.isCompleted())
        completer.complete(false);
}

QCoro::Task<void> CoreService::sendMessage(QString text)
{
    return _sendWhenConnected(_transport->connectedCompleter(), text.toUtf8());
}

QCoro::Task<void> CoreService::_sendWhenConnected(Completer<void> connected, QByteArray utf8)
{
    const LifeGuard life = _life.guard();
    try {
        co_await connected;
    } catch (const TandemError &) {
        co_return; // the link closed first: the request's own time-out answers it
    }
    if (life.alive())
        _transport->sendUtf8(utf8);
}

QCoro::Task<QString> CoreService::start()
{
    const LifeGuard life = _life.guard();
    if (_process) {
        // The IPC server serves one core at a time: let the old one go first.
        co_await shutdown(true);
        if (!life.alive())
            co_return QString();
    }

    auto *process = new QProcess(this);
    process->setProgram(_corePath);
    process->setArguments({_transport->socketPath()});
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardError, process, [process] {
        const QString text = QString::fromUtf8(process->readAllStandardError());
        if (!text.isEmpty())
            log(text, LogLevel::warning);
    });
    // Decided by whichever comes first: the connection, a failure of the
    // process, the time-out, or a shutdown (which cancels it).
    Completer<QString> attempt;
    _startAttempt = attempt;
    const auto decide = [attempt](const QString &outcome) {
        Completer<QString> shared = attempt;
        if (!shared.isCompleted())
            shared.complete(outcome);
    };
    connect(process, &QProcess::errorOccurred, process, [decide, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            decide(QStringLiteral("Failed to start core process: ")
                   + (process->errorString().isEmpty() ? QStringLiteral("unknown error") : process->errorString()));
    });
    connect(process, &QProcess::finished, process, [decide](int exitCode, QProcess::ExitStatus status) {
        decide(status == QProcess::CrashExit
                   ? QStringLiteral("The core stopped before connecting")
                   : QStringLiteral("The core exited before connecting (exit code %1)").arg(exitCode));
    });
    _process = process;
    process->start();
    // A replaced connected signal hands this wait on to the next one; a
    // closed link fails it.
    const Completer<void> connected = _transport->connectedCompleter();
    const quint64 waiter = connected.whenDone([decide](const Completer<void> &done) {
        try {
            done.result();
            decide(QString());
        } catch (const std::exception &e) {
            decide(QString::fromUtf8(e.what()));
        }
    });
    TimeoutOptions<QString> limit;
    limit.timeout = _startWait;
    limit.scheduler = &_scheduler;
    limit.onTimeout = [wait = _startWait] { return QStringLiteral("The core did not connect within %1 ms").arg(wait.count()); };
    QString error;
    try {
        error = co_await withTimeout(attempt, std::move(limit));
    } catch (const CoreStartCancelled &) {
        connected.withdraw(waiter);
        throw;
    }
    connected.withdraw(waiter);
    if (!life.alive() || error.isEmpty())
        co_return error;
    if (_process == process)
        _stopProcess();
    co_return _failStart(error);
}

QString CoreService::_failStart(const QString &message)
{
    log(message, LogLevel::error);
    _events.sendEvent(CoreEvent{CoreEventType::crash, Json("core done")});
    return message;
}

QCoro::Task<QString> CoreService::preload()
{
    co_return co_await start();
}

void CoreService::_stopProcess()
{
    QProcess *process = _process;
    _process = nullptr;
    if (!process)
        return;
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
    _scheduler.callLater(kKillGrace, [guard = QPointer<QProcess>(process)] {
        if (guard)
            guard->kill();
    });
}

QCoro::Task<bool> CoreService::shutdown(bool wait)
{
    // Only a connected core has a disconnect to wait for.
    const bool connected = _transport->connectedCompleter().isCompleted();
    renew(_shutdownCompleter);
    const Completer<bool> disconnected = _shutdownCompleter;
    _transport->disconnected();
    failIfPending(_startAttempt, CoreStartCancelled());
    _stopProcess();
    // Collected first: a caller resumed here may already make new requests.
    std::vector<Completer<bool>> waiting;
    for (const auto &[id, entry] : _pendingReplies) {
        if (!entry.completer.isCompleted())
            waiting.push_back(entry.completer);
    }
    for (Completer<bool> &completer : waiting) {
        if (!completer.isCompleted())
            completer.complete(false);
    }
    if (!wait || !connected)
        co_return true;
    TimeoutOptions<bool> limit;
    limit.timeout = _shutdownWait;
    limit.scheduler = &_scheduler;
    limit.onTimeout = [] { return false; };
    const std::chrono::milliseconds shutdownWait = _shutdownWait;
    const bool done = co_await withTimeout(disconnected, std::move(limit));
    if (!done)
        log(QStringLiteral("The core did not disconnect within %1 ms").arg(shutdownWait.count()), LogLevel::warning);
    co_return done;
}

QCoro::Task<bool> CoreService::destroy()
{
    const QPointer<QProcess> process = _process;
    co_await shutdown(false);
    // The core ends before the service does: on the termination signal, or
    // killed once it has had its time.
    const bool ended = co_await _awaitEnd(process, kEndWait);
    if (!ended && process) {
        log(QStringLiteral("The core did not end within %1 ms; killing it").arg(kEndWait.count()), LogLevel::warning);
        process->kill();
        (void)co_await _awaitEnd(process, kKillWait);
    }
    co_await _transport->close();
    co_return true;
}

QCoro::Task<bool> CoreService::_awaitEnd(QPointer<QProcess> process, std::chrono::milliseconds limit)
{
    if (!process || process->state() == QProcess::NotRunning)
        co_return true;
    Completer<void> ended;
    const auto end = [ended]() mutable {
        if (!ended.isCompleted())
            ended.complete();
    };
    connect(process, &QProcess::finished, this, end);
    connect(process, &QObject::destroyed, this, end);
    const Timed<void> wait = co_await withTimeout(ended, limit, _scheduler);
    co_return !wait.timedOut();
}

template<>
ServiceSlot<CoreService> &serviceSlot<CoreService>()
{
    static ServiceSlot<CoreService> slot([]() -> CoreService & {
        // Lives until the process ends; it must not be torn down after the
        // application object is gone.
        static auto *shared = new CoreService();
        return *shared;
    });
    return slot;
}

CoreService &coreService()
{
    return serviceSlot<CoreService>().get();
}

qint64 CoreService::processId() const
{
    return _process ? _process->processId() : 0;
}

} // namespace marigold
