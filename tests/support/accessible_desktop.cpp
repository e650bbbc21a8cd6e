#include "support/accessible_desktop.h"

#include <QFileInfo>

namespace marigold::test {

namespace {

const QString kBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

} // namespace

AccessibleDesktop::AccessibleDesktop()
{
    if (!available() || !_xvfb.started() || !_bus.started())
        return;
    _launcher.setProcessEnvironment(environment());
    _launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _launcher.start(kBusLauncher, {QStringLiteral("--launch-immediately")});
    _launcher.waitForStarted(10000);
}

AccessibleDesktop::~AccessibleDesktop()
{
    if (_launcher.state() == QProcess::NotRunning)
        return;
    _launcher.terminate();
    if (!_launcher.waitForFinished(5000)) {
        _launcher.kill();
        _launcher.waitForFinished(5000);
    }
}

bool AccessibleDesktop::available()
{
    return QFileInfo(kBusLauncher).isExecutable();
}

bool AccessibleDesktop::started() const
{
    return _launcher.state() == QProcess::Running;
}

QProcessEnvironment AccessibleDesktop::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _xvfb.display());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _bus.address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

} // namespace marigold::test
