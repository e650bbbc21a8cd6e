/*
 * Turns the IPC server's frame stream into signals and messages for the client. init starts the
 * server and waits for its ready frame; from then on handleFrame completes or renews the
 * completers and passes payloads to IpcDataStream, which holds them until someone listens. A
 * disconnect replaces the connected signal, so the same transport serves the next connection.
 * close cuts the frame stream first, then stops the server and fails whoever still waits.
 */
#include "core/ipc_core_transport.h"

#include "common/timing.h"

#include "common/common_print.h"
#include "models/enums.h"

#include <QStringDecoder>

namespace marigold {

namespace {

// Compared with byte 0 of each frame, so the numbers are part of the protocol and cannot be
// reordered.
enum FrameType : uint8_t { kReady = 0, kConnected = 1, kDisconnected = 2, kData = 3, kError = 4 };

void logTransport(const QString &text, LogLevel level = LogLevel::info)
{
    commonPrint().log(text, level);
}

} // namespace

void IpcDataStream::listen(QObject *context, Listener onData, std::function<void()> onDone)
{
    if (_listened)
        throw StateError("The IPC data stream has already been listened to");
    _listened = true;
    _context = context;
    _onData = std::move(onData);
    _onDone = std::move(onDone);
    // The flush is queued rather than run here, so the listener is not called before listen
    // returns. An already closed stream also needs it, to deliver the done call.
    if (!_buffer.isEmpty() || _closed) {
        _flushPending = true;
        QMetaObject::invokeMethod(this, [this] { _flush(); }, Qt::QueuedConnection);
    }
}

void IpcDataStream::add(const QByteArray &payload)
{
    if (_closed)
        return;
    // While a flush is queued, new payloads join the buffer so they cannot overtake older ones:
    // with A and B waiting, a C that arrives before the flush is delivered third. After close,
    // payloads are dropped.
    if (!_listened || _flushPending) {
        _buffer.append(payload);
        return;
    }
    if (_context)
        _onData(payload);
}

QCoro::Task<void> IpcDataStream::close()
{
    if (_closed)
        co_return;
    _closed = true;
    // With no listener the buffer is discarded. With a flush still queued, the done call is left
    // to _flush, so that it follows the buffered payloads.
    if (!_listened) {
        _buffer.clear();
        co_return;
    }
    if (!_flushPending)
        _finish();
}

void IpcDataStream::_flush()
{
    _flushPending = false;
    const QList<QByteArray> pending = std::exchange(_buffer, {});
    // The context is tested for each payload because a listener may destroy it midway.
    for (const QByteArray &payload : pending) {
        if (_context)
            _onData(payload);
    }
    if (_closed)
        _finish();
}

void IpcDataStream::_finish()
{
    if (_context && _onDone)
        _onDone();
    // Cleared so that a second pass makes no second done call, and whatever the callback captured
    // is released.
    _onDone = {};
}

IPCCoreTransport::IPCCoreTransport(QString socketPath, TandemLib &lib, QObject *parent, Scheduler &scheduler)
    : QObject(parent), _socketPath(std::move(socketPath)), _lib(lib), _scheduler(scheduler)
{
}

IPCCoreTransport::~IPCCoreTransport()
{
    // Without close() the server keeps running until the library stops it at
    // exit, but nothing reaches a transport that is gone; nobody is left waiting.
    _cancelSubscription();
    failIfPending(_readyCompleter, TandemError("The IPC transport is gone"));
    failIfPending(_connectedCompleter, TandemError("The IPC transport is gone"));
}

QCoro::Task<void> IPCCoreTransport::init()
{
    try {
        auto stream = restartIpcServer(_socketPath, _lib);
        connect(stream.get(), &TandemFrameStream::frame, this, &IPCCoreTransport::handleFrame);
        connect(stream.get(), &TandemFrameStream::data, this, [this](const QByteArray &payload) {
            _dataController.add(payload);
        });
        // The message is kept because a start that fails this way may show up only as a ready
        // time-out, whose text then quotes it.
        connect(stream.get(), &TandemFrameStream::error, this, [this](const QString &message) {
            _lastError = message;
            logTransport(QStringLiteral("IPC error: ") + message, LogLevel::error);
        });
        _frameSubscription = std::move(stream);
    } catch (const std::exception &e) {
        logTransport(QStringLiteral("Failed to start IPC server: ") + QString::fromUtf8(e.what()), LogLevel::error);
        throw;
    }

    TimeoutOptions<void> options;
    options.timeout = _readyTimeout;
    options.scheduler = &_scheduler;
    // Carries its own copies of the time-out and path because it may run after the transport is
    // gone; _lastError is a member, so it is read only while the guard is alive. The default wait
    // reads "within 10000 ms".
    options.onTimeout = [this, life = _life.guard(), timeout = _readyTimeout, path = _socketPath] {
        QString message = QStringLiteral("the IPC server on %1 did not become ready within %2 ms").arg(path).arg(timeout.count());
        if (life.alive() && !_lastError.isEmpty())
            message += QStringLiteral(" (%1)").arg(_lastError);
        logTransport(QStringLiteral("Failed to start IPC server: ") + message, LogLevel::error);
        throw TandemError(message);
    };
    co_await withTimeout(_readyCompleter, std::move(options));
}

void IPCCoreTransport::send(const QString &text)
{
    sendUtf8(text.toUtf8());
}

void IPCCoreTransport::sendUtf8(const QByteArray &utf8)
{
    // Not awaited: the core service waits for the reply, not for the send,
    // and a failed send is not looked at.
    try {
        postIpcMessage(utf8, _lib);
    } catch (const std::exception &) {
    }
}

void IPCCoreTransport::disconnected()
{
    renew(_connectedCompleter);
}

// The transport must outlive this task, as its members are used after the wait for the server to
// stop. The completers are replaced at the end, so later callers get fresh pending ones, not the
// failed ones.
QCoro::Task<void> IPCCoreTransport::close()
{
    _cancelSubscription();
    co_await stopIpcServer(_lib);
    // Closed for good: nobody waits for a ready or connected frame any more.
    failIfPending(_readyCompleter, TandemError("The IPC transport is closed"));
    failIfPending(_connectedCompleter, TandemError("The IPC transport is closed"));
    _readyCompleter = Completer<void>();
    _connectedCompleter = Completer<void>();
    co_await _dataController.close();
}

void IPCCoreTransport::handleFrame(const QByteArray &frame)
{
    // Without a first byte there is no type to read.
    if (frame.isEmpty())
        return;
    const auto type = uint8_t(frame.at(0));
    switch (type) {
    case kReady: {
        logTransport(QStringLiteral("IPC Ready"));
        // A repeated ready frame is only logged.
        if (!_readyCompleter.isCompleted())
            _readyCompleter.complete();
        break;
    }
    case kConnected:
        logTransport(QStringLiteral("IPC Connected"));
        if (!_connectedCompleter.isCompleted())
            _connectedCompleter.complete();
        break;
    case kDisconnected:
        logTransport(QStringLiteral("IPC Disconnected"));
        // Renewed before the callback runs, so a callback that asks for the connected signal gets
        // a pending one.
        renew(_connectedCompleter);
        if (_onDisconnected) {
            // A throwing callback must not unwind into the event loop.
            try {
                _onDisconnected();
            } catch (...) {
                logTransport(QStringLiteral("IPC disconnect handler failed: ") + describeError(std::current_exception()), LogLevel::error);
            }
        }
        break;
    case kData:
        // Strips the type byte: the frame 03 7B 7D passes on "{}".
        _dataController.add(frame.sliced(1));
        break;
    case kError: {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Stored as a QString because the decoder converts only on assignment, and hasError() is
        // meaningful only after that. Stateless makes a sequence cut off at the end count as an
        // error.
        const QString text = decoder(frame.sliced(1));
        if (decoder.hasError())
            logTransport(QStringLiteral("IPC error: (not valid UTF-8) ") + text, LogLevel::error);
        else
            logTransport(QStringLiteral("IPC error: ") + text, LogLevel::error);
        break;
    }
    default:
        logTransport(QStringLiteral("IPC unknown frame type: %1").arg(type), LogLevel::warning);
        break;
    }
}

void IPCCoreTransport::_cancelSubscription()
{
    if (!_frameSubscription)
        return;
    // Disconnects before letting go: the stream is shared, so another owner could keep it alive
    // and emitting.
    disconnect(_frameSubscription.get(), nullptr, this, nullptr);
    _frameSubscription.reset();
}

} // namespace marigold
