/*
 * Runs a task so that its failure ends in the log and in front of the user rather than at the
 * caller. The failure is held as an exception pointer, turned into redacted log text and user
 * text, and then shown through the dialog service as a short message or a dialog. An optional pair
 * of callbacks brackets the run, which is how a loading flag is raised and lowered.
 */
#include "actions/guards.h"

#include "actions/dialog_service.h"
#include "common/common_print.h"
#include "common/errors.h"
#include "common/log_level.h"
#include "common/redact.h"
#include "common/timing.h"
#include "models/enums.h"
#include "providers/runtime_providers.h"

namespace marigold {

namespace {

struct ErrorTexts {
    QString logged;
    QString shown;
    QString type;
};

// The handlers go from specific to general, so an Error supplies its own message() and an unknown
// type still gets a text.
ErrorTexts errorTexts(const std::exception_ptr &failure)
{
    ErrorTexts out;
    try {
        std::rethrow_exception(failure);
    } catch (const Error &e) {
        out.logged = e.message();
        out.type = currentExceptionTypeName();
    } catch (const std::exception &e) {
        out.logged = QString::fromUtf8(e.what());
        out.type = currentExceptionTypeName();
    } catch (...) {
        out.logged = QStringLiteral("unknown error");
        out.type = currentExceptionTypeName();
    }
    out.logged = redactUrls(out.logged);
    out.shown = shownErrorText(failure);
    return out;
}

} // namespace

// True means the body finished. onEnd comes after the report, even when the report throws.
QCoro::Task<bool> Guards::_guarded(std::function<QCoro::Task<void>()> body, SafeRunOptions options)
{
    std::exception_ptr failure;
    try {
        if (options.onStart)
            options.onStart();
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (options.onEnd)
            options.onEnd();
        co_return true;
    }
    try {
        _report(failure, options);
    } catch (...) {
        if (options.onEnd)
            options.onEnd();
        throw;
    }
    if (options.onEnd)
        options.onEnd();
    co_return false;
}

void Guards::_report(const std::exception_ptr &failure, const SafeRunOptions &options)
{
    const ErrorTexts error = errorTexts(failure);
    // Written first, so a dialog that cannot be shown does not cost the log line.
    commonPrint().log(QStringLiteral("%1 ===> %2, %3")
                          .arg(options.title.value_or(QStringLiteral("null")), error.logged, error.type),
                      LogLevel::warning);
    if (options.silence) {
        dialogService().showNotifier(error.shown);
        return;
    }
    MessageOptions message;
    message.title = options.title;
    // Shown, not waited for; without a window this throws here, to the caller.
    detachTask(dialogService().showMessage(error.shown, message), QStringLiteral("safeRun message"));
}

// Both callbacks keep a reference to the container, which must outlive the guarded run.
SafeRunOptions Guards::_loadingOptions(StateContainer &state, LoadingTag tag, std::optional<QString> title)
{
    SafeRunOptions options;
    options.silence = false;
    options.title = std::move(title);
    options.onStart = [&state, tag] { loadingProvider(state, tag).start(); };
    options.onEnd = [&state, tag] { loadingProvider(state, tag).stop(); };
    return options;
}

template<>
ServiceSlot<Guards> &serviceSlot<Guards>()
{
    static ServiceSlot<Guards> slot([]() -> Guards & { return madeOnFirstUse<Guards>(); });
    return slot;
}

Guards &guards()
{
    return serviceSlot<Guards>().get();
}

} // namespace marigold
