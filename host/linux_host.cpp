#include "linux_host.h"

#include "managers/link_manager.h"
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

namespace {

// The link this launch was given (the desktop entry passes it as %u), if any.
std::optional<QString> launchLink()
{
    return LinkManager::appLinkArgument(QApplication::arguments().mid(1));
}

} // namespace

InstanceHooks LinuxHost::instanceHooks()
{
    InstanceHooks hooks;
    hooks.locked = [this] {
        // A handed-over link comes with the window, where its answer shows.
        _instance->listen(reopenWindows, [](const QString &link) {
            appLinkSource().deliver(link);
            reopenWindows();
        });
        // This launch's own link waits for the listener like any other.
        if (const std::optional<QString> link = launchLink())
            appLinkSource().deliver(*link);
    };
    hooks.secondInstance = [this] {
        if (const std::optional<QString> link = launchLink())
            (void)_instance->sendLink(*link);
        else
            (void)_instance->requestReopen();
    };
    return hooks;
}

} // namespace marigold
