/*
 * Separates the sender of a core event from those who react to it: sendEvent only appends and asks
 * the event loop for a drain, and the drain decodes each event once and hands the value to the
 * registered listeners in turn. Data that cannot be read costs that one event, and a standard
 * exception from a listener costs only that listener's call. The queue, the flag and the listener
 * list have no lock, so callers must keep to this object's thread.
 */
#include "core/core_event_manager.h"

#include "common/common_print.h"

#include <functional>

namespace marigold {

void CoreEventListener::onLog(const Log &) {}
void CoreEventListener::onDelay(const Delay &) {}
void CoreEventListener::onRequest(const TrackerInfo &) {}
void CoreEventListener::onLoaded(const QString &) {}
void CoreEventListener::onCrash(const QString &) {}

namespace {

// Any other JSON type, null included, raises an error that the catch in _dispatch turns into a log
// line.
QString eventTextOf(const Json &data)
{
    if (data.is_string())
        return QString::fromStdString(data.get<std::string>());
    throwWrongType("String", data);
}

} // namespace

CoreEventManager::CoreEventManager(QObject *parent) : QObject(parent) {}

template<>
ServiceSlot<CoreEventManager> &serviceSlot<CoreEventManager>()
{
    static ServiceSlot<CoreEventManager> slot(madeOnFirstUse<CoreEventManager>);
    return slot;
}

CoreEventManager &coreEventManager()
{
    return serviceSlot<CoreEventManager>().get();
}

void CoreEventManager::sendEvent(CoreEvent event)
{
    _queue.append(std::move(event));
    // One pending drain serves every event sent before it runs: three sends in a row append three
    // entries but post a single call.
    if (_drainScheduled)
        return;
    _drainScheduled = true;
    QMetaObject::invokeMethod(this, [this] { _drain(); }, Qt::QueuedConnection);
}

void CoreEventManager::addListener(CoreEventListener *listener)
{
    if (listener && !_listeners.contains(listener))
        _listeners.append(listener);
}

void CoreEventManager::removeListener(CoreEventListener *listener)
{
    _listeners.removeAll(listener);
}

bool CoreEventManager::hasListener(const CoreEventListener *listener) const
{
    return _listeners.contains(const_cast<CoreEventListener *>(listener));
}

void CoreEventManager::_drain()
{
    // Cleared before the loop, so an event sent while a listener runs a nested event loop can post
    // a drain of its own instead of waiting for that listener to return.
    _drainScheduled = false;
    // Events sent by a listener during this drain join the end of the queue.
    while (!_queue.isEmpty())
        _dispatch(_queue.takeFirst());
}

void CoreEventManager::_dispatch(const CoreEvent &event)
{
    std::function<void(CoreEventListener &)> deliver;
    try {
        switch (event.type) {
        case CoreEventType::log:
            deliver = [value = fromJson<Log>(event.data)](CoreEventListener &l) { l.onLog(value); };
            break;
        case CoreEventType::delay:
            deliver = [value = fromJson<Delay>(event.data)](CoreEventListener &l) { l.onDelay(value); };
            break;
        case CoreEventType::request:
            deliver = [value = fromJson<TrackerInfo>(event.data)](CoreEventListener &l) { l.onRequest(value); };
            break;
        case CoreEventType::loaded:
            deliver = [value = eventTextOf(event.data)](CoreEventListener &l) { l.onLoaded(value); };
            break;
        case CoreEventType::crash:
            deliver = [value = eventTextOf(event.data)](CoreEventListener &l) { l.onCrash(value); };
            break;
        }
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("Dropped a core %1 event: %2").arg(enumName(event.type), QString::fromUtf8(e.what())),
                          LogLevel::error);
        return;
    }
    // Still empty when the type matched no case; calling an empty std::function would throw.
    if (!deliver)
        return;
    // A listener may add or remove listeners while it is called: walk a copy,
    // and skip any that was removed meanwhile (it may be gone already).
    const QList<CoreEventListener *> listeners = _listeners;
    // With A, B and C registered, if A removes B and adds D, then B is skipped, C is still called,
    // and D first hears the next event.
    for (CoreEventListener *listener : listeners) {
        if (!_listeners.contains(listener))
            continue;
        try {
            deliver(*listener);
        } catch (const std::exception &e) {
            commonPrint().log(QStringLiteral("A core event listener failed on %1: %2")
                                  .arg(enumName(event.type), QString::fromUtf8(e.what())),
                              LogLevel::error);
        }
    }
}

} // namespace marigold
