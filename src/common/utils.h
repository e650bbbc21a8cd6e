#pragma once

#include "common/errors.h"
#include "common/service.h"

#include <QHostAddress>
#include <QKeyCombination>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace marigold {

// One network interface as the local-address choice sees it.
struct NetworkInterfaceInfo {
    QString name;
    QList<QHostAddress> addresses;
};

[[nodiscard]] bool isWifi(const NetworkInterfaceInfo &interface);
[[nodiscard]] bool includesIPv4(const NetworkInterfaceInfo &interface);

// A Content-Disposition value whose percent encoding is malformed.
struct DispositionError : Error {
    using Error::Error;
};

// Small stateless services: ids, label numbering, the local
// address, download names and exported file names.
class Utils {
public:
    using MicrosClock = std::function<qint64()>;

    // A short unique text: the time in microseconds followed by 8 letters a-z.
    [[nodiscard]] QString id() const;
    // A random version-4 UUID, lower case.
    [[nodiscard]] QString uuidV4() const;

    // "Work" -> "Work(1)", "Work(9)" -> "Work(10)".
    [[nodiscard]] QString getOverwriteLabel(const QString &label) const;
    // The first address of the preferred interface (Wi-Fi, then IPv4), or "".
    [[nodiscard]] QString getLocalIpAddress() const;
    [[nodiscard]] static QString localIpAddressOf(QList<NetworkInterfaceInfo> interfaces);
    // The file name a Content-Disposition value gives; throws DispositionError
    // on malformed percent encoding.
    [[nodiscard]] std::optional<QString> getFileNameForDisposition(const std::optional<QString> &value) const;
    [[nodiscard]] QString generateRandomString() const;
    [[nodiscard]] QString getBackupFileName() const;
    [[nodiscard]] QString logFile() const;
    [[nodiscard]] QKeyCombination controlSingleActivator() const;

    void setClock(MicrosClock clock) { _clock = std::move(clock); }

private:
    [[nodiscard]] qint64 _nowMicros() const;

    MicrosClock _clock;
};

template<>
ServiceSlot<Utils> &serviceSlot<Utils>();

Utils &utils();

namespace detail {
template<typename T>
struct TaskValue {
    using type = T;
};
template<typename T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};
} // namespace detail

// Awaits whatever fn returns (a value or a task) and hands it on.
template<typename F, typename R = typename detail::TaskValue<std::invoke_result_t<F>>::type>
QCoro::Task<R> handleWatch(F fn)
{
    if constexpr (std::is_same_v<std::invoke_result_t<F>, QCoro::Task<R>>) {
        co_return co_await fn();
    } else if constexpr (std::is_void_v<R>) {
        fn();
        co_return;
    } else {
        co_return fn();
    }
}

} // namespace marigold
