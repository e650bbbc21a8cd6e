#pragma once

#include "common/completer.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <QList>

#include <optional>

namespace marigold {

// What the proxy manager and the exit path need of the operating system's
// proxy settings.
class ProxyPlatform {
public:
    virtual ~ProxyPlatform() = default;
    // True when every command succeeded; false where the tools are missing.
    [[nodiscard]] virtual QCoro::Task<bool> startProxy(int port, QStringList bypassDomains) = 0;
    [[nodiscard]] virtual QCoro::Task<bool> stopProxy() = 0;
};

// One program run directly with its argument list, never through a shell.
struct ProxyCommand {
    QString path;
    QStringList arguments;

    bool operator==(const ProxyCommand &) const = default;
};

// Sets and clears the web, secure web and SOCKS proxy of every enabled
// network service with `networksetup`. Runs go one at a time, in the order
// they were asked for: the exit's stop must land after a start that is still
// under way, or the system would be left pointing at a closed port.
class SystemProxyPlugin : public ProxyPlatform {
public:
    static constexpr auto kNetworksetupPath = "/usr/sbin/networksetup";
    static constexpr auto kProxyHost = "127.0.0.1";

    SystemProxyPlugin() { _lastRun.complete(); }

    [[nodiscard]] QCoro::Task<bool> startProxy(int port, QStringList bypassDomains) override;
    [[nodiscard]] QCoro::Task<bool> stopProxy() override;

    // Whether a program is found on the search path (`which`).
    [[nodiscard]] QCoro::Task<bool> isExecutable(QString program) const;

    [[nodiscard]] QString networksetupPath() const { return _networksetup; }
    // The system's tool where it is installed; elsewhere the one on the search
    // path, as the DNS commands find theirs.
    [[nodiscard]] static QString defaultNetworksetupPath();
    // Tests point this at a stand-in.
    void setNetworksetupPath(QString path) { _networksetup = std::move(path); }

private:
    // None when networksetup is missing or fails.
    [[nodiscard]] QCoro::Task<std::optional<QStringList>> _getNetworkDeviceListWithMacos();
    [[nodiscard]] QList<ProxyCommand> _buildMacosStartCommands(const QString &service, int port,
                                                               const QStringList &bypassDomains) const;
    [[nodiscard]] QList<ProxyCommand> _buildMacosStopCommands(const QString &service) const;
    // Only with a list that outlives the run.
    [[nodiscard]] QCoro::Task<bool> _runCommands(QList<ProxyCommand> commands) const;

    // Completed once the latest run asked for has ended.
    [[nodiscard]] Completer<void> _takeTurn();

    QString _networksetup = defaultNetworksetupPath();
    Completer<void> _lastRun;
    bool _reportedUnavailable = false;
};

// The one instance the application uses.
SystemProxyPlugin &proxy();

} // namespace marigold
