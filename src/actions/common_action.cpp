#include "actions/common_action.h"

#include "actions/setup_action.h"
#include "core/core_controller.h"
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

QCoro::Task<void> CommonAction::updateTraffic()
{
    const bool onlyStatisticsProxy = _container.read(appSettingProvider).onlyStatisticsProxy;
    // One after the other: the sample is in before the totals are asked for.
    const Traffic sample = co_await _controller.getTraffic(onlyStatisticsProxy);
    Traffics(_container).addTraffic(sample);
    const Traffic total = co_await _controller.getTotalTraffic(onlyStatisticsProxy);
    _container.set(totalTrafficProvider, total);
}

void CommonAction::updateRunTime()
{
    const std::optional<qint64> start = setupAction(_container).startTime();
    _container.set(runTimeProvider, start ? std::optional<qint64>(_container.nowMs() - *start) : std::nullopt);
}

} // namespace marigold
