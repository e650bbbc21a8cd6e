#pragma once

#include "instance_channel.h"
#include "launch_at_startup.h"
#include "wifi_ssid_plugin.h"
#include "window_ext_plugin.h"

#include <memory>

namespace marigold {

struct InstanceHooks;

// The host program on a Linux desktop: the process outlives its last window,
// the host's channels are served on the process's messenger, every request to
// quit goes to the application, and a second launch reopens the first
// instance's window.
class LinuxHost {
public:
    // Needs the application object.
    LinuxHost();
    ~LinuxHost();
    LinuxHost(const LinuxHost &) = delete;
    LinuxHost &operator=(const LinuxHost &) = delete;

    // What the application's window set-up calls around the single-instance lock.
    [[nodiscard]] InstanceHooks instanceHooks();

private:
    std::unique_ptr<LaunchAtStartupPlugin> _launchAtStartup;
    std::unique_ptr<WifiSsidPlugin> _wifiSsid;
    std::unique_ptr<WindowExtPlugin> _windowExt;
    std::unique_ptr<InstanceChannel> _instance;
};

} // namespace marigold
