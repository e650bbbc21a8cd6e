#pragma once

#include "common/lifetime.h"
#include "state/cell.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace marigold {

class CoreController;
class MacOS;
class Permissions;
class Render;
class StateContainer;
CoreController &coreController();

// Binds state changes to their consequences so that no screen has to: the
// settings saved after every change, the groups refreshed, the public IP
// checked again, the proxy suspended on an excluded Wi-Fi network, the system
// DNS switched with TUN, the return to the foreground, and the desktop's
// switch between light and dark.
class AppStateManager : public QObject {
    Q_OBJECT
public:
    struct Services {
        CoreController *controller = nullptr;
        MacOS *macOS = nullptr;
        Permissions *permissions = nullptr;
        Render *render = nullptr;
        // Starts the public IP check of the network detection.
        std::function<void()> startIpCheck;
    };

    AppStateManager(StateContainer &container, Services services, QWidget *child = nullptr,
                    QObject *parent = nullptr);
    ~AppStateManager() override;

    [[nodiscard]] QWidget *child() const { return _child; }

    // What the application's lifecycle reports (the application's own signal
    // in a running program).
    void onApplicationStateChanged(Qt::ApplicationState state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onSuspendChanged(bool suspended);
    QCoro::Task<void> _applySuspend(LifeGuard life, bool suspended);

    StateContainer &_container;
    Services _services;
    QPointer<QWidget> _child;
    std::vector<Subscription> _subscriptions;
    Lifetime _life;
};

} // namespace marigold
