#pragma once

#include "models/view_state.h"
#include "state/cell.h"

#include <QWidget>

#include <optional>

namespace marigold {

class MessageOverlay;
class Scheduler;
class StateContainer;
class StatusManagerState;

// Provides the message queue to everything below it: the rest of the
// application as its child, and above it the shown message near the top
// right, below the app bar.
class StatusContainer : public QWidget {
    Q_OBJECT
public:
    StatusContainer(StateContainer &container, Scheduler &scheduler, QWidget *child = nullptr,
                  QWidget *parent = nullptr);
    ~StatusContainer() override;

    void message(const QString &text, std::optional<MessageAction> action = std::nullopt);

    [[nodiscard]] StatusManagerState &state() const { return *_state; }
    [[nodiscard]] MessageOverlay &overlay() const { return *_overlay; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    StatusManagerState *_state;
    MessageOverlay *_overlay;
    Subscription _offsetWatch;
};

} // namespace marigold
