#pragma once

#include "common/service.h"
#include "platform/dialog_host.h"

#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <optional>

namespace marigold {

class AppLocalizations;

// The texts of the loaded locale; English before any is loaded.
[[nodiscard]] AppLocalizations loadedTexts();

struct MessageOptions {
    std::optional<QString> title;
    std::optional<QString> confirmText;
    std::optional<QString> cancelText;
    bool cancelable = true;
};

// The application's dialogs and short messages, in the texts of the current
// locale, shown through the run's dialog host.
class DialogService {
public:
    // Throws NoDialogContextError at once when there is no window.
    QCoro::Task<std::optional<QVariant>> showCommonDialog(DialogRequest request);
    // True (confirmed), false (cancelled) or none (dismissed).
    QCoro::Task<std::optional<bool>> showMessage(const QString &message, const MessageOptions &options = {});
    // Empty texts, and any text while there is no window, are dropped.
    void showNotifier(const QString &text, std::optional<NotifierAction> actionState = std::nullopt);
    // Asks, then opens the product's web site in the browser.
    QCoro::Task<void> openUrl();
};

template<>
ServiceSlot<DialogService> &serviceSlot<DialogService>();

DialogService &dialogService();

} // namespace marigold
