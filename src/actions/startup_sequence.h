#pragma once

#include "common/app_info.h"
#include "common/errors.h"
#include "common/service.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace marigold {

class Scheduler;
class StateContainer;
class ToolkitErrorHook;
struct WindowProps;

// The start-up steps after the first frame, in the order they run.
enum class StartupStep {
    errorHook,
    tray,
    restoreSession,
    autoCheckUpdate,
    autoLaunch,
    windowVisibility,
    failedPreference,
    disclaimer,
    connectCore,
    initCore,
    initStatus,
    init,
    permissions,
};

// What the start-up asks of the parts of the application that own it. A step
// the application does not take over does nothing.
class StartupHooks {
public:
    StartupHooks() = default;
    virtual ~StartupHooks() = default;
    StartupHooks(const StartupHooks &) = delete;
    StartupHooks &operator=(const StartupHooks &) = delete;

    // Single-instance lock, size and title bar, before the interface exists
    // (the operating system's major version, the stored window settings).
    virtual QCoro::Task<void> initWindow(int osMajorVersion, WindowProps props);
    virtual QCoro::Task<void> updateTray() { return nothing(); }
    virtual QCoro::Task<void> restoreSession() { return nothing(); }
    virtual QCoro::Task<void> autoCheckUpdate() { return nothing(); }
    // Brings launch at login in line with the setting.
    virtual QCoro::Task<void> updateAutoLaunch() { return nothing(); }
    // Shows the window, or hides it on a silent launch.
    virtual QCoro::Task<void> setWindowVisible(bool visible);
    // The setup action's one start-up decision: start the proxy or apply the profile.
    virtual QCoro::Task<void> initStatus() { return nothing(); }
    virtual QCoro::Task<void> checkPermissions() { return nothing(); }
    // Ends the application; by default the process exits.
    virtual QCoro::Task<void> handleExit();
    // True once the application is on its way out: the start-up makes
    // nothing more, wherever it was waiting.
    [[nodiscard]] virtual bool quitting() const { return false; }
    // Told as each step after the first frame begins.
    virtual void stepStarted(StartupStep step) { (void)step; }

protected:
    // A step done at once.
    static QCoro::Task<void> nothing();
};

// The start-up stopped because the application is quitting; no failure.
struct StartupQuit : Error {
    StartupQuit() : Error("The application quit during the start-up") {}
};

// The application's start: builds the state container before the interface
// starts, and runs the steps that follow the first frame.
class StartupSequence {
public:
    using Clock = std::function<qint64()>;

    StartupSequence();
    ~StartupSequence();
    StartupSequence(const StartupSequence &) = delete;
    StartupSequence &operator=(const StartupSequence &) = delete;

    // The clock of the container that init makes (tests drive it by hand).
    void setTime(Scheduler &scheduler, Clock nowMs);
    void setHooks(std::unique_ptr<StartupHooks> hooks);

    // Reads the stored settings (migrated when needed), makes the container,
    // loads the profiles, the texts of the locale and prepares the window.
    // Runs once: a second call throws StateError; a quit on the way throws
    // StartupQuit.
    QCoro::Task<StateContainer *> init(int osMajorVersion);
    // Runs the steps after the first frame once; failures of the awaited
    // steps reach the caller, those of the others are logged and shown.
    QCoro::Task<void> attach();
    // True when the user agreed.
    QCoro::Task<bool> showDisclaimer();

    // Set by init; reading one earlier throws StateError.
    [[nodiscard]] StateContainer &container() const;
    [[nodiscard]] bool hasContainer() const { return bool(_container); }
    [[nodiscard]] const PackageInfo &packageInfo() const;
    // The desktop's accent colour, or the fallback when it gives none.
    [[nodiscard]] quint32 accentColor() const;
    [[nodiscard]] bool isAttached() const { return _isAttached; }
    // Pre-release build marker; cleared by init.
    [[nodiscard]] bool isPreRelease() const { return _isPreRelease; }

private:
    QCoro::Task<void> _initDynamicColor();
    QCoro::Task<StateContainer *> _initData(int osMajorVersion);
    QCoro::Task<bool> _initApp();
    QCoro::Task<bool> _handleFailedPreference();
    QCoro::Task<bool> _handlerDisclaimer();
    void _stopIfQuitting() const;
    void _runUnawaited(const QString &title, std::function<QCoro::Task<void>()> step);

    std::unique_ptr<StartupHooks> _hooks;
    Scheduler *_scheduler = nullptr;
    Clock _nowMs;
    bool _isPreRelease = true;
    bool _initCalled = false;
    bool _attaching = false;
    bool _isAttached = false;
    bool _ownsLogSink = false;
    std::optional<PackageInfo> _packageInfo;
    std::optional<quint32> _accentColor;
    std::unique_ptr<StateContainer> _container;
    std::unique_ptr<ToolkitErrorHook> _errorHook;
};

template<>
ServiceSlot<StartupSequence> &serviceSlot<StartupSequence>();

// The run's start-up, made on first use.
StartupSequence &startupSequence();

} // namespace marigold
