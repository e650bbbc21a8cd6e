#pragma once

#include "common/lifetime.h"
#include "platform/dialog_host.h"

#include <QCoroTask>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace marigold {

class Navigator;
class ScheduledCall;
class StateContainer;
class StatusContainer;
class Tray;
class WidgetFrames;
struct WindowActions;

// The root of the window's content: the managers nested around the home page,
// from outside in. After the first frame it runs the rest of the start-up and
// keeps the profiles up to date every 1200 s.
class Application : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kAutoUpdateInterval = std::chrono::seconds(1200);

    Application(StateContainer &container, const WindowActions &actions, bool systemTitleBarHidden,
                QWidget *parent = nullptr);
    ~Application() override;

    // The navigator the pages and dialogs are shown on.
    [[nodiscard]] Navigator *navigator() const { return _navigator; }
    // A short message in the message queue's card.
    void showMessage(const QString &text, std::optional<NotifierAction> action = std::nullopt);

    // The start-up after the first frame: attach, then the update timer.
    QCoro::Task<void> postFrameStart();

private:
    void _scheduleAutoUpdate();
    QCoro::Task<void> _autoUpdateProfilesTask();
    void _listenToAppLinks();

    StateContainer &_container;
    Navigator *_navigator = nullptr;
    StatusContainer *_status = nullptr;
    std::shared_ptr<ScheduledCall> _autoUpdate;
    std::unique_ptr<WidgetFrames> _frames;
    std::shared_ptr<Tray> _tray;
    Lifetime _life;
};

} // namespace marigold
