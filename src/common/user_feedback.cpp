/*
 * Turns failures of tasks into a log line and a short message for the user. safeRun catches the
 * error, logs its technical text and passes the wording from shownErrorText to showNotifier, which
 * an override may replace; the base version only logs it.
 */
#include "common/user_feedback.h"

#include "common/common_print.h"
#include "common/errors.h"
#include "common/log_level.h"

namespace marigold {

void UserFeedback::showNotifier(const QString &text)
{
    if (text.isEmpty())
        return;
    commonPrint().log(QStringLiteral("message: ") + text);
}

QCoro::Task<void> UserFeedback::safeRun(std::function<QCoro::Task<void>()> task, std::optional<QString> title)
{
    std::exception_ptr failure;
    try {
        co_await task();
    } catch (...) {
        // Keeps the exception alive beyond the handler, as it is rethrown twice below: for the log
        // and for the user.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    QString logged;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        logged = QString::fromUtf8(e.what());
    } catch (...) {
        logged = QStringLiteral("unknown error");
    }
    commonPrint().log(title.value_or(QStringLiteral("null")) + QStringLiteral(" ===> ") + logged, LogLevel::warning);
    showNotifier(shownErrorText(failure));
}

QString shownErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        // An Error supplies its own wording for the user, while safeRun logs what().
        return e.textToShow();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

template<>
ServiceSlot<UserFeedback> &serviceSlot<UserFeedback>()
{
    // The slot calls madeOnFirstUse only when no override is set, so an override placed early
    // keeps the own instance from being built.
    static ServiceSlot<UserFeedback> slot(madeOnFirstUse<UserFeedback>);
    return slot;
}

UserFeedback &userFeedback()
{
    return serviceSlot<UserFeedback>().get();
}

} // namespace marigold
