#pragma once

#include "common/errors.h"
#include "common/service.h"
#include "core/state_error.h"
#include "tandem_api.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace marigold {

// A failure reported by the IPC library, or the library could not be loaded.
struct TandemError : Error {
    using Error::Error;
};

// One call's arguments in the form the library reads: each byte list as a
// 32-bit little-endian length followed by its bytes, texts as UTF-8.
class TandemArgs {
public:
    TandemArgs &addBytes(const QByteArray &bytes);
    TandemArgs &addText(const QString &text);
    [[nodiscard]] const QByteArray &buffer() const { return _buffer; }

    // Reads one byte list that fills `data` exactly; none when malformed.
    [[nodiscard]] static std::optional<QByteArray> readByteList(const uint8_t *data, int32_t length);
    // The same without a copy, valid while `data` is.
    [[nodiscard]] static std::optional<QByteArrayView> byteListView(const uint8_t *data, int32_t length);

private:
    QByteArray _buffer;
};

// The frames of one IPC server, posted into the event loop of the thread that
// created the stream, in the order the library produced them. A data frame
// comes as its message alone (`data`), copied once out of the library; every
// other frame comes whole (`frame`).
class TandemFrameStream : public QObject {
    Q_OBJECT
public:
    ~TandemFrameStream() override;
    // Stops the library's deliveries to this stream; frames already on their
    // way are dropped with the object.
    void cancel();

Q_SIGNALS:
    void frame(const QByteArray &frame);
    void data(const QByteArray &payload);
    void error(const QString &message);

private:
    friend class TandemLibApiImpl;
    TandemFrameStream() = default;
    static void _onItem(void *context, int32_t kind, const uint8_t *bytes, int32_t length);

    void (*_drop)(int64_t) = nullptr;
    int64_t _handle = 0;
};

// The entry points resolved from the loaded library.
class TandemLibWire {
public:
    // Throws TandemError when the library lacks one of them.
    [[nodiscard]] static TandemLibWire fromExternalLibrary(void *handle);

    decltype(&tandem_api_content_hash) contentHash = nullptr;
    decltype(&tandem_api_sink_new) sinkNew = nullptr;
    decltype(&tandem_api_sink_drop) sinkDrop = nullptr;
    decltype(&tandem_api_call) call = nullptr;
};

class TandemLibApi {
public:
    virtual ~TandemLibApi() = default;
    virtual QCoro::Task<void> initApp() = 0;
    // Starts the server; the stream's frames arrive through the event loop.
    [[nodiscard]] virtual std::shared_ptr<TandemFrameStream> restartIpcServer(const QString &path) = 0;
    virtual QCoro::Task<void> sendIpcMessage(QByteArray bytes) = 0;
    // sendIpcMessage for a caller that never looks at the result.
    virtual void postIpcMessage(const QByteArray &bytes) { (void)sendIpcMessage(bytes); }
    virtual QCoro::Task<void> stopIpcServer() = 0;
};

class TandemLibApiImpl final : public TandemLibApi {
public:
    explicit TandemLibApiImpl(TandemLibWire wire) : _wire(wire) {}

    QCoro::Task<void> initApp() override;
    [[nodiscard]] std::shared_ptr<TandemFrameStream> restartIpcServer(const QString &path) override;
    QCoro::Task<void> sendIpcMessage(QByteArray bytes) override;
    void postIpcMessage(const QByteArray &bytes) override;
    QCoro::Task<void> stopIpcServer() override;

private:
    // The call handler: a call by number whose result arrives as a future,
    // failed with TandemError when the library reports an error.
    [[nodiscard]] QFuture<void> _call(int32_t function, const TandemArgs &args) const;

    TandemLibWire _wire;
};

class TandemLib {
public:
    explicit TandemLib(QString libraryName = QStringLiteral("tandem_api"));
    TandemLib(const TandemLib &) = delete;
    TandemLib &operator=(const TandemLib &) = delete;

    // The run's binding (tests swap it through its service slot).
    [[nodiscard]] static TandemLib &instance();

    // Loads the library, checks that it was built with this binding's API and
    // runs its initApp. A second call fails with StateError.
    QCoro::Task<void> init();
    [[nodiscard]] bool isInitialized() const { return _api && _initialized; }
    // Throws StateError until init has completed.
    [[nodiscard]] TandemLibApi &api() const;

private:
    QString _libraryName;
    bool _initStarted = false;
    bool _initialized = false;
    std::unique_ptr<TandemLibApiImpl> _api;
};

[[nodiscard]] std::shared_ptr<TandemFrameStream> restartIpcServer(const QString &path, TandemLib &lib = TandemLib::instance());
QCoro::Task<void> sendIpcMessage(QByteArray bytes, TandemLib &lib = TandemLib::instance());
// Sends without a result to wait for; throws StateError before init.
void postIpcMessage(const QByteArray &bytes, TandemLib &lib = TandemLib::instance());
QCoro::Task<void> stopIpcServer(TandemLib &lib = TandemLib::instance());

template<>
ServiceSlot<TandemLib> &serviceSlot<TandemLib>();

} // namespace marigold
