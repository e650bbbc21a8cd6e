#pragma once

#include "common/service.h"
#include "models/core_message.h"
#include "models/core_records.h"

#include <QList>
#include <QObject>
#include <QString>

namespace marigold {

// Receives what the core reports unasked. Every method has an empty default,
// so a listener overrides only what it reacts to.
class CoreEventListener {
public:
    virtual ~CoreEventListener() = default;

    virtual void onLog(const Log &log);
    virtual void onDelay(const Delay &delay);
    virtual void onRequest(const TrackerInfo &connection);
    virtual void onLoaded(const QString &providerName);
    virtual void onCrash(const QString &message);
};

// The queue of core events and its fan-out to the listeners. Events are
// delivered from the event loop, one at a time, in the order they were sent.
class CoreEventManager : public QObject {
    Q_OBJECT
public:
    explicit CoreEventManager(QObject *parent = nullptr);

    // Queues the event and returns at once.
    void sendEvent(CoreEvent event);
    // Listeners are not owned; one that goes away must remove itself first.
    void addListener(CoreEventListener *listener);
    void removeListener(CoreEventListener *listener);
    [[nodiscard]] bool hasListener(const CoreEventListener *listener) const;

private:
    void _drain();
    void _dispatch(const CoreEvent &event);

    QList<CoreEvent> _queue;
    bool _drainScheduled = false;
    QList<CoreEventListener *> _listeners;
};

template<>
ServiceSlot<CoreEventManager> &serviceSlot<CoreEventManager>();

// The one event queue of the run.
CoreEventManager &coreEventManager();

} // namespace marigold
