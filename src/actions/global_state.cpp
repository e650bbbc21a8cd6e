/*
 * Builds the application's state container before the interface starts, then runs the start-up
 * sequence and serves dialogs, short messages and guarded tasks. init must come first: it reads
 * settings and profiles, publishes the container and installs the sink that saves configuration
 * changes; attach then walks the ordered steps and starts feeding the log list. A quit seen after
 * an awaited step stops both halves, in init by an exception and in attach by a false result.
 * Failures of guarded tasks pass through one function that logs them, shows them and ends the
 * run's loading state.
 */
#include "actions/global_state.h"

#include "actions/core_action.h"
#include "actions/store_action.h"
#include "common/common_print.h"
#include "common/extensions.h"
#include "common/file_ext.h"
#include "common/log_level.h"
#include "common/redact.h"
#include "common/timing.h"
#include "core/state_error.h"
#include "database/daos.h"
#include "database/database.h"
#include "l10n/app_localizations.h"
#include "models/app_state.h"
#include "models/config.h"
#include "models/enums.h"
#include "net/endpoints.h"
#include "net/request.h"
#include "platform/system.h"
#include "platform/system_appearance.h"
#include "platform/url_opener.h"
#include "providers/database_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "storage/migration.h"
#include "storage/preferences.h"

#include <QUrl>

