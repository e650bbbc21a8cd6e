#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace marigold {

// The DNS servers of the default network service, switched with `route` and
// `networksetup` while the proxy runs with TUN.
class MacOS {
public:
    // The public resolver appended to the system's DNS servers.
    static constexpr auto kDefaultResolverAddress = "1.1.1.1";

    // Without restore: saves the current servers and appends the resolver.
    // With restore: puts the saved servers back.
    QCoro::Task<void> updateDns(bool restore);

    // The DNS servers of the default service (empty when none are set), or
    // none without a default service. Remembered for a later restore.
    [[nodiscard]] QCoro::Task<std::optional<QStringList>> systemDns();
    [[nodiscard]] QCoro::Task<std::optional<QString>> defaultServiceName() const;

    [[nodiscard]] const std::optional<QStringList> &savedDnsServers() const { return _savedDnsServers; }

    [[nodiscard]] QString resolverAddress() const { return _resolverAddress; }
    void setResolverAddress(QString address) { _resolverAddress = std::move(address); }

private:
    // The standard output of a tool, or none when it is missing (told once) or failed.
    [[nodiscard]] QCoro::Task<std::optional<QString>> _outputOf(QString program, QStringList arguments) const;
    void _reportUnavailable(const QString &program) const;
    [[nodiscard]] QCoro::Task<std::optional<QStringList>> _readDnsServers(QString service) const;
    void _remember(const QStringList &servers);

    std::optional<QStringList> _savedDnsServers;
    QString _resolverAddress = QString::fromLatin1(kDefaultResolverAddress);
    mutable bool _reportedUnavailable = false;
};

MacOS &macOS();

} // namespace marigold
