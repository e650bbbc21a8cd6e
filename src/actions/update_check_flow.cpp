/*
 * Runs an update check and turns its result into an offer, a notice or a log line. run starts _run
 * detached and waits on a shared Completer; _run passes the result to _outcome, resets the flow
 * and then completes the waiters.
 */
#include "actions/update_check_flow.h"

#include "common/common_print.h"
#include "common/errors.h"
#include "common/log_level.h"
#include "common/timing.h"
#include "net/endpoints.h"
#include "platform/url_opener.h"

#include <QUrl>

namespace marigold {

namespace {

void openWebsite()
{
    // A site that cannot be opened is logged as a warning and does not fail the run.
    try {
        if (!urlOpener().openUrl(QUrl(endpoints().website)))
            commonPrint().log(QStringLiteral("Unable to open update website"), LogLevel::warning);
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("Unable to open update website: %1").arg(QString::fromUtf8(e.what())),
                          LogLevel::warning);
    }
}

} // namespace

QCoro::Task<void> UpdateCheckFlow::run(Check check, Confirm confirm, Callback onFailed, Callback onUpToDate, bool isUser)
{
    // Set before joining, so a user who joins an automatic check gets its outcome shown. A later
    // automatic caller does not clear it.
    if (isUser)
        _isUser = true;
    // A joining caller's own check and callbacks are not used; those of the first caller serve
    // both.
    if (_pending) {
        Completer<void> running = *_pending;
        co_await running;
        co_return;
    }
    // Held here as well: a check that answers at once ends the run before this returns.
    Completer<void> done;
    _pending = done;
    detachTask(
        _run(_life.guard(), std::move(check), std::move(confirm), std::move(onFailed), std::move(onUpToDate), done),
        QStringLiteral("update check"));
    co_await done;
}

QCoro::Task<void> UpdateCheckFlow::_run(LifeGuard life, Check check, Confirm confirm, Callback onFailed,
                                        Callback onUpToDate, Completer<void> done)
{
    // Kept until after the handler, so the flow is reset on success and failure alike before the
    // waiters are told.
    std::exception_ptr failure;
    try {
        const UpdateCheckResult result = co_await check();
        QCoro::Task<void> outcome = _outcome(life, result, confirm, onFailed, onUpToDate);
        co_await std::move(outcome);
    } catch (...) {
        failure = std::current_exception();
    }
    // Idle again before anyone waiting hears of the end.
    if (life.alive()) {
        _pending.reset();
        _isUser = false;
    }
    if (failure)
        done.completeError(failure);
    else
        done.complete();
}

QCoro::Task<void> UpdateCheckFlow::_outcome(LifeGuard life, UpdateCheckResult result, Confirm confirm,
                                            Callback onFailed, Callback onUpToDate)
{
    switch (result.kind) {
    case UpdateCheckResult::Kind::available: {
        // Awaited into a local: g++ 12 leaks this frame when the await sits in the condition.
        const bool accepted = co_await confirm(*result.version);
        if (accepted)
            openWebsite();
        break;
    }
    case UpdateCheckResult::Kind::upToDate:
        // Read after the check, so a user who joined meanwhile counts. The life test comes first
        // because _isUser belongs to the flow.
        if (life.alive() && _isUser)
            co_await onUpToDate();
        break;
    case UpdateCheckResult::Kind::failed:
        commonPrint().log(QStringLiteral("Update check failed: %1").arg(shownErrorText(result.failure)),
                          LogLevel::warning);
        if (life.alive() && _isUser)
            co_await onFailed();
        break;
    }
}

} // namespace marigold
