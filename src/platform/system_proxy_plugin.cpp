/*
 * Switches the proxies of the enabled macOS network services on or off by running networksetup. A
 * start and a stop follow the same path: take a turn, wait for the run before, list the services,
 * build the commands for all of them, then run these in order. The turns form a chain of
 * completers in which each run waits for its predecessor's and completes its own on leaving.
 * Failures come back as false or none, not as exceptions from the command runner.
 */
#include "platform/system_proxy_plugin.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "platform/command_runner.h"

#include <QFileInfo>

namespace marigold {

namespace {
// The word networksetup takes in place of a domain list to clear it.
const QString kEmpty = QStringLiteral("Empty");

// Ends a run's turn however the run ends.
struct ProxyRunTurn {
    // Copies of a completer share one state, so completing this one wakes the run that waits on
    // the copy returned by _takeTurn.
    Completer<void> done;
    explicit ProxyRunTurn(Completer<void> turn) : done(std::move(turn)) {}
    ProxyRunTurn(const ProxyRunTurn &) = delete;
    ProxyRunTurn &operator=(const ProxyRunTurn &) = delete;
    // Runs on an early co_return and on an exception too. A turn left open would block every later
    // start and stop.
    ~ProxyRunTurn()
    {
        if (!done.isCompleted())
            done.complete();
    }
};
} // namespace

// Returns the completer to wait for and puts a fresh, open one in its place for the caller to
// complete. With a start followed by a stop, the start gets the one completed in the constructor
// and goes ahead, and the stop gets the start's.
Completer<void> SystemProxyPlugin::_takeTurn()
{
    Completer<void> previous = _lastRun;
    _lastRun = Completer<void>{};
    return previous;
}

QCoro::Task<bool> SystemProxyPlugin::startProxy(int port, QStringList bypassDomains)
{
    // A QCoro task runs from the call up to its first wait, so the turn is taken before startProxy
    // returns and the order of calls becomes the order of runs.
    const Completer<void> previous = _takeTurn();
    // Has to copy _lastRun before any co_await, because another call made during a wait would
    // replace it with its own.
    const ProxyRunTurn turn{_lastRun};
    co_await previous;
    const std::optional<QStringList> services = co_await _getNetworkDeviceListWithMacos();
    if (!services)
        co_return false;
    QList<ProxyCommand> commands;
    // With no enabled service the command list stays empty and the result is true, unlike a failed
    // listing, which gives false.
    for (const auto &service : *services)
        commands += _buildMacosStartCommands(service, port, bypassDomains);
    co_return co_await _runCommands(commands);
}

QCoro::Task<bool> SystemProxyPlugin::stopProxy()
{
    const Completer<void> previous = _takeTurn();
    const ProxyRunTurn turn{_lastRun};
    co_await previous;
    const std::optional<QStringList> services = co_await _getNetworkDeviceListWithMacos();
    if (!services)
        co_return false;
    QList<ProxyCommand> commands;
    for (const auto &service : *services)
        commands += _buildMacosStopCommands(service);
    co_return co_await _runCommands(commands);
}

QCoro::Task<bool> SystemProxyPlugin::isExecutable(QString program) const
{
    co_return co_await commandRunner().isExecutable(std::move(program));
}

QCoro::Task<std::optional<QStringList>> SystemProxyPlugin::_getNetworkDeviceListWithMacos()
{
    CommandResult result;
    try {
        const QStringList arguments{QStringLiteral("-listallnetworkservices")};
        result = co_await commandRunner().run(_networksetup, arguments);
    } catch (const CommandError &) {
        // No networksetup here: nothing can be switched, and nothing was.
        if (!_reportedUnavailable) {
            _reportedUnavailable = true;
            commonPrint().log(QStringLiteral("System proxy unavailable: networksetup not found"), LogLevel::warning);
        }
        co_return std::nullopt;
    }
    if (!result.succeeded())
        co_return std::nullopt;

    QStringList services;
    const auto lines = result.output().split(QLatin1Char('\n'));
    for (const auto &raw : lines) {
        const auto line = raw.trimmed();
        // The heading line, and disabled services marked with an asterisk.
        if (line.isEmpty() || line.startsWith(QLatin1String("An asterisk ")) || line.startsWith(QLatin1Char('*')))
            continue;
        // A name with spaces stays one list entry and later one argument, so it needs no quoting.
        services.append(line);
    }
    co_return services;
}

// Gives seven commands for each service, so two services make fourteen. Each address is set before
// its proxy is switched on, so that the state command acts on the new host and port.
QList<ProxyCommand> SystemProxyPlugin::_buildMacosStartCommands(const QString &service, int port,
                                                                const QStringList &bypassDomains) const
{
    const auto host = QString::fromLatin1(kProxyHost);
    const auto portText = QString::number(port);
    QStringList bypass{QStringLiteral("-setproxybypassdomains"), service};
    // Replaces domains left from an earlier start; leaving the command without a value would not
    // clear them.
    if (bypassDomains.isEmpty())
        bypass.append(kEmpty);
    else
        bypass.append(bypassDomains);
    return {
        {_networksetup, {QStringLiteral("-setwebproxy"), service, host, portText}},
        {_networksetup, {QStringLiteral("-setwebproxystate"), service, QStringLiteral("on")}},
        {_networksetup, {QStringLiteral("-setsecurewebproxy"), service, host, portText}},
        {_networksetup, {QStringLiteral("-setsecurewebproxystate"), service, QStringLiteral("on")}},
        {_networksetup, {QStringLiteral("-setsocksfirewallproxy"), service, host, portText}},
        {_networksetup, {QStringLiteral("-setsocksfirewallproxystate"), service, QStringLiteral("on")}},
        {_networksetup, bypass},
    };
}

// Also switches off automatic proxy configuration, which the start commands leave alone. Host and
// port stay stored in the system; only the states and the bypass list are reset.
QList<ProxyCommand> SystemProxyPlugin::_buildMacosStopCommands(const QString &service) const
{
    const auto off = QStringLiteral("off");
    return {
        {_networksetup, {QStringLiteral("-setautoproxystate"), service, off}},
        {_networksetup, {QStringLiteral("-setwebproxystate"), service, off}},
        {_networksetup, {QStringLiteral("-setsecurewebproxystate"), service, off}},
        {_networksetup, {QStringLiteral("-setsocksfirewallproxystate"), service, off}},
        {_networksetup, {QStringLiteral("-setproxybypassdomains"), service, kEmpty}},
    };
}

// The list is taken by value so that the coroutine owns it, and the loop's references stay valid
// across each wait. Commands that ran before a failure keep their effect, and later services are
// not reached.
QCoro::Task<bool> SystemProxyPlugin::_runCommands(QList<ProxyCommand> commands) const
{
    // One at a time, in order; the first failure ends the run.
    for (const auto &command : commands) {
        try {
            const auto result = co_await commandRunner().run(command.path, command.arguments);
            if (!result.succeeded())
                co_return false;
        } catch (const std::exception &) {
            co_return false;
        }
    }
    co_return true;
}

QString SystemProxyPlugin::defaultNetworksetupPath()
{
    const QString system = QString::fromLatin1(kNetworksetupPath);
    return QFileInfo::exists(system) ? system : QStringLiteral("networksetup");
}

SystemProxyPlugin &proxy()
{
    static SystemProxyPlugin instance;
    return instance;
}

} // namespace marigold
