#pragma once

#include "actions/update_check_flow.h"
#include "models/enums.h"

#include <QList>
#include <QString>

#include <QCoroTask>

namespace marigold {

class CoreController;
class StateContainer;
CoreController &coreController();

// The commands the tray and the hot keys share, the refreshes that run every
// second while the proxy is started, and the application update checks.
class CommonAction {
public:
    // Direct is left out: from it the cycle goes to rule.
    inline static const QList<Mode> kModeCycle{Mode::rule, Mode::global};

    explicit CommonAction(StateContainer &container, CoreController &controller = coreController());

    // Starts a stopped proxy, stops a started one; the setup action says why
    // a start is refused. Not waited for.
    void updateStart();
    // The next mode of the cycle; the core follows the update parameters.
    void updateMode();
    void updateSpeedStatistics();

    // Appends the latest traffic sample, then (withTotal) replaces the totals.
    QCoro::Task<void> updateTraffic(bool withTotal = true);
    // The run time from the setup action's start time; none while stopped.
    void updateRunTime();

    // One flight for every caller: a user's check joining a running automatic
    // one makes its outcome shown.
    QCoro::Task<void> checkUpdate(bool isUser = false);
    // The check at start-up, when automatic checks are on.
    QCoro::Task<void> autoCheckUpdate();

private:
    StateContainer &_container;
    CoreController &_controller;
    UpdateCheckFlow _updateCheck;
};

inline const QString kCommonActionProvider = QStringLiteral("commonActionProvider");
CommonAction &commonAction(StateContainer &container);

} // namespace marigold
