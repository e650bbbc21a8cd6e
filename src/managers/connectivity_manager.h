#pragma once

#include "common/lifetime.h"

#include <QList>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace marigold {

class StateContainer;
class WifiSsidManager;

enum class ConnectionKind { wifi, ethernet, mobile, bluetooth, other, none };
[[nodiscard]] QString connectionKindName(ConnectionKind kind);

// The operating system's connectivity as a stream of connection-kind lists;
// a list is passed on only when it differs from the one before.
class ConnectivitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void publish(const QList<ConnectionKind> &kinds);

Q_SIGNALS:
    void changed(const QList<ConnectionKind> &kinds);

private:
    std::optional<QList<ConnectionKind>> _last;
};

// The connectivity Qt reports (NetworkManager on Linux). Without a backend it
// publishes nothing.
class NetworkInformationSource final : public ConnectivitySource {
    Q_OBJECT
public:
    explicit NetworkInformationSource(QObject *parent = nullptr);

    [[nodiscard]] bool isAvailable() const { return _available; }

private:
    void _refresh();

    bool _available = false;
};

// Keeps the current Wi-Fi name in its cell and tells the application root
// about every change of connectivity. A Wi-Fi name is applied only while no
// later change came in, so a late answer never brings back a network that
// was left.
class ConnectivityManager : public QObject {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QList<ConnectionKind> &)>;

    ConnectivityManager(StateContainer &container, ConnectivitySource &source, WifiSsidManager &wifi,
                        OnChanged onConnectivityChanged, QObject *parent = nullptr);

private:
    void _onChanged(const QList<ConnectionKind> &kinds);

    QCoro::Task<void> _readSsid(LifeGuard life);

    StateContainer &_container;
    WifiSsidManager &_wifi;
    OnChanged _onConnectivityChanged;
    // Every change begins a generation: a name that arrives after a later change is stale.
    Lifetime _life;
};

} // namespace marigold
