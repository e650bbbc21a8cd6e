#include "actions/proxies_action.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "common/timing.h"
#include "core/core_controller.h"
#include "providers/group_providers.h"
#include "providers/list_providers.h"
#include "providers/settings_providers.h"

namespace marigold {

ProxiesAction::ProxiesAction(StateContainer &container, CoreController &controller)
    : _container(container), _controller(controller)
{
}

ProxiesAction &proxiesAction(StateContainer &container)
{
    return container.action<ProxiesAction>(kProxiesActionProvider);
}

QCoro::Task<void> ProxiesAction::updateGroups()
{
    commonPrint().log(QStringLiteral("updateGroups"));
    QList<Group> groups;
    try {
        std::function<QCoro::Task<QList<Group>>()> fetch = [this] {
            return _controller.getProxiesGroups(_container.read(appSettingProvider).testUrl,
                                                _container.read(delayDataSourceProvider),
                                                _container.read(selectedMapProvider),
                                                _container.read(proxiesStyleSettingProvider).sortType);
        };
        std::function<bool(const QList<Group> &)> isEmpty = [](const QList<Group> &g) { return g.isEmpty(); };
        groups = co_await retry<QList<Group>>(std::move(fetch), std::move(isEmpty), kRetryDelay, kAttempts,
                                              _container.scheduler());
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("updateGroups error: ") + QString::fromUtf8(e.what()), LogLevel::warning);
        groups = {};
    }
    _container.set(groupsProvider, groups);
}

void ProxiesAction::updateGroupsDebounce()
{
    _container.debouncer().call(FunctionTag::updateGroups,
                                [this] { detachTask(updateGroups(), QStringLiteral("updateGroups")); });
}

void ProxiesAction::setDelay(const Delay &delay)
{
    DelayDataSource(_container).setDelay(delay);
}

} // namespace marigold
