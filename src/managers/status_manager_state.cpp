/*
 * Moves messages from a waiting queue to a shown list, and from there out by timer, swipe or
 * action. The flag _showing is the gate: _processQueue takes a message only while it is down, and
 * _removeMessage lowers it and calls _processQueue again, which keeps the queue moving. After
 * dispose the gate stays shut.
 */
#include "managers/status_manager_state.h"

#include "common/common_print.h"
#include "common/scheduler.h"
#include "common/timing.h"
#include "common/utils.h"

namespace marigold {

StatusManagerState::StatusManagerState(Scheduler &scheduler, QObject *parent) : QObject(parent), _scheduler(scheduler)
{
}

StatusManagerState::~StatusManagerState()
{
    dispose();
}

void StatusManagerState::message(const QString &text, std::optional<MessageAction> action)
{
    if (_disposed)
        return;
    _queue.enqueue(CommonMessage{utils().uuidV4(), text, std::chrono::seconds(3), std::move(action)});
    commonPrint().log(QStringLiteral("message: ") + text);
    _processQueue();
}

void StatusManagerState::_processQueue()
{
    if (_showing || _queue.isEmpty() || _disposed)
        return;
    _showing = true;
    CommonMessage next = _queue.dequeue();
    const QString id = next.id;
    const auto duration = next.duration;
    QList<CommonMessage> shown = _shown;
    shown.append(std::move(next));
    _publish(std::move(shown));
    _timers.insert(id, _scheduler.callLater(duration, [this, id] {
        runGuarded(QStringLiteral("message timer"), [this, id] { _removeMessage(id); });
    }));
}

void StatusManagerState::_removeMessage(const QString &id)
{
    // Taken out and cancelled first, so a message swiped away early leaves no timer behind to fire
    // for it later.
    if (auto timer = _timers.take(id))
        timer->cancel();
    QList<CommonMessage> shown;
    for (const CommonMessage &m : _shown) {
        if (m.id != id)
            shown.append(m);
    }
    _publish(std::move(shown));
    // Lowered only after the publish: a listener that queues a message during the signal finds the
    // gate shut, and the call below shows it in turn.
    _showing = false;
    _processQueue();
}

void StatusManagerState::cancelMessage(const QString &id)
{
    _queue.removeIf([&id](const CommonMessage &m) { return m.id == id; });
    // A timer exists for a shown message but not for a waiting one, so this tells the two apart.
    if (_timers.contains(id))
        _removeMessage(id);
}

void StatusManagerState::runAction(const QString &id)
{
    // Copied out before the cancel, which drops the message that holds it.
    std::optional<MessageAction> action;
    for (const CommonMessage &m : _shown) {
        if (m.id == id)
            action = m.actionState;
    }
    cancelMessage(id);
    if (action && action->action)
        action->action();
}

void StatusManagerState::_publish(QList<CommonMessage> shown)
{
    _shown = std::move(shown);
    Q_EMIT shownMessagesChanged(_shown);
}

void StatusManagerState::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    for (const auto &timer : std::as_const(_timers))
        timer->cancel();
    _timers.clear();
    _queue.clear();
}

} // namespace marigold
