#include "app/exit_sequence.h"

#include "common/common_print.h"
#include "common/scheduler.h"
#include "common/timing.h"
#include "core/core_controller.h"
#include "managers/window.h"
#include "models/config.h"
#include "platform/mac_os.h"
#include "platform/system.h"
#include "platform/system_proxy_plugin.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "storage/preferences.h"

namespace marigold {

namespace {

QCoro::Task<void> endProcess()
{
    co_await systemUtil().exit();
}

// True when the step did not throw.
QCoro::Task<bool> succeeded(QCoro::Task<void> step)
{
    try {
        co_await std::move(step);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> stopProxy()
{
    (void)co_await proxy().stopProxy();
}

} // namespace

QCoro::Task<void> handleExit(StateContainer &container)
{
    (void)container;
    // Never cancelled: the process ends 3 s from now at the latest.
    systemScheduler().callLater(kExitWatchdog, [] { detachTask(endProcess(), QStringLiteral("exit watchdog")); });
    // Both start at once; a task runs until its first wait when it is made.
    QCoro::Task<bool> dns = succeeded(macOS().updateDns(true));
    QCoro::Task<bool> systemProxy = succeeded(stopProxy());
    const bool dnsDone = co_await std::move(dns);
    const bool proxyDone = co_await std::move(systemProxy);
    if (dnsDone && proxyDone && co_await succeeded(window().close()) && co_await succeeded(coreController().destroy()))
        commonPrint().log(QStringLiteral("exit"));
    co_await endProcess();
}

QCoro::Task<void> handleBackOrExit(StateContainer &container)
{
    if (container.read(backBlockProvider))
        co_return;
    if (container.read(appSettingProvider).minimizeOnExit) {
        (void)co_await preferences().saveConfig(container.read(configProvider));
        co_await systemUtil().back();
        co_return;
    }
    co_await handleExit(container);
}

} // namespace marigold
