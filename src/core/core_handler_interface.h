#pragma once

#include "common/common_print.h"
#include "common/completer.h"
#include "common/scheduler.h"
#include "common/timing.h"
#include "core/state_error.h"
#include "models/core_message.h"

#include <QString>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace marigold {

// Every typed core operation, built on one generic request. An operation that
// gets no reply (no core within the connect wait, a time-out, a shutdown in
// between, or a reply of the wrong shape) yields its neutral value; the four
// configuration calls throw StateError instead.
class CoreHandlerInterface {
public:
    static constexpr std::chrono::milliseconds kConnectWait = std::chrono::seconds(10);
    static constexpr std::chrono::milliseconds kDelayTestWait = std::chrono::seconds(6);
    static constexpr int kDelayTestCoreTimeoutMs = 5000;

    // Tells whether a reply fits the waiting operation; keeps what it read,
    // taking the reply's data over (large replies are never copied).
    using ReplyFilter = std::function<bool(ActionResult &&)>;

    virtual ~CoreHandlerInterface() = default;

    QCoro::Task<bool> init(InitParams params);
    QCoro::Task<bool> isInit();
    QCoro::Task<bool> forceGc();
    QCoro::Task<QString> validateConfig(QString path);
    QCoro::Task<QString> updateConfig(UpdateParams params);
    QCoro::Task<Result<Json>> getConfig(QString path);
    QCoro::Task<ProxiesData> getProxies();
    QCoro::Task<QString> changeProxy(ChangeProxyParams params);
    QCoro::Task<QString> getTraffic(bool onlyStatisticsProxy);
    QCoro::Task<QString> getTotalTraffic(bool onlyStatisticsProxy);
    void resetTraffic();
    QCoro::Task<QString> asyncTestDelay(QString testUrl, QString proxyName);
    QCoro::Task<bool> closeConnections();
    QCoro::Task<bool> resetConnections();
    QCoro::Task<QString> getExternalProviders();
    QCoro::Task<QString> getExternalProvider(QString name);
    void startLog();
    void stopLog();
    QCoro::Task<bool> startListener();
    QCoro::Task<bool> stopListener();
    QCoro::Task<QString> getMemory();
    QCoro::Task<bool> crash();
    QCoro::Task<QString> setupConfig(SetupParams params);
    QCoro::Task<QString> deleteFile(QString path);

    // The reply as an operation expecting T reads it, or none when its data
    // has another shape. Only getConfig (T = Result) looks at the code.
    template<typename T>
    [[nodiscard]] static std::optional<T> parasResult(ActionResult result);

    // The current connected signal of the link to the core.
    [[nodiscard]] virtual Completer<void> completer() const = 0;

    // Sends the request and waits for a reply that `accept` takes, at most the
    // time-out (180 s when none): true when one came, false otherwise.
    virtual QCoro::Task<bool> invoke(ActionMethod method, Json data, std::optional<std::chrono::milliseconds> timeout,
                                     ReplyFilter accept) = 0;

protected:
    [[nodiscard]] virtual Scheduler &scheduler() const = 0;

    // Waits for the core's connection first (at most kConnectWait; nothing is
    // sent when it does not come), then for the reply.
    template<typename T>
    QCoro::Task<std::optional<T>> _invoke(ActionMethod method, Json data = nullptr,
                                          std::optional<std::chrono::milliseconds> timeout = std::nullopt);

private:
    // Fires the request; nobody waits for the reply.
    void _invokeDetached(ActionMethod method);
    QCoro::Task<bool> _waitForConnection(ActionMethod method);
};

template<typename T>
std::optional<T> CoreHandlerInterface::parasResult(ActionResult result)
{
    Json &data = result.data;
    if constexpr (std::is_same_v<T, Result<Json>>) {
        Result<Json> value = std::move(result).toResult();
        if (value.isSuccess() && !(value.data && value.data->is_object()))
            return std::nullopt;
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!data.is_boolean())
            return std::nullopt;
        return data.get<bool>();
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!data.is_string())
            return std::nullopt;
        return QString::fromStdString(data.get_ref<const std::string &>());
    } else if constexpr (std::is_same_v<T, Json>) {
        return std::move(data);
    } else {
        if (!data.is_object())
            return std::nullopt;
        try {
            if constexpr (std::is_same_v<T, ProxiesData>)
                return readProxiesData(std::move(data));
            else
                return fromJson<T>(data);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
}

template<typename T>
QCoro::Task<std::optional<T>> CoreHandlerInterface::_invoke(ActionMethod method, Json data,
                                                            std::optional<std::chrono::milliseconds> timeout)
{
    if (!co_await _waitForConnection(method))
        co_return std::nullopt;
    // The filter runs once per reply with this id; the accepted value stays here.
    auto slot = std::make_shared<std::optional<T>>();
    ReplyFilter accept = [slot](ActionResult &&result) {
        *slot = parasResult<T>(std::move(result));
        return slot->has_value();
    };
    const bool replied = co_await invoke(method, std::move(data), timeout, std::move(accept));
    if (!replied)
        co_return std::nullopt;
    co_return std::move(*slot);
}

} // namespace marigold
