#pragma once

#include <QString>

namespace marigold {

class Messenger;

// Launch at login on a freedesktop session: an autostart entry
// "MARIGOLD.desktop" under $XDG_CONFIG_HOME/autostart (~/.config when unset)
// that starts this executable.
class XdgAutostart {
public:
    explicit XdgAutostart(QString executable);

    [[nodiscard]] QString entryPath() const;
    // True while our entry is there and not hidden.
    [[nodiscard]] bool isEnabled() const;
    // A failure is logged, not reported: the channel's reply stays empty.
    void setEnabled(bool enabled) const;
    // The entry's text: Exec quoted as the desktop entry format asks.
    [[nodiscard]] static QString entryText(const QString &executable);

private:
    QString _executable;
};

// The host's channel "launch_at_startup".
class LaunchAtStartupPlugin {
public:
    static constexpr auto kChannel = "launch_at_startup";

    LaunchAtStartupPlugin(Messenger &messenger, XdgAutostart service);
    ~LaunchAtStartupPlugin();
    LaunchAtStartupPlugin(const LaunchAtStartupPlugin &) = delete;
    LaunchAtStartupPlugin &operator=(const LaunchAtStartupPlugin &) = delete;

private:
    Messenger &_messenger;
    XdgAutostart _service;
};

} // namespace marigold
