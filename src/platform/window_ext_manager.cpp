/*
 * Routes "shouldTerminate" calls from the host's channel to the registered listeners. The handler
 * set at construction captures this object, so the destructor puts an empty one in its place.
 * Listeners are held as plain pointers and must be removed before they die.
 */
#include "platform/window_ext_manager.h"

#include "platform/method_channel.h"

namespace marigold {

WindowExtManager::WindowExtManager()
{
    MethodChannel(QString::fromLatin1(kChannel)).setMethodCallHandler([this](const MethodCall &call) {
        if (call.method == QLatin1String("shouldTerminate"))
            _shouldTerminate();
        return MethodResult::success();
    });
}

WindowExtManager::~WindowExtManager()
{
    MethodChannel(QString::fromLatin1(kChannel)).setMethodCallHandler({});
}

void WindowExtManager::addListener(WindowExtListener *listener)
{
    if (listener && !_listeners.contains(listener))
        _listeners.append(listener);
}

void WindowExtManager::removeListener(WindowExtListener *listener)
{
    _listeners.removeAll(listener);
}

void WindowExtManager::_shouldTerminate()
{
    // A listener may remove itself (or another) while it is told.
    const QList<WindowExtListener *> listeners = _listeners;
    for (WindowExtListener *listener : listeners) {
        // The loop runs over a copy, so a listener removed by an earlier one is skipped here
        // before its pointer is used.
        if (_listeners.contains(listener))
            listener->onShouldTerminate();
    }
}

WindowExtManager &windowExtManager()
{
    static WindowExtManager instance;
    return instance;
}

} // namespace marigold
