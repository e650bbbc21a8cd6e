#include "app/run_app.h"

#include "account/mari_account_api.h"
#include "account/mari_account_token_store.h"
#include "account/mari_api_endpoint_resolver.h"
#include "actions/common_action.h"
#include "actions/mari_account_action.h"
#include "actions/setup_action.h"
#include "actions/startup_sequence.h"
#include "actions/system_action.h"
#include "app/application.h"
#include "app/init_error_screen.h"
#include "common/common_print.h"
#include "common/exit_watchdog.h"
#include "common/log_level.h"
#include "common/timing.h"
#include "core/tandem_lib.h"
#include "managers/permissions.h"
#include "managers/window_manager.h"
#include "models/config.h"
#include "net/proxy_rule.h"
#include "net/request.h"
#include "platform/auto_launch.h"
#include "platform/system.h"
#include "platform/window_ext_manager.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/setup_providers.h"
#include "state/container.h"
#include "views/dialogs/qt_dialog_host.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QPointer>

#include <memory>
#include <optional>

namespace marigold {

namespace {

void quitEarly();

// Takes the quit requests until the window manager does (the start-up), and
// in its stead on the start-up error screen.
class EarlyQuit final : public WindowExtListener {
public:
    EarlyQuit() { windowExtManager().addListener(this); }
    ~EarlyQuit() override { windowExtManager().removeListener(this); }
    EarlyQuit(const EarlyQuit &) = delete;
    EarlyQuit &operator=(const EarlyQuit &) = delete;

