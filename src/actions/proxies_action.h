#pragma once

#include "common/lifetime.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace marigold {

class CoreController;
class StateContainer;
struct Delay;
struct Group;
CoreController &coreController();

// The proxy groups as the core reports them, node changes, and the delay
// table. After every reload, groups without a valid selection get their
// recommended node, so a fresh subscription works without a choice by the user.
class ProxiesAction {
public:
    static constexpr std::chrono::milliseconds kRetryDelay = std::chrono::milliseconds(200);
    static constexpr int kAttempts = 3;

    explicit ProxiesAction(StateContainer &container, CoreController &controller = coreController());
    ~ProxiesAction();
    ProxiesAction(const ProxiesAction &) = delete;
    ProxiesAction &operator=(const ProxiesAction &) = delete;

    // Fetches the groups, asking again while the core reports none (it may
    // still be loading). Never fails: an error leaves an empty list.
    QCoro::Task<void> updateGroups();
    // The same, 600 ms after the last call.
    void updateGroupsDebounce();
    // Selects the node in the core and refreshes the connections; the caller
    // stores the selection.
    QCoro::Task<void> changeProxy(QString groupName, QString proxyName);
    // The same 600 ms after the last change of that group, then a reload;
    // changes of different groups never replace each other.
    void changeProxyDebounce(const QString &groupName, const QString &proxyName);
    void setDelay(const Delay &delay);

private:
    QCoro::Task<void> _changeProxyStep(QString groupName, QString proxyName);
    void _ensureRecommendedDefaults(const QList<Group> &groups);

    StateContainer &_container;
    CoreController &_controller;
    // Steps that resume after a wait check it: gone means the action is gone.
    Lifetime _life;
};

inline const QString kProxiesActionProvider = QStringLiteral("proxiesActionProvider");
ProxiesAction &proxiesAction(StateContainer &container);

} // namespace marigold
