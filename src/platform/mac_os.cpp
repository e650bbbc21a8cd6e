/*
 * Finds the network service behind the default route by parsing the output of command-line tools,
 * then extends or restores its list of DNS servers. Reading and updating both begin with the same
 * lookup: the route names an interface, and the service order maps that interface to a service
 * name. They share one saved list, which is filled before a change and consumed by a successful
 * restore. A step that yields nothing ends the operation without changing the system.
 */
#include "platform/mac_os.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "platform/command_runner.h"

#include <QRegularExpression>

namespace marigold {

namespace {

const QString kNetworksetup = QStringLiteral("networksetup");

std::optional<QString> interfaceFromRoute(const QString &output)
{
    const auto lines = output.split(QLatin1Char('\n'));
    QString line;
    for (const auto &candidate : lines) {
        if (candidate.contains(QLatin1String("interface:"))) {
            line = candidate;
            break;
        }
    }
    // "  interface: en0" trims and splits into two pieces, the second being en0. With no such line
    // the empty text splits into a single piece and the result is none.
    const auto pieces = line.trimmed().split(QLatin1Char(' '));
    if (pieces.size() != 2 || pieces[1].isEmpty())
        return std::nullopt;
    return pieces[1];
}

// "Device: en1" must not match the block of "Device: en10".
bool namesDevice(const QString &block, const QString &interface)
{
    // The name is escaped because it becomes part of a pattern, where a dot would otherwise match
    // any character.
    const QRegularExpression device(QStringLiteral("Device: %1(?![\\w.-])").arg(QRegularExpression::escape(interface)));
    return device.match(block).hasMatch();
}

std::optional<QString> serviceFromOrder(const QString &output, const QString &interface)
{
    // Blank lines separate the services. A block pairs a line such as "(1) Wi-Fi" with one that
    // holds "Device: en0", so the device finds the block and the numbered line gives the name.
    const auto blocks = output.split(QStringLiteral("\n\n"));
    QString block;
    for (const auto &candidate : blocks) {
        if (namesDevice(candidate, interface)) {
            block = candidate;
            break;
        }
    }
    if (block.isEmpty())
        return std::nullopt;

    static const QRegularExpression numbered(QStringLiteral("^\\(\\d+\\).*"));
    const auto lines = block.split(QLatin1Char('\n'));
    for (const auto &raw : lines) {
        // Skips headings and the device line. A block marked "(*)" instead of a number has no
        // matching line and gives none.
        if (!numbered.match(raw).hasMatch())
            continue;
        const auto line = raw.trimmed();
        // "(1) USB 10/100 LAN": the name is everything after the number,
        // blanks included.
        const auto blank = line.indexOf(QLatin1Char(' '));
        // In "(1) Wi-Fi" the blank is at index 3 and the name starts at 4. A bare "(1)" has no
        // blank and so no name.
        if (blank < 0)
            return std::nullopt;
        const auto name = line.mid(blank + 1);
        if (name.isEmpty())
            return std::nullopt;
        return name;
    }
    return std::nullopt;
}

} // namespace

// The arguments are taken by value: the coroutine may be suspended while the tool runs, and the
// program name is needed afterwards for the warning. A tool that runs but fails gives none
// silently; only a CommandError is reported.
QCoro::Task<std::optional<QString>> MacOS::_outputOf(QString program, QStringList arguments) const
{
    try {
        const auto result = co_await commandRunner().run(program, std::move(arguments));
        if (!result.succeeded())
            co_return std::nullopt;
        co_return result.output();
    } catch (const CommandError &) {
        _reportUnavailable(program);
        co_return std::nullopt;
    }
}

void MacOS::_reportUnavailable(const QString &program) const
{
    // One flag serves all tools, so after the first warning a different missing tool is not
    // reported.
    if (_reportedUnavailable)
        return;
    _reportedUnavailable = true;
    commonPrint().log(QStringLiteral("System DNS unavailable: %1 not found").arg(program), LogLevel::warning);
}

QCoro::Task<std::optional<QString>> MacOS::defaultServiceName() const
{
    const QStringList routeArguments{QStringLiteral("-n"), QStringLiteral("get"), QStringLiteral("default")};
    const auto route = co_await _outputOf(QStringLiteral("route"), routeArguments);
    if (!route)
        co_return std::nullopt;
    const auto interface = interfaceFromRoute(*route);
    if (!interface)
        co_return std::nullopt;

    const QStringList orderArguments{QStringLiteral("-listnetworkserviceorder")};
    const auto order = co_await _outputOf(kNetworksetup, orderArguments);
    if (!order)
        co_return std::nullopt;
    co_return serviceFromOrder(*order, *interface);
}

// None means the list could not be read; an empty list means no servers are set. Callers rely on
// the difference, as an empty list can be saved and restored.
QCoro::Task<std::optional<QStringList>> MacOS::_readDnsServers(QString service) const
{
    const QStringList arguments{QStringLiteral("-getdnsservers"), service};
    const auto output = co_await _outputOf(kNetworksetup, arguments);
    if (!output)
        co_return std::nullopt;
    const auto text = output->trimmed();
    QStringList servers;
    // The tool answers with this sentence when the list is empty. Without the check it would be
    // taken for a server.
    if (text.startsWith(QLatin1String("There aren't any DNS Servers set on")))
        co_return servers;
    const auto lines = text.split(QLatin1Char('\n'));
    for (const auto &line : lines) {
        const auto server = line.trimmed();
        if (!server.isEmpty())
            servers.append(server);
    }
    co_return servers;
}

void MacOS::_remember(const QStringList &servers)
{
    // A list that holds our resolver is our own change; remembering it would
    // make the restore keep the resolver for good.
    if (!servers.contains(_resolverAddress))
        _savedDnsServers = servers;
}

QCoro::Task<std::optional<QStringList>> MacOS::systemDns()
{
    const auto service = co_await defaultServiceName();
    if (!service)
        co_return std::nullopt;
    auto servers = co_await _readDnsServers(*service);
    if (servers)
        _remember(*servers);
    co_return servers;
}

QCoro::Task<void> MacOS::updateDns(bool restore)
{
    const auto service = co_await defaultServiceName();
    if (!service)
        co_return;

    QStringList servers;
    if (restore) {
        // Nothing was saved, or it has already been put back, so there is nothing to restore.
        if (!_savedDnsServers)
            co_return;
        servers = *_savedDnsServers;
    } else {
        const auto current = co_await _readDnsServers(*service);
        // The set command replaces the whole list, so appending to an unknown one would lose the
        // servers in use.
        if (!current)
            co_return;
        // Makes a repeated call harmless: the resolver is not added twice and the saved list stays
        // as it was.
        if (current->contains(_resolverAddress))
            co_return;
        // Saved before the command runs, so the earlier list is known however the change ends.
        _remember(*current);
        servers = *current;
        servers.append(_resolverAddress);
    }

    QStringList arguments{QStringLiteral("-setdnsservers"), *service};
    // The tool clears the list when given the word Empty. This happens only on a restore, when no
    // servers were set before; the other branch has just appended one.
    if (servers.isEmpty())
        arguments.append(QStringLiteral("Empty"));
    else
        arguments.append(servers);
    try {
        const auto result = co_await commandRunner().run(kNetworksetup, arguments);
        // Once put back, the servers are the user's again: a later restore
        // must not overwrite what the user sets in the meantime.
        if (restore && result.succeeded())
            _savedDnsServers.reset();
    } catch (const CommandError &) {
        _reportUnavailable(kNetworksetup);
    }
}

MacOS &macOS()
{
    static MacOS instance;
    return instance;
}

} // namespace marigold