    void onShouldTerminate() override { quitEarly(); }
};

// What runApp made, kept for the run.
struct Run {
    std::unique_ptr<QtDialogHost> dialogs;
    std::optional<ServiceOverride<DialogHost>> useDialogs;
    std::unique_ptr<Request> request;
    std::optional<ServiceOverride<Request>> useRequest;
    std::unique_ptr<MariAccountApi> accountApi;
    std::optional<ServiceOverride<MariAccountApi>> useAccountApi;
    QPointer<Application> root;
    QPointer<QWidget> errorWindow;
    std::unique_ptr<EarlyQuit> earlyQuit;
    // A quit came before the application root took over: the start-up stops.
    bool quitting = false;
};

Run &run()
{
    static Run instance;
    return instance;
}

TesseraHttpOverrides::StateSource proxyRuleState(StateContainer &container)
{
    return [&container] {
        ProxyRuleState state;
        state.isStart = container.read(isStartProvider);
        state.suspended = container.read(suspendProvider);
        state.mixedPort = container.read(patchVozidConfigProvider).mixedPort;
        return state;
    };
}

WindowActions windowActions(StateContainer &container)
{
    WindowActions actions;
    actions.handleExit = [&container] { return systemAction(container).handleExit(); };
    actions.handleBackOrExit = [&container] { return systemAction(container).handleBackOrExit(); };
    return actions;
}

// The window's part of the exit and of the window commands; the system's DNS
// and proxy parts stay the action's own.
void plugWindowIntoSystemAction(StateContainer &container)
{
    SystemAction &action = systemAction(container);
    SystemAction::Desktop desktop = action.desktop();
    desktop.isWindowVisible = [] { return window().isVisible(); };
    desktop.showWindow = [] { return window().show(); };
    desktop.hideWindow = [] { return window().hide(); };
    desktop.closeWindow = [] { return window().close(); };
    action.setDesktop(std::move(desktop));
}

StateContainer &container()
{
    return startupSequence().container();
}

// Nothing needs putting back before the root exists (the core is not started
// yet), so the loop just ends, within the exit's limit whatever hangs.
void quitEarly()
{
    Run &r = run();
    if (r.quitting)
        return;
    r.quitting = true;
    startExitWatchdog(SystemAction::kExitWatchdog);
    commonPrint().log(QStringLiteral("exit"));
    QCoreApplication::exit(0);
}

bool quitting()
{
    return run().quitting || (startupSequence().hasContainer() && systemAction(container()).isExiting());
}

void stopIfQuitting()
{
    if (quitting())
        throw StartupQuit();
}

// The start-up's steps as the application's parts take them.
class AppStartupHooks final : public StartupHooks {
public:
    QCoro::Task<void> initWindow(int osMajorVersion, WindowProps props) override
    {
        return window().init(osMajorVersion, props);
    }
    QCoro::Task<void> updateTray() override
    {
        systemAction(container()).updateTray();
        co_return;
    }
    QCoro::Task<void> restoreSession() override { return mariAccountAction(container()).restoreSession(); }
    QCoro::Task<void> autoCheckUpdate() override { return commonAction(container()).autoCheckUpdate(); }
    QCoro::Task<void> updateAutoLaunch() override
    {
        return autoLaunch().updateStatus(container().read(appSettingProvider).autoLaunch);
    }
    QCoro::Task<void> setWindowVisible(bool visible) override { return visible ? window().show() : window().hide(); }
    QCoro::Task<void> initStatus() override { return setupAction(container()).initStatus(); }
    QCoro::Task<void> checkPermissions() override
    {
        permissions(container()).check();
        co_return;
    }
    QCoro::Task<void> handleExit() override { return systemAction(container()).handleExit(); }
    [[nodiscard]] bool quitting() const override { return marigold::quitting(); }
};

// The run's HTTP clients follow the proxy rule and the download User-Agent.
void installClients(StateContainer &container)
{
    Run &r = run();
    Request::Options requestOptions;
    requestOptions.proxyState = proxyRuleState(container);
    requestOptions.downloadUa = [] { return downloadUa(marigold::container()); };
    r.request = std::make_unique<Request>(std::move(requestOptions));
    r.useRequest.emplace(*r.request);
    MariAccountApi::Options apiOptions;
    apiOptions.proxyState = proxyRuleState(container);
    r.accountApi = std::make_unique<MariAccountApi>(std::move(apiOptions));
    r.useAccountApi.emplace(*r.accountApi);
}

void showRoot(StateContainer &container, const AppHostOptions &options)
{
    Run &r = run();
    MainWindow *main = window().widget();
    r.dialogs->setWindow(main);
    auto *root = new Application(container, windowActions(container), options.systemTitleBarHidden);
    main->setContent(root);
    r.root = root;
    r.dialogs->setNavigator(root->navigator());
    r.dialogs->setMessageQueue([root = QPointer<Application>(root)](const QString &text, std::optional<NotifierAction> action) {
        if (root)
            root->showMessage(text, std::move(action));
    });
    // The rest of the start-up runs once the root has had its first turn of the loop.
    QMetaObject::invokeMethod(
        root, [root] { detachTask(root->postFrameStart(), QStringLiteral("attach")); }, Qt::QueuedConnection);
}

void showInitError(const QString &error, const QString &stackTrace)
{
    commonPrint().log(QStringLiteral("init failed: %1").arg(error), LogLevel::error);
    MainWindow *host = window().widget();
    if (!host) {
        host = new MainWindow;
        host->setMinimumSize(kMinimumWindowSize);
        host->resize(kDefaultWindowSize);
        run().errorWindow = host;
    }
    // There is no way on from here: the close button quits, as every other
    // quit request does.
    QObject::connect(host, &MainWindow::closeRequested, host, quitEarly);
    host->setContent(new InitErrorScreen(error, stackTrace));
    host->show();
    host->raise();
    host->activateWindow();
}

QCoro::Task<void> start(AppHostOptions options)
{
    QString step;
    QString error;
    QString stackTrace;
    try {
        // Held from the start, so that a launch whose start-up fails is still
        // the one a second launch finds.
        window().setInstanceHooks(options.instance);
        if (!window().lockInstance())
            co_return;
        // The sign-in is restored before the window shows; its secure-store
        // read runs beside the rest of the start-up.
        mariAccountTokenStore().readAhead();
        step = QStringLiteral("MariApiEndpointResolver.start");
        mariApiEndpoint().start();
        step = QStringLiteral("TandemLib.init");
        co_await TandemLib::instance().init();
        stopIfQuitting();
        step = QStringLiteral("System.version");
        const int version = co_await systemUtil().version();
        stopIfQuitting();
        step = QStringLiteral("StartupSequence.init");
        startupSequence().setHooks(std::make_unique<AppStartupHooks>());
        StateContainer *state = co_await startupSequence().init(version);
        plugWindowIntoSystemAction(*state);
        step = QStringLiteral("TesseraHttpOverrides");
        QNetworkProxyFactory::setApplicationProxyFactory(new TesseraHttpOverrides(proxyRuleState(*state)));
        installClients(*state);
        step = QStringLiteral("Application");
        showRoot(*state, options);
        // The root's window manager takes the quit requests from here on.
        run().earlyQuit.reset();
        co_return;
    } catch (const StartupQuit &) {
        co_return;
    } catch (...) {
        error = shownErrorText(std::current_exception());
        stackTrace = QStringLiteral("%1\n    at main: %2").arg(currentExceptionTypeName(), step);
    }
    showInitError(error, stackTrace);
}

} // namespace

void runApp(AppHostOptions options)
{
    Run &r = run();
    r.earlyQuit = std::make_unique<EarlyQuit>();
    r.dialogs = std::make_unique<QtDialogHost>();
    r.useDialogs.emplace(*r.dialogs);
    detachTask(start(std::move(options)), QStringLiteral("main"));
}

void disposeApp()
{
    Run &r = run();
    r.earlyQuit.reset();
    delete r.errorWindow.data();
    window().dispose();
    // The clients go while the application object exists: their connection
    // threads end here, not after the TLS backend has been unloaded.
    r.useAccountApi.reset();
    r.accountApi.reset();
    r.useRequest.reset();
    r.request.reset();
    r.useDialogs.reset();
}

} // namespace marigold
