#pragma once

#include "common/dialog_host.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QDialog;

namespace marigold {

// The application's window as the place of dialogs: a plain Qt dialog for
// each request, over the window and modal to it. Short messages go to the
// message queue once one is plugged in, and are logged until then.
class QtDialogHost final : public DialogHost {
public:
    using MessageQueue = std::function<void(const QString &text, std::optional<NotifierAction> action)>;

    explicit QtDialogHost(QWidget *window = nullptr) : _window(window) {}

    void setWindow(QWidget *window) { _window = window; }
    void setMessageQueue(MessageQueue queue) { _queue = std::move(queue); }

    [[nodiscard]] bool hasContext() const override { return !_window.isNull(); }
    QCoro::Task<std::optional<QVariant>> showDialog(DialogRequest request) override;
    void showNotifier(const QString &text, std::optional<NotifierAction> action) override;

    // The dialogs open now, oldest first (tests press their buttons).
    [[nodiscard]] QList<QDialog *> openDialogs() const;

private:
    QPointer<QWidget> _window;
    MessageQueue _queue;
};

} // namespace marigold
