#pragma once

#include "common/errors.h"
#include "common/service.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace marigold {

// Asking for a dialog while there is no window to show it over.
struct NoDialogContextError : Error {
    NoDialogContextError() : Error("No window to show the dialog over") {}
};

struct DialogButton {
    QString label;
    QVariant value; // what the dialog closes with when this button is pressed
};

// A plain dialog: a title, a selectable text and a row of buttons; or a
// dialog of the UI kit, made by the caller and shown as it is.
struct DialogRequest {
    QString title;
    QString message;
    QList<DialogButton> buttons;
    // A press outside the dialog (or Escape) closes it without a value.
    bool dismissible = true;
    // The content behind is blurred.
    bool filter = true;
    // A dialog of the UI kit (a CommonDialog); title, message and buttons are
    // then unused. The host owns it from the call on.
    QWidget *dialog = nullptr;
};

// The optional button of a short message.
struct NotifierAction {
    QString label;
    std::function<void()> action;
};

// Where dialogs and short messages appear: the application's window, or a
// script in tests. Without a window (before the shell exists, in a headless
// run) dialogs fail and short messages are dropped.
class DialogHost {
public:
    virtual ~DialogHost() = default;

    // True while a window is there to show dialogs over.
    [[nodiscard]] virtual bool hasContext() const = 0;
    // Shows the dialog modally and completes with the value of the button
    // pressed, or none when it was dismissed.
    virtual QCoro::Task<std::optional<QVariant>> showDialog(DialogRequest request) = 0;
    // Queues a short message behind those already waiting.
    virtual void showNotifier(const QString &text, std::optional<NotifierAction> action) = 0;
};

template<>
ServiceSlot<DialogHost> &serviceSlot<DialogHost>();

// The run's host; one without a window until the application puts its own in place.
DialogHost &dialogHost();

} // namespace marigold
