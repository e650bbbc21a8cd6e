/*
 * Turns each typed core operation into a request through _invoke, which waits for the connection,
 * sends, and gives an optional of the expected type. The wrappers differ in what an empty optional
 * becomes: false, an empty text, an empty record, a failed delay, or an exception. Operations that
 * return void start the request and do not wait for its outcome. No state is kept here; the
 * connected signal, the scheduler and the sending come from the virtual methods.
 */
#include "core/core_handler_interface.h"

#include "core/tandem_lib.h"
#include "models/enums.h"

namespace marigold {

namespace {

// Gives a bare JSON string, not an object, holding the text as UTF-8.
Json textData(const QString &text)
{
    return Json(text.toStdString());
}

// Only a missing reply throws. An empty text is a reply like any other and is returned, so callers
// can tell the two apart.
QString requireReply(const std::optional<QString> &reply, const char *message)
{
    if (!reply)
        throw StateError(message);
    return *reply;
}

} // namespace

// True means the request may be sent. A time-out is logged with the method's name, while a closed
// link gives false without a log line here.
QCoro::Task<bool> CoreHandlerInterface::_waitForConnection(ActionMethod method)
{
    const Completer<void> current = completer();
    // Skips the timed wait when the core is already connected.
    if (current.isCompleted())
        co_return true;
    // A signal replaced meanwhile hands this wait on to its replacement.
    bool connected = false;
    try {
        const Timed<void> wait = co_await withTimeout(current, kConnectWait, scheduler());
        connected = !wait.timedOut();
    } catch (const TandemError &) {
        co_return false; // the link closed: nothing will be sent
    }
    if (!connected)
        commonPrint().log(QStringLiteral("Invoke pre %1 timeout no core connection within %2 ms")
                              .arg(enumName(method))
                              .arg(kConnectWait.count()),
                          LogLevel::error);
    co_return connected;
}

// Asks for Json because parasResult takes data of any shape for that type, so no reply is rejected
// for its form. The connection wait still applies, but inside the detached task, so the caller is
// not held up.
void CoreHandlerInterface::_invokeDetached(ActionMethod method)
{
    detachTask(_invoke<Json>(method), QStringLiteral("Core request ") + enumName(method));
}

QCoro::Task<bool> CoreHandlerInterface::init(InitParams params)
{
    const auto reply = co_await _invoke<bool>(ActionMethod::initVozid, encodeParams(params));
    // False covers both a refusal by the core and no usable reply; the caller cannot tell which.
    co_return reply.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::isInit()
{
    const auto reply = co_await _invoke<bool>(ActionMethod::getIsInit);
    co_return reply.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::forceGc()
{
    const auto reply = co_await _invoke<bool>(ActionMethod::forceGc);
    co_return reply.value_or(false);
}

QCoro::Task<QString> CoreHandlerInterface::validateConfig(QString path)
{
    const auto reply = co_await _invoke<QString>(ActionMethod::validateConfig, textData(path));
    co_return requireReply(reply, "Configuration validation did not receive a core response");
}

QCoro::Task<QString> CoreHandlerInterface::updateConfig(UpdateParams params)
{
    const auto reply = co_await _invoke<QString>(ActionMethod::updateConfig, encodeParams(params));
    co_return requireReply(reply, "Configuration update did not receive a core response");
}

// The Result carries a failure reported by the core back to the caller; the exception is kept for
// the case where no usable reply came. The move avoids copying what may be a large profile.
QCoro::Task<Result<Json>> CoreHandlerInterface::getConfig(QString path)
{
    auto reply = co_await _invoke<Result<Json>>(ActionMethod::getConfig, textData(path));
    if (!reply)
        throw StateError("Configuration read did not receive a core response");
    co_return std::move(*reply);
}

QCoro::Task<ProxiesData> CoreHandlerInterface::getProxies()
{
    auto reply = co_await _invoke<ProxiesData>(ActionMethod::getProxies);
    co_return reply ? std::move(*reply) : ProxiesData{};
}

QCoro::Task<QString> CoreHandlerInterface::changeProxy(ChangeProxyParams params)
{
    const auto reply = co_await _invoke<QString>(ActionMethod::changeProxy, encodeParams(params));
    // An empty text also stands for no reply, so on its own it does not prove that the core
    // handled the change.
    co_return reply.value_or(QString());
}

QCoro::Task<QString> CoreHandlerInterface::getTraffic(bool onlyStatisticsProxy)
{
    const auto reply = co_await _invoke<QString>(ActionMethod::getTraffic, Json(onlyStatisticsProxy));
    co_return reply.value_or(QString());
}

QCoro::Task<QString> CoreHandlerInterface::getTotalTraffic(bool onlyStatisticsProxy)
{
    const auto reply = co_await _invoke<QString>(ActionMethod::getTotalTraffic, Json(onlyStatisticsProxy));
    co_return reply.value_or(QString());
}

void CoreHandlerInterface::resetTraffic()
{
    _invokeDetached(ActionMethod::resetTraffic);
}

// The strings are taken by value because the coroutine suspends before it uses them again for the
// fallback; references could dangle by then.
QCoro::Task<QString> CoreHandlerInterface::asyncTestDelay(QString testUrl, QString proxyName)
{
    Json params = Json::object();
    params["proxy-name"] = proxyName.toStdString();
    params["timeout"] = kDelayTestCoreTimeoutMs;
    params["test-url"] = testUrl.toStdString();
    // The parameters travel as JSON text inside a JSON string, hence the dump. The core gets 5000
    // ms for the test and the reply 6 s, which leaves 1 s for the answer to come back. The
    // connection wait is counted separately, so the call can take about 10 + 6 = 16 s.
    const auto reply = co_await _invoke<QString>(ActionMethod::asyncTestDelay, Json(params.dump()), kDelayTestWait);
    if (reply)
        co_return *reply;
    // With no reply, a delay of -1 is encoded as JSON text, so the caller can decode this result
    // as a Delay too.
    const Delay none{proxyName, testUrl, -1};
    co_return QString::fromStdString(toJson(none).dump());
}

QCoro::Task<bool> CoreHandlerInterface::closeConnections()
{
    const auto reply = co_await _invoke<bool>(ActionMethod::closeConnections);
    co_return reply.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::resetConnections()
{
    const auto reply = co_await _invoke<bool>(ActionMethod::resetConnections);
    co_return reply.value_or(false);
}

QCoro::Task<QString> CoreHandlerInterface::getExternalProviders()
{
    const auto reply = co_await _invoke<QString>(ActionMethod::getExternalProviders);
    co_return reply.value_or(QString());
}

QCoro::Task<QString> CoreHandlerInterface::getExternalProvider(QString name)
{
    const auto reply = co_await _invoke<QString>(ActionMethod::getExternalProvider, textData(name));
    co_return reply.value_or(QString());
}

void CoreHandlerInterface::startLog()
{
    _invokeDetached(ActionMethod::startLog);
}

void CoreHandlerInterface::stopLog()
{
    _invokeDetached(ActionMethod::stopLog);
}

QCoro::Task<bool> CoreHandlerInterface::startListener()
{
    const auto reply = co_await _invoke<bool>(ActionMethod::startListener);
    co_return reply.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::stopListener()
{
    const auto reply = co_await _invoke<bool>(ActionMethod::stopListener);
    // False here does not show that the listener is still running, since a lost reply gives the
    // same value.
    co_return reply.value_or(false);
}

QCoro::Task<QString> CoreHandlerInterface::getMemory()
{
    const auto reply = co_await _invoke<QString>(ActionMethod::getMemory);
    co_return reply.value_or(QString());
}

QCoro::Task<bool> CoreHandlerInterface::crash()
{
    const auto reply = co_await _invoke<bool>(ActionMethod::crash);
    co_return reply.value_or(false);
}

// No time-out is passed, so the 180 s default applies after the connection wait: a connected core
// that stays silent can hold the caller that long before the exception.
QCoro::Task<QString> CoreHandlerInterface::setupConfig(SetupParams params)
{
    const auto reply = co_await _invoke<QString>(ActionMethod::setupConfig, encodeParams(params));
    co_return requireReply(reply, "Configuration setup did not receive a core response");
}

QCoro::Task<QString> CoreHandlerInterface::deleteFile(QString path)
{
    const auto reply = co_await _invoke<QString>(ActionMethod::deleteFile, textData(path));
    // A missing reply is not raised as an error here, unlike in setupConfig; it comes back as an
    // empty text.
    co_return reply.value_or(QString());
}

} // namespace marigold
