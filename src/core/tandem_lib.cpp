/*
 * Loads the tandem_api library and carries calls and frames across its C interface.
 * TandemLib::init must complete first: it opens the library, resolves the entry points, compares
 * the API hash and runs initApp, after which api() gives access to the calls. An awaited call is
 * packed by TandemArgs and sent with a PendingCall as context, which onResult finishes. Server
 * frames take another path: the library hands them to _onItem, which queues them as signals in the
 * stream's thread.
 */
#include "core/tandem_lib.h"

#include "tandem_api_hash.h"

#include <QCoroFuture>
#include <QMetaObject>
#include <QPromise>

#include <utility>

#include <dlfcn.h>
#include <unistd.h>

namespace marigold {

namespace {

// Passed to the library as they are, so they must agree with its own numbering.
enum Function : int32_t { kInitApp = 1, kRestartIpcServer = 4, kSendIpcMessage = 5, kStopIpcServer = 6 };
constexpr char kDataFrame = 3;

// Writes the lowest byte first on any machine: 300 is 0x12c and becomes 2c 01 00 00.
void appendLength(QByteArray &out, qsizetype length)
{
    const auto n = uint32_t(int32_t(length));
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xff));
}

struct PendingCall {
    QPromise<void> promise;
};

// Takes back ownership of the PendingCall, so it must run exactly once per call: a second run
// would use freed memory, and without a run the future would never finish.
void onResult(void *context, int32_t status, const uint8_t *bytes, int32_t length)
{
    std::unique_ptr<PendingCall> call(static_cast<PendingCall *>(context));
    if (status != 0) {
        const auto text = TandemArgs::readByteList(bytes, length);
        const QString message = text ? QString::fromUtf8(*text) : QStringLiteral("tandem_api returned a malformed error");
        call->promise.setException(std::make_exception_ptr(TandemError(message.toStdString())));
    }
    // Needed after an error as well. The exception has to be set first, since a finished promise
    // accepts none.
    call->promise.finish();
}

// For calls whose result nobody awaits; they pass a null context, so there is nothing to free.
void ignoreResult(void *, int32_t, const uint8_t *, int32_t) {}

// The library sits in the folder of this one (the executable's); the loader's
// own search comes second. Asking dlopen by bare name alone is not enough:
// under sanitizers the caller's run path is not searched.
void *openBesideApp(const QByteArray &fileName)
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void *>(&openBesideApp), &info) && info.dli_fname) {
        QByteArray path(info.dli_fname);
        // Keeps the slash: /opt/app/run becomes /opt/app/. Without a slash lastIndexOf gives -1,
        // the path becomes empty and the bare file name remains.
        path.truncate(path.lastIndexOf('/') + 1);
        path += fileName;
        // Only an absent file leads to the search by name. A file that exists but does not load
        // returns null, so its error is not hidden by another copy.
        if (access(path.constData(), F_OK) == 0)
            return dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    }
    return dlopen(fileName.constData(), RTLD_NOW | RTLD_LOCAL);
}

QString notInitializedMessage()
{
    return QStringLiteral("TandemLib has not been initialized: await TandemLib::init() before using it");
}

} // namespace

TandemArgs &TandemArgs::addBytes(const QByteArray &bytes)
{
    appendLength(_buffer, bytes.size());
    _buffer.append(bytes);
    return *this;
}

TandemArgs &TandemArgs::addText(const QString &text)
{
    // The length counts UTF-8 bytes, not characters: "é" is written as 02 00 00 00 c3 a9.
    return addBytes(text.toUtf8());
}

std::optional<QByteArray> TandemArgs::readByteList(const uint8_t *data, int32_t length)
{
    const auto view = byteListView(data, length);
    if (!view)
        return std::nullopt;
    return view->toByteArray();
}

// The prefix must account for all remaining bytes: with a prefix of 3, a length of 7 passes and 8
// does not. Four zero bytes are a valid empty list, distinct from nullopt.
std::optional<QByteArrayView> TandemArgs::byteListView(const uint8_t *data, int32_t length)
{
    if (!data || length < 4)
        return std::nullopt;
    // Each byte is widened to unsigned before the shift, so a high top byte does not overflow a
    // signed int; the negative size it yields is refused next.
    const int32_t size = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
    if (size < 0 || size != length - 4)
        return std::nullopt;
    return QByteArrayView(reinterpret_cast<const char *>(data) + 4, size);
}

