/*
 * Builds message dialogs and hands them to the dialog host, turning the host's answer into
 * confirmed, cancelled or dismissed. Dialogs need a window and fail without one, while short
 * notices are silently dropped. Opening the web site goes through the same message dialog first.
 */
#include "actions/dialog_service.h"

#include "l10n/app_localizations.h"
#include "net/endpoints.h"
#include "platform/url_opener.h"

#include <QUrl>

namespace marigold {

AppLocalizations loadedTexts()
{
    return AppLocalizations::hasCurrent() ? currentAppLocalizations() : AppLocalizations{};
}

namespace {

// None stays none, so a dismissed dialog remains distinct from the cancel button's false.
QCoro::Task<std::optional<bool>> answerOf(QCoro::Task<std::optional<QVariant>> shown)
{
    const std::optional<QVariant> value = co_await std::move(shown);
    std::optional<bool> answer;
    if (value)
        answer = value->toBool();
    co_return answer;
}

DialogHost &contextHost()
{
    DialogHost &host = dialogHost();
    if (!host.hasContext())
        throw NoDialogContextError();
    return host;
}

} // namespace

// Not a coroutine, so a missing window throws from the call itself and not when the task is
// awaited.
QCoro::Task<std::optional<QVariant>> DialogService::showCommonDialog(DialogRequest request)
{
    return contextHost().showDialog(std::move(request));
}

// Also not a coroutine: the referenced message and options are copied into the request before it
// returns, so callers may pass temporaries.
QCoro::Task<std::optional<bool>> DialogService::showMessage(const QString &message, const MessageOptions &options)
{
    const AppLocalizations t = loadedTexts();
    DialogRequest request;
    request.title = options.title.value_or(t.tip());
    request.message = message;
    // The value stored with each button is what the dialog answers: false for cancel, true for
    // confirm. Without cancelable only confirm is offered.
    if (options.cancelable)
        request.buttons.append(DialogButton{options.cancelText.value_or(t.cancel()), false});
    request.buttons.append(DialogButton{options.confirmText.value_or(t.confirm()), true});
    return answerOf(showCommonDialog(std::move(request)));
}

void DialogService::showNotifier(const QString &text, std::optional<NotifierAction> actionState)
{
    if (text.isEmpty())
        return;
    DialogHost &host = dialogHost();
    if (!host.hasContext())
        return;
    host.showNotifier(text, std::move(actionState));
}

QCoro::Task<void> DialogService::openUrl()
{
    const QString website = endpoints().website;
    MessageOptions options;
    options.title = loadedTexts().externalLink();
    options.confirmText = loadedTexts().go();
    const std::optional<bool> answer = co_await showMessage(website, options);
    // Both cancelling and dismissing leave the browser closed.
    if (answer == true)
        urlOpener().openUrl(QUrl(website));
}

template<>
ServiceSlot<DialogService> &serviceSlot<DialogService>()
{
    static ServiceSlot<DialogService> slot([]() -> DialogService & { return madeOnFirstUse<DialogService>(); });
    return slot;
}

DialogService &dialogService()
{
    return serviceSlot<DialogService>().get();
}

} // namespace marigold
