/*
 * Fetches the proxy groups from the core into groupsProvider and carries node changes the other
 * way. The two form a loop: a successful fetch plans recommended nodes, each planned change goes
 * through the debouncer to the core, and the step behind it asks for another debounced fetch. The
 * loop ends once a fetch plans no more changes. Methods that wait take a guard of _life first and
 * go on with the container only while it is alive.
 */
#include "actions/proxies_action.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "common/timing.h"
#include "core/core_controller.h"
#include "models/mari_groups.h"
#include "providers/database_providers.h"
#include "providers/group_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"

namespace marigold {

ProxiesAction::ProxiesAction(StateContainer &container, CoreController &controller)
    : _container(container), _controller(controller)
{
}

ProxiesAction::~ProxiesAction() = default;

ProxiesAction &proxiesAction(StateContainer &container)
{
    return container.action<ProxiesAction>(kProxiesActionProvider);
}

QCoro::Task<void> ProxiesAction::updateGroups()
{
    const LifeGuard life = _life.guard();
    commonPrint().log(QStringLiteral("updateGroups"));
    QList<Group> groups;
    std::exception_ptr failure;
    try {
        // The settings are read inside the closure, so a repeated attempt uses the values of its
        // own moment, not those of the first one.
        std::function<QCoro::Task<QList<Group>>()> fetch = [this] {
            return _controller.getProxiesGroups(_container.read(appSettingProvider).testUrl,
                                                _container.read(delayDataSourceProvider),
                                                _container.read(selectedMapProvider),
                                                _container.read(proxiesStyleSettingProvider).sortType);
        };
        std::function<bool(const QList<Group> &)> isEmpty = [](const QList<Group> &g) { return g.isEmpty(); };
        groups = co_await retry<QList<Group>>(std::move(fetch), std::move(isEmpty), kRetryDelay, kAttempts,
                                              &_container.scheduler());
        if (!life.alive())
            co_return;
        _container.set(groupsProvider, groups);
        commonPrint().log(QStringLiteral("groups: %1").arg(groups.size()));
        _ensureRecommendedDefaults(groups);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!life.alive())
        co_return;
    commonPrint().log(QStringLiteral("updateGroups error: ") + describeError(failure), LogLevel::warning);
    _container.set(groupsProvider, QList<Group>{});
}

void ProxiesAction::updateGroupsDebounce()
{
    _container.debouncer().call(FunctionTag::updateGroups,
                                [this] { detachTask(updateGroups(), QStringLiteral("updateGroups")); });
}

QCoro::Task<void> ProxiesAction::changeProxy(QString groupName, QString proxyName)
{
    const LifeGuard life = _life.guard();
    const ChangeProxyParams params{std::move(groupName), std::move(proxyName)};
    co_await _controller.changeProxy(params);
    if (!life.alive())
        co_return;
    // The connections are touched only after the core has answered the change; an exception from
    // changeProxy skips this step and the IP check below.
    if (_container.read(appSettingProvider).closeConnections)
        co_await _controller.closeConnections();
    else
        co_await _controller.resetConnections();
    if (!life.alive())
        co_return;
    addCheckIpNum(_container);
}

// The group name is part of the timer key: choices A, B and C made quickly in one group send only
// C. The closure copies both names, since the references need not outlive this call.
void ProxiesAction::changeProxyDebounce(const QString &groupName, const QString &proxyName)
{
    // A failed change ends only its own step, logged; nothing reaches the timer.
    _container.debouncer().call(TimerKey(FunctionTag::changeProxy, groupName), [this, groupName, proxyName] {
        detachTask(_changeProxyStep(groupName, proxyName), QStringLiteral("changeProxy"));
    });
}

QCoro::Task<void> ProxiesAction::_changeProxyStep(QString groupName, QString proxyName)
{
    const LifeGuard life = _life.guard();
    co_await changeProxy(std::move(groupName), std::move(proxyName));
    // All groups share this one timer, so changes that finish close together cause a single
    // reload.
    if (life.alive())
        updateGroupsDebounce();
}

void ProxiesAction::setDelay(const Delay &delay)
{
    DelayDataSource(_container).setDelay(delay);
}

void ProxiesAction::_ensureRecommendedDefaults(const QList<Group> &groups)
{
    const std::optional<Profile> profile = _container.read(currentProfileProvider);
    if (!profile || groups.isEmpty())
        return;
    MariRecommendedDefaults plan = planMariRecommendedDefaults(groups, *profile);
    // Nothing is sent to the core here: each change only sets the timer of its group, and the
    // plan's profile, if there is one, is stored before those timers fire.
    for (const MariRecommendedDefaults::Change &change : plan.changes)
        changeProxyDebounce(change.groupName, change.proxyName);
    if (plan.profile)
        Profiles(_container).put(*plan.profile);
}

} // namespace marigold
