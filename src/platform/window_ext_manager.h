#pragma once

#include <QList>

namespace marigold {

class MethodChannel;

// Told when the host program passes on a request to quit.
class WindowExtListener {
public:
    virtual ~WindowExtListener() = default;
    virtual void onShouldTerminate() {}
};

// The application's end of the host's channel "window_ext": "shouldTerminate"
// reaches every listener in the order they were added; "taskbarCreated" and
// any other method change nothing.
class WindowExtManager {
public:
    static constexpr auto kChannel = "window_ext";

    WindowExtManager();
    ~WindowExtManager();
    WindowExtManager(const WindowExtManager &) = delete;
    WindowExtManager &operator=(const WindowExtManager &) = delete;

    void addListener(WindowExtListener *listener);
    void removeListener(WindowExtListener *listener);

private:
    void _shouldTerminate();

    QList<WindowExtListener *> _listeners;
};

// Made on first use, which installs the channel's handler.
WindowExtManager &windowExtManager();

} // namespace marigold
