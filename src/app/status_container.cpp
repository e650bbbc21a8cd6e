/*
 * Joins the message queue's state to the overlay that draws it. Messages enter through message(),
 * the state's signal carries the shown ones to the overlay, and the overlay's cancel and action
 * signals go back to the state. The overlay takes the child and is sized by hand in resizeEvent,
 * as there is no layout.
 */
#include "app/status_container.h"

#include "managers/status_manager_state.h"
#include "providers/view_providers.h"
#include "state/container.h"
#include "widgets/frame/message_overlay.h"

#include <QResizeEvent>

namespace marigold {

namespace {

QList<ShownMessage> shownOf(const QList<CommonMessage> &messages)
{
    QList<ShownMessage> shown;
    shown.reserve(messages.size());
    // A message without an action gets an empty label.
    for (const CommonMessage &m : messages)
        shown.append({m.id, m.text, m.actionState ? m.actionState->label : QString()});
    return shown;
}

} // namespace

StatusContainer::StatusContainer(StateContainer &container, Scheduler &scheduler, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _state(new StatusManagerState(scheduler, this))
    , _overlay(new MessageOverlay(child, this))
{
    connect(_state, &StatusManagerState::shownMessagesChanged, _overlay,
            [this](const QList<CommonMessage> &messages) { _overlay->setMessages(shownOf(messages)); });
    connect(_overlay, &MessageOverlay::cancelRequested, _state, &StatusManagerState::cancelMessage);
    connect(_overlay, &MessageOverlay::actionRequested, _state, &StatusManagerState::runAction);
    _offsetWatch = container.watch(overlayTopOffsetProvider,
                                   [this](const double &, const double &next) { _overlay->setTopOffset(next); });
    // Sets the starting offset; the watch above passes on later changes.
    _overlay->setTopOffset(container.read(overlayTopOffsetProvider));
}

StatusContainer::~StatusContainer()
{
    // The state is a child object, deleted only after this body has run, so the pointer is still
    // valid here.
    _state->dispose();
}

void StatusContainer::message(const QString &text, std::optional<MessageAction> action)
{
    _state->message(text, std::move(action));
}

void StatusContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _overlay->setGeometry(rect());
}

} // namespace marigold