namespace marigold {

namespace {

// The texts of the loaded locale; English before any is loaded.
AppLocalizations texts()
{
    return AppLocalizations::hasCurrent() ? currentAppLocalizations() : AppLocalizations{};
}

// The same failure in two wordings: one for the log, with addresses redacted, and one for the
// user, plus the exception's type name for the log.
struct ErrorTexts {
    QString logged;
    QString shown;
    QString type;
};

// Rethrows the stored failure to find its kind. Error is caught ahead of std::exception so that
// message() is used for it rather than what(), and the type name is taken inside each handler,
// while the exception is still the current one.
ErrorTexts errorTexts(const std::exception_ptr &failure)
{
    ErrorTexts out;
    try {
        std::rethrow_exception(failure);
    } catch (const Error &e) {
        out.logged = e.message();
        out.type = currentExceptionTypeName();
    } catch (const std::exception &e) {
        out.logged = QString::fromUtf8(e.what());
        out.type = currentExceptionTypeName();
    } catch (...) {
        out.logged = QStringLiteral("unknown error");
        out.type = currentExceptionTypeName();
    }
    out.logged = redactUrls(out.logged);
    out.shown = shownErrorText(failure);
    return out;
}

// Keeps three outcomes apart: a pressed button gives true or false, while a dialog closed without
// an answer stays none instead of turning into false.
QCoro::Task<std::optional<bool>> answerOf(QCoro::Task<std::optional<QVariant>> shown)
{
    const std::optional<QVariant> value = co_await std::move(shown);
    std::optional<bool> answer;
    if (value)
        answer = value->toBool();
    co_return answer;
}

// Takes the configuration by value because the task is detached: its frame must own the data after
// the sink that started it has returned.
QCoro::Task<void> saveToStore(Config config)
{
    // g++ 12 frees this frame too early when the save, with its by-value
    // argument, is awaited inside the if's condition: the answer is named first.
    const bool saved = co_await preferences().saveConfig(std::move(config));
    if (!saved)
        commonPrint().log(QStringLiteral("savePreferences: the settings were not written"), LogLevel::warning);
}

} // namespace

GlobalState::GlobalState() = default;

GlobalState::~GlobalState()
{
    // The sink holds a bare pointer to the container. Members are destroyed after this body, so
    // detaching here removes the sink while the container still exists.
    if (_ownsLogSink)
        commonPrint().detach();
}

// Call before init: the values are handed over when the container is made, and a later call does
// not reach it. The scheduler is kept by pointer and must outlive that use.
void GlobalState::setTime(Scheduler &scheduler, Clock nowMs)
{
    _scheduler = &scheduler;
    _nowMs = std::move(nowMs);
}

StateContainer &GlobalState::container() const
{
    if (!_container)
        throw StateError("The state container is read before init made it");
    return *_container;
}

const PackageInfo &GlobalState::packageInfo() const
{
    if (!_packageInfo)
        throw StateError("The package information is read before init set it");
    return *_packageInfo;
}

quint32 GlobalState::accentColor() const
{
    if (!_accentColor)
        throw StateError("The accent colour is read before init set it");
    return *_accentColor;
}

QCoro::Task<StateContainer *> GlobalState::init(int osMajorVersion)
{
    if (_initCalled)
        throw StateError("The global state is initialised once");
    // Set before the first await, so an overlapping second call throws too. It is not cleared on
    // failure, which means a failed init cannot be repeated on the same object.
    _initCalled = true;
    isPreRelease = false;
    co_await _initDynamicColor();
    _stopIfQuitting();
    co_return co_await _initData(osMajorVersion);
}

void GlobalState::_stopIfQuitting() const
{
    if (_quitting())
        throw StartupQuit();
}

QCoro::Task<void> GlobalState::_initDynamicColor()
{
    // The desktop gives an accent colour at most; the tonal palette stays absent.
    try {
        co_await systemAppearance().load();
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("dynamic color: %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
    }
    // Reached after a failed load as well, so the accent colour is set in either case and
    // accentColor() no longer throws.
    _accentColor = systemAppearance().accentColorOrFallback();
}

// Gathers the seeds first and makes the container once the configuration is known, so nobody can
// read a container that still lacks its settings. The quit check is repeated after the awaits
// because the application may start to leave during any of them.
QCoro::Task<StateContainer *> GlobalState::_initData(int osMajorVersion)
{
    AppState seed;
    seed.brightness = systemAppearance().brightness();
    seed.version = osMajorVersion;
    QList<Seed> overrides = buildAppStateOverrides(seed);

    _packageInfo = packageInfoOfThisBuild();

    std::optional<Json> configMap = co_await preferences().getConfigMap();
    _stopIfQuitting();
    Migration startup;
    QCoro::Task<Config> migrated =
        startup.migrationIfNeeded(std::move(configMap), startupMigrationHandler(database(), preferences()));
    const Config config = co_await std::move(migrated);
    _stopIfQuitting();
    overrides += buildConfigOverrides(config);

    auto container = std::make_unique<StateContainer>();
    if (_scheduler)
        container->setTime(*_scheduler, _nowMs);
    // The application state's seeds run before those of the configuration, in list order, and on a
    // container that is not yet published.
    for (const Seed &apply : overrides)
        apply(*container);
    _container = std::move(container);
    // Installed after the seeds have been applied, so the values just read from the store are not
    // sent back to it through this sink while seeding.
    storeAction(*_container).setSink([](const Config &changed) {
        detachTask(saveToStore(changed), QStringLiteral("savePreferences"));
    });

    const QList<Profile> profiles = co_await database().profilesDao().query().get();
    _stopIfQuitting();
    Profiles(*_container).setAndReorder(profiles);

    AppLocalizations::load(startupLocale(config.appSettingProps.locale, systemPreferredLocales()));

    // Runs last, when the locale's texts are loaded. The window settings are passed by reference
    // into config, which lives in this frame until the hook has finished.
    if (_hooks.initWindow)
        co_await _hooks.initWindow(osMajorVersion, config.windowProps);
    _stopIfQuitting();
    co_return _container.get();
}

// A call made while the sequence is running, or after it has completed, returns without doing
// anything.
QCoro::Task<void> GlobalState::attach()
{
    if (_isAttached || _attaching)
        co_return;
    _attaching = true;
    // Clears the flag on every way out, including an exception. If connecting the core throws, for
    // example, both flags end up false and a later call runs the sequence again from its first
    // step.
    struct Done {
        bool &attaching;
        ~Done() { attaching = false; }
    } done{_attaching};
    if (!co_await _initApp())
        co_return;
    _isAttached = true;
    // From now on log lines enter the log list as well.
    commonPrint().attach([container = _container.get()](LogLevel level, const QString &payload, const QDateTime &at) {
        Log line;
        line.logLevel = level;
        line.payload = payload;
        line.dateTime = showFull(at);
        Logs(*container).add(std::move(line));
    });
    // Tells the destructor that the attached sink is this object's own to remove.
    _ownsLogSink = true;
}

void GlobalState::_step(StartupStep step)
{
    if (_observer)
        _observer(step);
}

// Starts a step without holding up the sequence. The options keep their default silence, so a
// failure is logged under the title and shown as a short message, and the following steps still
// run.
void GlobalState::_runUnawaited(const QString &title, std::function<QCoro::Task<void>()> step)
{
    if (!step)
        return;
    SafeRunOptions options;
    options.title = title;
    detachTask(safeRun(std::move(step), std::move(options)), title);
}

// Gives false when the user declined or the application is quitting, and true when all steps were
// begun. Exceptions from the directly awaited steps are not caught here and reach the caller of
// attach.
QCoro::Task<bool> GlobalState::_initApp()
{
    StateContainer &state = container();

    _step(StartupStep::errorHook);
    // Made only when absent, so a repeated sequence keeps the hook it already has.
    if (!_errorHook)
        _errorHook = std::make_unique<ToolkitErrorHook>();

    _step(StartupStep::tray);
    _runUnawaited(QStringLiteral("updateTray"), _hooks.updateTray);

    _step(StartupStep::restoreSession);
    if (_hooks.restoreSession)
        co_await _hooks.restoreSession();
    if (_quitting())
        co_return false;

    _step(StartupStep::autoCheckUpdate);
    _runUnawaited(QStringLiteral("autoCheckUpdate"), _hooks.autoCheckUpdate);

    _step(StartupStep::autoLaunch);
    _runUnawaited(QStringLiteral("autoLaunch"), _hooks.updateAutoLaunch);

    _step(StartupStep::windowVisibility);
    if (auto setVisible = _hooks.setWindowVisible) {
        // The setting is read now and the hook copied into the closure, so the detached task
        // depends on neither later. A silentLaunch of true gives visible = false.
        const bool visible = !state.read(appSettingProvider).silentLaunch;
        _runUnawaited(QStringLiteral("window"), [setVisible, visible] { return setVisible(visible); });
    }

    _step(StartupStep::failedPreference);
    // Comes before the disclaimer because that step reads its acceptance from the settings, which
    // mean little if the store could not be opened.
    const bool preferencesRead = co_await _handleFailedPreference();
    if (!preferencesRead || _quitting())
        co_return false;

    _step(StartupStep::disclaimer);
    const bool agreed = co_await _handlerDisclaimer();
    if (!agreed || _quitting())
        co_return false;

    _step(StartupStep::connectCore);
    co_await coreAction(state).connectCore();
    if (_quitting())
        co_return false;

    _step(StartupStep::initCore);
    co_await coreAction(state).initCore();
    if (_quitting())
        co_return false;

    _step(StartupStep::initStatus);
    if (_hooks.initStatus)
        co_await _hooks.initStatus();
    if (_quitting())
        co_return false;

    _step(StartupStep::init);
    // Set only after the core and the initial status are done; an earlier return or exception
    // leaves it untouched.
    state.set(initProvider, true);

    _step(StartupStep::permissions);
    _runUnawaited(QStringLiteral("permissions"), _hooks.checkPermissions);
    co_return true;
}

// An unreadable store ends the application whatever the answer. The answer only decides about the
// file: true deletes it, while false or a dismissed dialog leaves it in place.
QCoro::Task<bool> GlobalState::_handleFailedPreference()
{
    Preferences &store = preferences();
    if (co_await store.isInit())
        co_return true;
    MessageOptions options;
    options.title = texts().tip();
    const std::optional<bool> answer = co_await showMessage(texts().cacheCorrupt(), options);
    if (answer == true)
        safeDelete(store.filePath());
    co_await _exit();
    co_return false;
}

// Asks only until acceptance is recorded. Agreement is written to the container's settings;
// refusal records nothing and exits, so the question returns at the next start.
QCoro::Task<bool> GlobalState::_handlerDisclaimer()
{
    if (container().read(appSettingProvider).disclaimerAccepted)
        co_return true;
    if (!co_await showDisclaimer()) {
        co_await _exit();
        co_return false;
    }
    container().update(appSettingProvider, [](AppSettingProps props) {
        props.disclaimerAccepted = true;
        return props;
    });
    co_return true;
}

QCoro::Task<bool> GlobalState::showDisclaimer()
{
    const AppLocalizations t = texts();
    DialogRequest request;
    request.title = t.disclaimer();
    request.message = t.disclaimerDesc();
    request.buttons.append(DialogButton{t.exit(), false});
    request.buttons.append(DialogButton{t.agree(), true});
    request.dismissible = false;
    const std::optional<QVariant> answer = co_await showCommonDialog(std::move(request));
    // No answer counts as refusal.
    co_return answer && answer->toBool();
}

QCoro::Task<void> GlobalState::_exit()
{
    if (_hooks.handleExit) {
        co_await _hooks.handleExit();
        co_return;
    }
    co_await systemUtil().exit();
}

DialogHost &GlobalState::_context() const
{
    DialogHost &host = dialogHost();
    if (!host.hasContext())
        throw NoDialogContextError();
    return host;
}

// A plain function, not a coroutine: the missing-window exception is thrown during the call
// itself, before a task exists. _report relies on this to pass the failure to its caller.
QCoro::Task<std::optional<QVariant>> GlobalState::showCommonDialog(DialogRequest request)
{
    return _context().showDialog(std::move(request));
}

// Also not a coroutine, so both reference arguments are read completely before it returns and may
// be temporaries. With cancelable off, confirm is the only button.
QCoro::Task<std::optional<bool>> GlobalState::showMessage(const QString &message, const MessageOptions &options)
{
    const AppLocalizations t = texts();
    DialogRequest request;
    request.title = options.title.value_or(t.tip());
    request.message = message;
    if (options.cancelable)
        request.buttons.append(DialogButton{options.cancelText.value_or(t.cancel()), false});
    request.buttons.append(DialogButton{options.confirmText.value_or(t.confirm()), true});
    return answerOf(showCommonDialog(std::move(request)));
}

// Checks for a window itself instead of using _context(), which would throw; a silent failure
// report therefore cannot fail for want of a window.
void GlobalState::showNotifier(const QString &text, std::optional<NotifierAction> actionState)
{
    if (text.isEmpty())
        return;
    DialogHost &host = dialogHost();
    if (!host.hasContext())
        return;
    host.showNotifier(text, std::move(actionState));
}

QCoro::Task<void> GlobalState::openUrl()
{
    const QString website = endpoints().website;
    MessageOptions options;
    options.title = texts().externalLink();
    options.confirmText = texts().go();
    const std::optional<bool> answer = co_await showMessage(website, options);
    if (answer == true)
        urlOpener().openUrl(QUrl(website));
}

QString GlobalState::ua() const
{
    return downloadUserAgent(container().read(patchVozidConfigProvider).globalUa);
}

// onStart runs inside the try, so its own failure is reported like one of the body. The report
// comes before onEnd, and the catch around it makes sure onEnd still runs when reporting throws.
QCoro::Task<bool> GlobalState::_guarded(std::function<QCoro::Task<void>()> body, SafeRunOptions options)
{
    std::exception_ptr failure;
    try {
        if (options.onStart)
            options.onStart();
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (options.onEnd)
            options.onEnd();
        co_return true;
    }
    try {
        _report(failure, options);
    } catch (...) {
        if (options.onEnd)
            options.onEnd();
        throw;
    }
    if (options.onEnd)
        options.onEnd();
    co_return false;
}

void GlobalState::_report(const std::exception_ptr &failure, const SafeRunOptions &options)
{
    const ErrorTexts error = errorTexts(failure);
    // Logged before anything is shown, so the failure is on record even if the dialog cannot open.
    // A run without a title appears as "null ===> text, type".
    commonPrint().log(QStringLiteral("%1 ===> %2, %3")
                          .arg(options.title.value_or(QStringLiteral("null")), error.logged, error.type),
                      LogLevel::warning);
    if (options.silence) {
        showNotifier(error.shown);
        return;
    }
    MessageOptions message;
    message.title = options.title;
    // Shown, not waited for; without a window this throws here, to the caller.
    detachTask(showMessage(error.shown, message), QStringLiteral("safeRun message"));
}

SafeRunOptions GlobalState::_loadingOptions(LoadingTag tag, std::optional<QString> title)
{
    SafeRunOptions options;
    options.silence = false;
    options.title = std::move(title);
    // The container is looked up when the run starts and ends, not when the options are built.
    // Since onEnd also follows failures, each start gets its stop.
    options.onStart = [this, tag] { loadingProvider(container(), tag).start(); };
    options.onEnd = [this, tag] { loadingProvider(container(), tag).stop(); };
    return options;
}

template<>
ServiceSlot<GlobalState> &serviceSlot<GlobalState>()
{
    static ServiceSlot<GlobalState> slot([]() -> GlobalState & { return madeOnFirstUse<GlobalState>(); });
    return slot;
}

GlobalState &globalState()
{
    return serviceSlot<GlobalState>().get();
}

} // namespace marigold
