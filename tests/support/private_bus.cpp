/*
 * Writes a bus configuration into a temporary folder, starts dbus-daemon on it and takes the
 * address from the daemon's first output line. A failure on the way leaves the address empty,
 * which is what started() tests. Connections are opened by name on that address and closed before
 * the daemon is stopped.
 */
#include "support/private_bus.h"

#include <QDBusConnection>
#include <QFile>

namespace marigold::test {

PrivateBus::PrivateBus()
{
    const QString config = _dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(_dir.path())
                   .toUtf8());
    file.close();
    // Without a fork the daemon stays this QProcess's own child, so the destructor's terminate()
    // reaches it.
    _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address")});
    if (!_daemon.waitForStarted(10000))
        return;
    // Output may arrive in pieces, so this waits for a whole line, giving up after 10 seconds
    // without new data.
    while (!_daemon.canReadLine() && _daemon.waitForReadyRead(10000)) {
    }
    _address = QString::fromUtf8(_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Qt keeps named connections in a process-wide table until they are disconnected by name.
    for (const QString &name : std::as_const(_connections))
        QDBusConnection::disconnectFromBus(name);
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.terminate();
        if (!_daemon.waitForFinished(5000)) {
            _daemon.kill();
            _daemon.waitForFinished();
        }
    }
}

QString PrivateBus::connect(const QString &name)
{
    QDBusConnection::connectToBus(_address, name);
    _connections << name;
    return name;
}

} // namespace marigold::test
