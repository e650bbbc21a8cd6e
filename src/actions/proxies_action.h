#pragma once

#include <QString>

#include <QCoroTask>

#include <chrono>

namespace marigold {

class CoreController;
class StateContainer;
struct Delay;
CoreController &coreController();

// The proxy groups as the core reports them, and the delay table.
class ProxiesAction {
public:
    static constexpr std::chrono::milliseconds kRetryDelay = std::chrono::milliseconds(200);
    static constexpr int kAttempts = 3;

    explicit ProxiesAction(StateContainer &container, CoreController &controller = coreController());

    // Fetches the groups, asking again while the core reports none (it may
    // still be loading). Never fails: an error leaves an empty list.
    QCoro::Task<void> updateGroups();
    // The same, 600 ms after the last call.
    void updateGroupsDebounce();
    void setDelay(const Delay &delay);

private:
    StateContainer &_container;
    CoreController &_controller;
};

inline const QString kProxiesActionProvider = QStringLiteral("proxiesActionProvider");
ProxiesAction &proxiesAction(StateContainer &container);

} // namespace marigold
