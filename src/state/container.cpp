#include "state/container.h"

#include "common/common_print.h"
#include "common/timing.h"
#include "models/enums.h"

#include <QDateTime>
#include <QDebug>

namespace marigold {

namespace detail {

DependencyTracker *&currentTracker()
{
    static DependencyTracker *tracker = nullptr;
    return tracker;
}

void reportWatcherError(const QString &cell, const char *what)
{
    // A failing watcher must not keep the others from hearing about the change.
    commonPrint().log(QStringLiteral("watcher of %1 failed: %2").arg(cell, QString::fromUtf8(what)), LogLevel::warning);
}

} // namespace detail

StateContainer::StateContainer()
    : _nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

StateContainer::~StateContainer()
{
    _debouncer.reset();
    // Derived cells hold subscriptions on the cells they read; drop them first.
    for (auto &[name, node] : _cells)
        node->onUnwatched = nullptr;
}

void StateContainer::setTime(Scheduler &scheduler, Clock nowMs)
{
    _scheduler = &scheduler;
    _nowMs = std::move(nowMs);
    if (_debouncer)
        _debouncer->setScheduler(scheduler);
}

Debouncer &StateContainer::debouncer()
{
    if (!_debouncer)
        _debouncer = std::make_unique<Debouncer>(*_scheduler);
    return *_debouncer;
}

void StateContainer::scheduleDrop(const QString &name)
{
    QMetaObject::invokeMethod(&_guard, [this, name] {
        auto it = _cells.find(name);
        if (it != _cells.end() && it->second->watcherCount() == 0)
            _cells.erase(it);
    }, Qt::QueuedConnection);
}

} // namespace marigold
