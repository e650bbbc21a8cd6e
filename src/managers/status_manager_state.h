#pragma once

#include "models/view_state.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>

#include <memory>
#include <optional>

namespace marigold {

class Scheduler;
class ScheduledCall;

// The queue of short messages: one shown at a time for its duration (3 s),
// the next at once after it, in the order they were queued.
class StatusManagerState : public QObject {
    Q_OBJECT
public:
    explicit StatusManagerState(Scheduler &scheduler, QObject *parent = nullptr);
    ~StatusManagerState() override;

    void message(const QString &text, std::optional<MessageAction> action = std::nullopt);

    // What the overlay draws: at most one message. Replaced, never edited.
    [[nodiscard]] const QList<CommonMessage> &shownMessages() const { return _shown; }
    [[nodiscard]] qsizetype waitingCount() const { return _queue.size(); }

    // A swipe: the message goes, waiting or shown.
    void cancelMessage(const QString &id);
    // The card's button: the card goes first, then the action runs.
    void runAction(const QString &id);
    // Cancels every timer and forgets what waits; nothing shows afterwards.
    void dispose();

Q_SIGNALS:
    void shownMessagesChanged(const QList<marigold::CommonMessage> &shown);

private:
    void _processQueue();
    void _removeMessage(const QString &id);
    void _publish(QList<CommonMessage> shown);

    Scheduler &_scheduler;
    QList<CommonMessage> _shown;
    QQueue<CommonMessage> _queue;
    QHash<QString, std::shared_ptr<ScheduledCall>> _timers;
    bool _showing = false;
    bool _disposed = false;
};

} // namespace marigold
