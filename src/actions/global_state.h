#pragma once

#include "common/app_info.h"
#include "common/errors.h"
#include "common/service.h"
#include "platform/dialog_host.h"

#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace marigold {

class Scheduler;
class StateContainer;
class ToolkitErrorHook;
struct WindowProps;
enum class LoadingTag;

struct SafeRunOptions {
    // A failure becomes a short message; otherwise a dialog.
    bool silence = true;
    std::optional<QString> title;
    std::function<void()> onStart;
    std::function<void()> onEnd;
};

struct MessageOptions {
    std::optional<QString> title;
    std::optional<QString> confirmText;
    std::optional<QString> cancelText;
    bool cancelable = true;
};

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
// left empty is passed over.
struct StartupHooks {
    // Single-instance lock, size and title bar, before the interface exists
    // (the operating system's major version, the stored window settings).
    std::function<QCoro::Task<void>(int, const WindowProps &)> initWindow;
    std::function<QCoro::Task<void>()> updateTray;
    std::function<QCoro::Task<void>()> restoreSession;
    std::function<QCoro::Task<void>()> autoCheckUpdate;
    // Brings launch at login in line with the setting.
    std::function<QCoro::Task<void>()> updateAutoLaunch;
    // Shows the window, or hides it on a silent launch.
    std::function<QCoro::Task<void>(bool visible)> setWindowVisible;
    // The setup action's one start-up decision: start the proxy or apply the profile.
    std::function<QCoro::Task<void>()> initStatus;
    std::function<QCoro::Task<void>()> checkPermissions;
    // Ends the application; without one the process exits.
    std::function<QCoro::Task<void>()> handleExit;
    // True once the application is on its way out: the start-up makes
    // nothing more, wherever it was waiting.
    std::function<bool()> quitting;
};

// The start-up stopped because the application is quitting; no failure.
struct StartupQuit : Error {
    StartupQuit() : Error("The application quit during the start-up") {}
};

// What safeRun gives: the task's value, or none after a failure; for a task
// without a value, whether it succeeded.
template<typename T>
using SafeRunResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

template<typename F>
using TaskValue = typename std::invoke_result_t<F &>::value_type;

// The one application-wide object outside the screens: it builds the state
// container before the interface starts, runs the start-up sequence after the
// first frame, and offers everyone the shared dialogs, short messages and
// failure guards.
class GlobalState {
public:
    using Clock = std::function<qint64()>;

    GlobalState();
    virtual ~GlobalState();
    GlobalState(const GlobalState &) = delete;
    GlobalState &operator=(const GlobalState &) = delete;

    // The clock of the container that init makes (tests drive it by hand).
    void setTime(Scheduler &scheduler, Clock nowMs);
    void setStartupHooks(StartupHooks hooks) { _hooks = std::move(hooks); }
    // Told as each start-up step begins.
    void setStartupObserver(std::function<void(StartupStep)> observer) { _observer = std::move(observer); }

    // Reads the stored settings (migrated when needed), makes the container,
    // loads the profiles, the texts of the locale and prepares the window.
    // Runs once: a second call throws StateError; a quit on the way throws
    // StartupQuit.
    QCoro::Task<StateContainer *> init(int osMajorVersion);
    // Runs the start-up sequence once; failures of the awaited steps reach
    // the caller, those of the others are logged and shown.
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
    bool isPreRelease = true;
    // The setup action's start-up decision is still to be made.
    bool initStatusPending = true;
    // Digest of the configuration the core last accepted.
    std::optional<QString> lastSetupResult;

    // Throws NoDialogContextError at once when there is no window.
    QCoro::Task<std::optional<QVariant>> showCommonDialog(DialogRequest request);
    // True (confirmed), false (cancelled) or none (dismissed).
    QCoro::Task<std::optional<bool>> showMessage(const QString &message, const MessageOptions &options = {});
    // Empty texts, and any text while there is no window, are dropped.
    void showNotifier(const QString &text, std::optional<NotifierAction> actionState = std::nullopt);
    // Asks, then opens the product's web site in the browser.
    QCoro::Task<void> openUrl();
    // The User-Agent of downloads: the patch's global-ua when not blank, else the package's.
    [[nodiscard]] QString ua() const;

    // Runs the task so that its failure never reaches the caller: it is logged
    // and shown. onEnd runs exactly once. Only a failure to report the
    // failure (no window for the dialog) is passed on.
    template<typename F, typename T = TaskValue<F>>
    QCoro::Task<SafeRunResult<T>> safeRun(F task, SafeRunOptions options = {})
    {
        if constexpr (std::is_void_v<T>) {
            co_return co_await _guarded([&task]() -> QCoro::Task<void> { co_await task(); }, std::move(options));
        } else {
            std::optional<T> value;
            const bool succeeded = co_await _guarded(
                [&task, &value]() -> QCoro::Task<void> { value.emplace(co_await task()); }, std::move(options));
            if (!succeeded)
                value.reset();
            co_return value;
        }
    }

    // safeRun with a dialog for the failure, and the tag's loading flag up
    // while it runs (at least a second).
    template<typename F, typename T = TaskValue<F>>
    QCoro::Task<SafeRunResult<T>> loadingRun(F task, LoadingTag tag, std::optional<QString> title = std::nullopt)
    {
        return safeRun(std::move(task), _loadingOptions(tag, std::move(title)));
    }

protected:
    // Every guarded run goes through here (tests count the runs that ended).
    virtual QCoro::Task<bool> _guarded(std::function<QCoro::Task<void>()> body, SafeRunOptions options);

private:
    void _report(const std::exception_ptr &failure, const SafeRunOptions &options);
    SafeRunOptions _loadingOptions(LoadingTag tag, std::optional<QString> title);
    DialogHost &_context() const;

    QCoro::Task<void> _initDynamicColor();
    QCoro::Task<StateContainer *> _initData(int osMajorVersion);
    QCoro::Task<bool> _initApp();
    QCoro::Task<bool> _handleFailedPreference();
    QCoro::Task<bool> _handlerDisclaimer();
    QCoro::Task<void> _exit();
    [[nodiscard]] bool _quitting() const { return _hooks.quitting && _hooks.quitting(); }
    void _stopIfQuitting() const;
    void _step(StartupStep step);
    void _runUnawaited(const QString &title, std::function<QCoro::Task<void>()> step);

    StartupHooks _hooks;
    std::function<void(StartupStep)> _observer;
    Scheduler *_scheduler = nullptr;
    Clock _nowMs;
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
ServiceSlot<GlobalState> &serviceSlot<GlobalState>();

// The run's global state, made on first use.
GlobalState &globalState();

} // namespace marigold
