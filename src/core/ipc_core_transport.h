#pragma once

#include "common/completer.h"
#include "common/lifetime.h"
#include "common/scheduler.h"
#include "core/tandem_lib.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace marigold {

// A single-listener stream of message payloads that buffers until it is
// listened to.
class IpcDataStream : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const QByteArray &payload)>;

    // The one listener: buffered payloads come first, in order, from the event
    // loop. A second listen throws StateError. Nothing is delivered once the
    // context is gone.
    void listen(QObject *context, Listener onData, std::function<void()> onDone = {});
    void add(const QByteArray &payload);
    // Ends the stream: the listener gets what is buffered, then its done call.
    QCoro::Task<void> close();

    [[nodiscard]] bool isClosed() const { return _closed; }

private:
    void _flush();
    void _finish();

    QPointer<QObject> _context;
    Listener _onData;
    std::function<void()> _onDone;
    bool _listened = false;
    bool _flushPending = false;
    bool _closed = false;
    QList<QByteArray> _buffer;
};

// The client's end of the socket to the core: starts the IPC server, turns its
// frames into the ready and connected signals, the disconnect callback and the
// stream of messages, and sends messages.
class IPCCoreTransport : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReadyTimeout = std::chrono::seconds(10);

    // The ready wait runs on the scheduler's clock.
    explicit IPCCoreTransport(QString socketPath, TandemLib &lib = TandemLib::instance(), QObject *parent = nullptr,
                              Scheduler &scheduler = systemScheduler());
    ~IPCCoreTransport() override;

    // Starts the server and waits for its ready frame, at most the ready
    // time-out (the socket may be unusable, and nothing else would say so).
    QCoro::Task<void> init();
    [[nodiscard]] IpcDataStream &dataStream() { return _dataController; }
    // Sends the text as UTF-8 without waiting for the library.
    void send(const QString &text);
    // The same for a text that is UTF-8 already.
    void sendUtf8(const QByteArray &utf8);
    // Makes the connected signal pending again; whoever waits on a pending
    // one is handed on to the next connection.
    void disconnected();
    QCoro::Task<void> close();

    // Handles one frame of the server's stream: byte 0 is the type.
    void handleFrame(const QByteArray &frame);

    [[nodiscard]] const QString &socketPath() const { return _socketPath; }
    // The current signals. A replaced signal is a new object: a complete one
    // stays complete, a pending one completes with its replacement. Closing
    // fails the pending ones with TandemError.
    [[nodiscard]] Completer<void> connectedCompleter() const { return _connectedCompleter; }
    [[nodiscard]] Completer<void> readyCompleter() const { return _readyCompleter; }
    void setOnDisconnected(std::function<void()> onDisconnected) { _onDisconnected = std::move(onDisconnected); }
    void setReadyTimeout(std::chrono::milliseconds timeout) { _readyTimeout = timeout; }

private:
    void _cancelSubscription();

    QString _socketPath;
    TandemLib &_lib;
    Scheduler &_scheduler;
    IpcDataStream _dataController;
    std::shared_ptr<TandemFrameStream> _frameSubscription;
    Completer<void> _connectedCompleter;
    Completer<void> _readyCompleter;
    std::function<void()> _onDisconnected;
    std::chrono::milliseconds _readyTimeout = kReadyTimeout;
    QString _lastError;
    Lifetime _life;
};

} // namespace marigold