TandemFrameStream::~TandemFrameStream()
{
    cancel();
}

// Clearing _drop before the call makes a second cancel harmless, such as the destructor's after
// the shared pointer's deleter has already cancelled.
void TandemFrameStream::cancel()
{
    // After the drop the library never calls _onItem for this stream again.
    if (auto drop = std::exchange(_drop, nullptr))
        drop(_handle);
}

// Runs on the library's thread: copy the bytes and hand them to the event loop.
void TandemFrameStream::_onItem(void *context, int32_t kind, const uint8_t *bytes, int32_t length)
{
    // The queued lambdas run after this function has returned, when `bytes` may be gone, so each
    // captures a copy and never the view.
    auto *stream = static_cast<TandemFrameStream *>(context);
    const auto item = TandemArgs::byteListView(bytes, length);
    if (!item) {
        QMetaObject::invokeMethod(stream, [stream] {
            Q_EMIT stream->error(QStringLiteral("tandem_api delivered a malformed item"));
        }, Qt::QueuedConnection);
        return;
    }
    // With kind 0, the item 03 61 62 is emitted as data "ab", while 04 61 goes out whole as a
    // frame. An empty item is a frame too; it is tested first because front() needs a byte.
    if (kind == 0 && !item->isEmpty() && item->front() == kDataFrame) {
        QMetaObject::invokeMethod(stream, [stream, payload = item->sliced(1).toByteArray()] { Q_EMIT stream->data(payload); },
                                  Qt::QueuedConnection);
        return;
    }
    if (kind == 0) {
        QMetaObject::invokeMethod(stream, [stream, frame = item->toByteArray()] { Q_EMIT stream->frame(frame); },
                                  Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(stream, [stream, text = QString::fromUtf8(*item)] { Q_EMIT stream->error(text); },
                              Qt::QueuedConnection);
}

TandemLibWire TandemLibWire::fromExternalLibrary(void *handle)
{
    TandemLibWire wire;
    const auto resolve = [handle](const char *name) {
        void *symbol = dlsym(handle, name);
        // Stops at the first missing symbol, so a wire that is returned has all its pointers set.
        if (!symbol)
            throw TandemError(std::string("tandem_api lacks the entry point ") + name);
        return symbol;
    };
    wire.contentHash = reinterpret_cast<decltype(wire.contentHash)>(resolve("tandem_api_content_hash"));
    wire.sinkNew = reinterpret_cast<decltype(wire.sinkNew)>(resolve("tandem_api_sink_new"));
    wire.sinkDrop = reinterpret_cast<decltype(wire.sinkDrop)>(resolve("tandem_api_sink_drop"));
    wire.call = reinterpret_cast<decltype(wire.call)>(resolve("tandem_api_call"));
    return wire;
}

QFuture<void> TandemLibApiImpl::_call(int32_t function, const TandemArgs &args) const
{
    auto *pending = new PendingCall;
    pending->promise.start();
    // Taken before the call because onResult frees `pending`, possibly before `call` returns;
    // `pending` must not be touched after that.
    QFuture<void> future = pending->promise.future();
    const QByteArray &buffer = args.buffer();
    _wire.call(function, reinterpret_cast<const uint8_t *>(buffer.constData()), int32_t(buffer.size()), &onResult, pending);
    return future;
}

QCoro::Task<void> TandemLibApiImpl::initApp()
{
    co_await _call(kInitApp, TandemArgs());
}

std::shared_ptr<TandemFrameStream> TandemLibApiImpl::restartIpcServer(const QString &path)
{
    // Released possibly from one of its own signals: stop deliveries at once,
    // delete the object from the event loop.
    std::shared_ptr<TandemFrameStream> stream(new TandemFrameStream, [](TandemFrameStream *s) {
        s->cancel();
        s->deleteLater();
    });
    // The library gets a bare pointer that does not keep the stream alive; the cancel in the
    // deleter ends its use.
    stream->_handle = _wire.sinkNew(&TandemFrameStream::_onItem, stream.get());
    stream->_drop = _wire.sinkDrop;
    TandemArgs args;
    // The handle travels as decimal text after the path: handle 7 is written as 01 00 00 00 37.
    args.addText(path).addText(QString::number(stream->_handle));
    // Not awaited: problems starting the server arrive on the stream.
    const QByteArray &buffer = args.buffer();
    _wire.call(kRestartIpcServer, reinterpret_cast<const uint8_t *>(buffer.constData()), int32_t(buffer.size()),
               &ignoreResult, nullptr);
    return stream;
}

// The coroutine keeps `args` until the result arrives, so the buffer outlives the whole call.
QCoro::Task<void> TandemLibApiImpl::sendIpcMessage(QByteArray bytes)
{
    TandemArgs args;
    args.addBytes(bytes);
    co_await _call(kSendIpcMessage, args);
}

// Spares the PendingCall and the coroutine that an awaited send needs; an error status is dropped.
void TandemLibApiImpl::postIpcMessage(const QByteArray &bytes)
{
    TandemArgs args;
    args.addBytes(bytes);
    const QByteArray &buffer = args.buffer();
    _wire.call(kSendIpcMessage, reinterpret_cast<const uint8_t *>(buffer.constData()), int32_t(buffer.size()),
               &ignoreResult, nullptr);
}

QCoro::Task<void> TandemLibApiImpl::stopIpcServer()
{
    co_await _call(kStopIpcServer, TandemArgs());
}

TandemLib::TandemLib(QString libraryName) : _libraryName(std::move(libraryName)) {}

template<>
ServiceSlot<TandemLib> &serviceSlot<TandemLib>()
{
    static ServiceSlot<TandemLib> slot(madeOnFirstUse<TandemLib>);
    return slot;
}

TandemLib &TandemLib::instance()
{
    return serviceSlot<TandemLib>().get();
}

QCoro::Task<void> TandemLib::init()
{
    if (_initStarted)
        throw StateError("TandemLib::init() has already been called");
    // Set before the first suspension, so a second init is refused while initApp is still running.
    // The load, symbol and hash failures below clear it, so init can be tried again after them.
    _initStarted = true;
    const QByteArray fileName = QStringLiteral("lib%1.so").arg(_libraryName).toUtf8();
    void *handle = openBesideApp(fileName);
    if (!handle) {
        _initStarted = false;
        throw TandemError("Cannot load " + fileName.toStdString() + ": " + dlerror());
    }
    TandemLibWire wire;
    try {
        wire = TandemLibWire::fromExternalLibrary(handle);
    } catch (...) {
        _initStarted = false;
        throw;
    }
    // Compared before the library is asked to do anything else, because under another API the call
    // numbers and argument layout could differ.
    const uint32_t libraryHash = wire.contentHash();
    if (libraryHash != TANDEM_API_CONTENT_HASH) {
        _initStarted = false;
        throw StateError(QStringLiteral("tandem_api and its binding are out of step: the library was built from API %1, "
                                        "the binding from %2; rebuild both")
                             .arg(libraryHash, 8, 16, QLatin1Char('0'))
                             .arg(uint32_t(TANDEM_API_CONTENT_HASH), 8, 16, QLatin1Char('0'))
                             .toStdString());
    }
    _api = std::make_unique<TandemLibApiImpl>(wire);
    // _api exists from here on, but api() keeps refusing callers until initApp has finished and
    // _initialized is set.
    co_await _api->initApp();
    _initialized = true;
}

TandemLibApi &TandemLib::api() const
{
    if (!isInitialized())
        throw StateError(notInitializedMessage().toStdString());
    return *_api;
}

std::shared_ptr<TandemFrameStream> restartIpcServer(const QString &path, TandemLib &lib)
{
    return lib.api().restartIpcServer(path);
}

// Not a coroutine itself, so before init the StateError leaves this call directly instead of
// waiting in the returned task.
QCoro::Task<void> sendIpcMessage(QByteArray bytes, TandemLib &lib)
{
    return lib.api().sendIpcMessage(std::move(bytes));
}

void postIpcMessage(const QByteArray &bytes, TandemLib &lib)
{
    lib.api().postIpcMessage(bytes);
}

QCoro::Task<void> stopIpcServer(TandemLib &lib)
{
    return lib.api().stopIpcServer();
}

} // namespace marigold
