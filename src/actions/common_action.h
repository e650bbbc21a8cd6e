#pragma once

#include <QString>

#include <QCoroTask>

namespace marigold {

class CoreController;
class StateContainer;
CoreController &coreController();

// The commands the tray and the hot keys share, and the refreshes that run
// every second while the proxy is started.
class CommonAction {
public:
    explicit CommonAction(StateContainer &container, CoreController &controller = coreController());

    // Appends the latest traffic sample, then replaces the totals.
    QCoro::Task<void> updateTraffic();
    // The run time from the setup action's start time; none while stopped.
    void updateRunTime();

private:
    StateContainer &_container;
    CoreController &_controller;
};

inline const QString kCommonActionProvider = QStringLiteral("commonActionProvider");
CommonAction &commonAction(StateContainer &container);

} // namespace marigold
