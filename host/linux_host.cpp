#include "linux_host.h"

#include "managers/window.h"
#include "platform/method_channel.h"
#include "platform/single_instance_lock.h"

#include <QApplication>
#include <QFileInfo>

namespace marigold {

LinuxHost::LinuxHost()
{
    // The tray keeps the program running when the window is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    _launchAtStartup = std::make_unique<LaunchAtStartupPlugin>(
        messenger(), XdgAutostart(QFileInfo(QApplication::applicationFilePath()).canonicalFilePath()));
    _wifiSsid = std::make_unique<WifiSsidPlugin>(messenger(), NetworkManagerSsid());
    _windowExt = std::make_unique<WindowExtPlugin>(messenger());
    _instance = std::make_unique<InstanceChannel>(InstanceChannel::socketPathFor(singleInstanceLock().path()));
}

LinuxHost::~LinuxHost() = default;

InstanceHooks LinuxHost::instanceHooks()
{
    InstanceHooks hooks;
    hooks.locked = [this] { _instance->listen(reopenWindows); };
    hooks.secondInstance = [this] { (void)_instance->requestReopen(); };
    return hooks;
}

} // namespace marigold
