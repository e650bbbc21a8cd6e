#pragma once

#include "platform/dialog_host.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QDialog;

namespace marigold {

class Navigator;

// The application's window as the place of dialogs. Once the window's root
// navigator is known, every dialog is one of the UI kit in a dialog route on
// it; before that, a plain request is a Qt dialog over the window and modal
// to it, and a dialog of the kit cannot be shown. Short messages go to the
// message queue once one is plugged in, and are logged until then.
class QtDialogHost final : public DialogHost {
public:
    using MessageQueue = std::function<void(const QString &text, std::optional<NotifierAction> action)>;

    explicit QtDialogHost(QWidget *window = nullptr) : _window(window) {}

    void setWindow(QWidget *window) { _window = window; }
    // The window's root navigator (and with it the window).
    void setNavigator(Navigator *navigator);
    void setMessageQueue(MessageQueue queue) { _queue = std::move(queue); }

    [[nodiscard]] bool hasContext() const override { return !_window.isNull(); }
    QCoro::Task<std::optional<QVariant>> showDialog(DialogRequest request) override;
    void showNotifier(const QString &text, std::optional<NotifierAction> action) override;

    // The dialogs open now, oldest first (tests press their buttons).
    [[nodiscard]] QList<QDialog *> openDialogs() const;

private:
    QCoro::Task<std::optional<QVariant>> _showPlain(DialogRequest request);

    QPointer<QWidget> _window;
    QPointer<Navigator> _navigator;
    MessageQueue _queue;
};

} // namespace marigold
