#pragma once

#include "common/service.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace marigold {

// Where code without a window of its own tells the user something: a short
// queued message, and the guard that turns a failed task into one. The
// application's global state puts its message queue in place; until then a
// message is only logged.
class UserFeedback {
public:
    virtual ~UserFeedback() = default;

    // Queues a short message; an empty text is dropped.
    virtual void showNotifier(const QString &text);

    // Runs the task; a failure never reaches the caller: it is logged as
    // "<title> ===> <error>" ("null" without a title) and shown as a short
    // message.
    virtual QCoro::Task<void> safeRun(std::function<QCoro::Task<void>()> task, std::optional<QString> title = {});
};

template<>
ServiceSlot<UserFeedback> &serviceSlot<UserFeedback>();

UserFeedback &userFeedback();

// The text of a caught exception to put in front of the user.
[[nodiscard]] QString shownErrorText(const std::exception_ptr &error);

} // namespace marigold
