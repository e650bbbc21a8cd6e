/*
 * Turns user commands, traffic and run time refreshes and update checks into calls on other
 * actions and writes to container cells. The class keeps no proxy state of its own: it reads the
 * started flag and the settings from the container each time and writes results back there.
 * Traffic comes from the core controller, the start time from the setup action, and update checks
 * run through one shared flow object.
 */
#include "actions/common_action.h"

#include "actions/dialog_service.h"
#include "actions/setup_action.h"
#include "common/timing.h"
#include "core/core_controller.h"
#include "l10n/app_localizations.h"
#include "net/request.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"

namespace marigold {

CommonAction::CommonAction(StateContainer &container, CoreController &controller)
    : _container(container), _controller(controller)
{
}

CommonAction &commonAction(StateContainer &container)
{
    return container.action<CommonAction>(kCommonActionProvider);
}

QCoro::Task<void> CommonAction::updateTraffic(bool withTotal)
{
    const bool onlyStatisticsProxy = _container.read(appSettingProvider).onlyStatisticsProxy;
    // Both asked at once, so one wake-up takes both answers; the core answers
    // in order, so the sample is in before the totals are counted.
    QCoro::Task<Traffic> sampleCall = _controller.getTraffic(onlyStatisticsProxy);
    // Optional because a call that is made must also be awaited; without withTotal no request goes
    // out and the totals cell keeps its value.
    std::optional<QCoro::Task<Traffic>> totalCall;
    if (withTotal)
        totalCall.emplace(_controller.getTotalTraffic(onlyStatisticsProxy));
    // Keeps the first failure while the other answer is still stored: if the sample fails and the
    // total arrives, the total is set and the sample's error is thrown at the end.
    std::exception_ptr failure;
    std::optional<Traffic> sample;
    std::optional<Traffic> total;
    try {
        sample = co_await std::move(sampleCall);
    } catch (...) {
        failure = std::current_exception();
    }
    if (totalCall) {
        // Awaited even after a failed sample, so it never runs on unobserved.
        try {
            total = co_await std::move(*totalCall);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (sample)
        Traffics(_container).addTraffic(*sample);
    if (total)
        _container.set(totalTrafficProvider, *total);
    if (failure)
        std::rethrow_exception(failure);
}

// Asks for the opposite of the started flag as it stands now. The task is detached because the
// caller gets no task to wait on.
void CommonAction::updateStart()
{
    const bool started = _container.read(isStartProvider);
    detachTask(setupAction(_container).updateStatus(!started), QStringLiteral("updateStart"));
}

void CommonAction::updateMode()
{
    _container.update(patchVozidConfigProvider, [](PatchVozidConfig patch) {
        // With the two-entry cycle, rule (0) gives (0 + 1) % 2 = 1, global, and global (1) gives
        // 0, rule. A mode outside the cycle has index -1 and goes to rule.
        const qsizetype at = kModeCycle.indexOf(patch.mode);
        patch.mode = at < 0 ? Mode::rule : kModeCycle[(at + 1) % kModeCycle.size()];
        return patch;
    });
}

void CommonAction::updateSpeedStatistics()
{
    _container.update(appSettingProvider, [](AppSettingProps props) {
        props.showTrayTitle = !props.showTrayTitle;
        return props;
    });
}

namespace {

// Takes the text by value, so the coroutine owns it while the dialog is open.
QCoro::Task<void> showCheckUpdateMessage(QString text)
{
    MessageOptions options;
    options.title = currentAppLocalizations().checkUpdate();
    co_await dialogService().showMessage(text, options);
}

} // namespace

QCoro::Task<void> CommonAction::checkUpdate(bool isUser)
{
    const auto check = [] { return request().checkForUpdate(); };
    // The lambda captures nothing and takes the version by value, so its coroutine depends on no
    // local of checkUpdate while it is suspended.
    const auto confirm = [](UpdateVersion version) -> QCoro::Task<bool> {
        const AppLocalizations texts = currentAppLocalizations();
        MessageOptions options;
        options.title = texts.discoverNewVersion();
        options.confirmText = texts.goToWebsite();
        options.cancelText = texts.later();
        const std::optional<bool> answer = co_await dialogService().showMessage(version.toString(), options);
        // A dismissed dialog answers none, which does not equal true, so only the confirm button
        // counts as consent.
        co_return answer == true;
    };
    const auto failed = [] { return showCheckUpdateMessage(currentAppLocalizations().checkUpdateFailed()); };
    const auto upToDate = [] { return showCheckUpdateMessage(currentAppLocalizations().checkUpdateError()); };
    co_await _updateCheck.run(check, confirm, failed, upToDate, isUser);
}

QCoro::Task<void> CommonAction::autoCheckUpdate()
{
    if (_container.read(appSettingProvider).autoCheckUpdate)
        co_await checkUpdate();
}

void CommonAction::updateRunTime()
{
    // A start at 1000 ms read at 61000 ms gives a run time of 60000 ms; no start time clears the
    // cell.
    const std::optional<qint64> start = setupAction(_container).startTime();
    _container.set(runTimeProvider, start ? std::optional<qint64>(_container.nowMs() - *start) : std::nullopt);
}

} // namespace marigold
