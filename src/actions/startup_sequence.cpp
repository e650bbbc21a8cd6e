/*
 * Runs the start of the application in two phases. init() loads the accent colour, reads and
 * migrates the stored settings, seeds the state container from them, then loads the profiles, the
 * locale's texts and the window. attach() needs that container and walks the ordered steps up to a
 * connected, initialised core. Work owned elsewhere goes through the replaceable hooks, and a quit
 * is looked for after the awaits: init() then throws StartupQuit, while attach() ends quietly
 * without marking itself attached.
 */
#include "actions/startup_sequence.h"

#include "actions/core_action.h"
#include "actions/dialog_service.h"
#include "actions/guards.h"
#include "actions/store_action.h"
#include "common/common_print.h"
#include "common/extensions.h"
#include "common/file_ext.h"
#include "common/log_level.h"
#include "common/timing.h"
#include "core/state_error.h"
#include "database/daos.h"
#include "database/database.h"
#include "l10n/app_localizations.h"
#include "models/app_state.h"
#include "models/config.h"
#include "platform/system.h"
#include "platform/system_appearance.h"
#include "providers/database_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "storage/migration.h"
#include "storage/preferences.h"

namespace marigold {

namespace {

// Runs detached from the settings sink, so no caller is waiting for the answer; a refused write is
// therefore only logged.
QCoro::Task<void> saveToStore(Config config)
{
    // g++ 12 frees this frame too early when the save, with its by-value
    // argument, is awaited inside the if's condition: the answer is named first.
    const bool saved = co_await preferences().saveConfig(std::move(config));
    if (!saved)
        commonPrint().log(QStringLiteral("savePreferences: the settings were not written"), LogLevel::warning);
}

} // namespace

QCoro::Task<void> StartupHooks::nothing()
{
    co_return;
}

QCoro::Task<void> StartupHooks::initWindow(int, WindowProps)
{
    return nothing();
}

QCoro::Task<void> StartupHooks::setWindowVisible(bool)
{
    return nothing();
}

QCoro::Task<void> StartupHooks::handleExit()
{
    co_await systemUtil().exit();
}

StartupSequence::StartupSequence() : _hooks(std::make_unique<StartupHooks>()) {}

// The log sink holds a raw pointer to the container. This body runs before the members are
// destroyed, so detaching here keeps a late log line from reaching a dead container. The flag
// leaves the sink alone when attach() never installed one.
StartupSequence::~StartupSequence()
{
    if (_ownsLogSink)
        commonPrint().detach();
}

// Has an effect only before init(), which reads both values once while making the container. The
// scheduler is kept as a plain pointer, so the caller must keep it alive.
void StartupSequence::setTime(Scheduler &scheduler, Clock nowMs)
{
    _scheduler = &scheduler;
    _nowMs = std::move(nowMs);
}

// Null brings back the default hooks, so _hooks can be dereferenced without a check. Replace hooks
// before attach(): its steps keep a reference to the object that is current when they begin.
void StartupSequence::setHooks(std::unique_ptr<StartupHooks> hooks)
{
    _hooks = hooks ? std::move(hooks) : std::make_unique<StartupHooks>();
}

StateContainer &StartupSequence::container() const
{
    if (!_container)
        throw StateError("The state container is read before init made it");
    return *_container;
}

const PackageInfo &StartupSequence::packageInfo() const
{
    if (!_packageInfo)
        throw StateError("The package information is read before init set it");
    return *_packageInfo;
}

quint32 StartupSequence::accentColor() const
{
    if (!_accentColor)
        throw StateError("The accent colour is read before init set it");
    return *_accentColor;
}

QCoro::Task<StateContainer *> StartupSequence::init(int osMajorVersion)
{
    if (_initCalled)
        throw StateError("The start-up runs once");
    // Set before the first await, so a second call is refused even while the first is still
    // suspended. It stays set after a failure or a quit, so init() can't be retried on the same
    // object.
    _initCalled = true;
    _isPreRelease = false;
    co_await _initDynamicColor();
    _stopIfQuitting();
    co_return co_await _initData(osMajorVersion);
}

void StartupSequence::_stopIfQuitting() const
{
    if (_hooks->quitting())
        throw StartupQuit();
}

QCoro::Task<void> StartupSequence::_initDynamicColor()
{
    // The desktop gives an accent colour at most; the tonal palette stays absent.
    try {
        co_await systemAppearance().load();
    } catch (const std::exception &e) {
        // A failed load is not fatal: the assignment below runs either way, so accentColor() is
        // readable after this step.
        commonPrint().log(QStringLiteral("dynamic color: %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
    }
    _accentColor = systemAppearance().accentColorOrFallback();
}

QCoro::Task<StateContainer *> StartupSequence::_initData(int osMajorVersion)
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

    // The container is filled while still local and published afterwards, so container() can't
    // hand out a half-seeded one. The time source goes in before the seeds, and the save sink
    // comes after them.
    auto container = std::make_unique<StateContainer>();
    if (_scheduler)
        container->setTime(*_scheduler, _nowMs);
    for (const Seed &apply : overrides)
        apply(*container);
    _container = std::move(container);
    storeAction(*_container).setSink([](const Config &changed) {
        detachTask(saveToStore(changed), QStringLiteral("savePreferences"));
    });

    // From here on a quit still throws StartupQuit, but the container already exists, so
    // hasContainer() is true even though init() did not finish.
    const QList<Profile> profiles = co_await database().profilesDao().query().get();
    _stopIfQuitting();
    Profiles(*_container).setAndReorder(profiles);

    // The texts must be loaded before attach(), whose dialogs take their wording from
    // loadedTexts().
    AppLocalizations::load(startupLocale(config.appSettingProps.locale, systemPreferredLocales()));

    co_await _hooks->initWindow(osMajorVersion, config.windowProps);
    _stopIfQuitting();
    co_return _container.get();
}

QCoro::Task<void> StartupSequence::attach()
{
    // A call made during a running attach returns at once; it does not wait for that run to end.
    if (_isAttached || _attaching)
        co_return;
    _attaching = true;
    // Clears the flag on every way out, exceptions included. If the user declines the disclaimer,
    // for example, _isAttached stays false and a later attach() starts again from the first step.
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
    _ownsLogSink = true;
}

// The step goes through safeRun under its title and is detached, so neither its duration nor its
// failure holds up the steps that follow.
void StartupSequence::_runUnawaited(const QString &title, std::function<QCoro::Task<void>()> step)
{
    SafeRunOptions options;
    options.title = title;
    detachTask(guards().safeRun(std::move(step), std::move(options)), title);
}

QCoro::Task<bool> StartupSequence::_initApp()
{
    StateContainer &state = container();
    StartupHooks &hooks = *_hooks;

    hooks.stepStarted(StartupStep::errorHook);
    // Kept from an earlier unfinished attach, so a repeated run doesn't install a second hook.
    if (!_errorHook)
        _errorHook = std::make_unique<ToolkitErrorHook>();

    hooks.stepStarted(StartupStep::tray);
    _runUnawaited(QStringLiteral("updateTray"), [&hooks] { return hooks.updateTray(); });

    hooks.stepStarted(StartupStep::restoreSession);
    co_await hooks.restoreSession();
    if (hooks.quitting())
        co_return false;

    hooks.stepStarted(StartupStep::autoCheckUpdate);
    _runUnawaited(QStringLiteral("autoCheckUpdate"), [&hooks] { return hooks.autoCheckUpdate(); });

    hooks.stepStarted(StartupStep::autoLaunch);
    _runUnawaited(QStringLiteral("autoLaunch"), [&hooks] { return hooks.updateAutoLaunch(); });

    hooks.stepStarted(StartupStep::windowVisibility);
    // With silentLaunch true, visible is false and the hook is asked to hide the window.
    const bool visible = !state.read(appSettingProvider).silentLaunch;
    _runUnawaited(QStringLiteral("window"), [&hooks, visible] { return hooks.setWindowVisible(visible); });

    hooks.stepStarted(StartupStep::failedPreference);
    const bool preferencesRead = co_await _handleFailedPreference();
    if (!preferencesRead || hooks.quitting())
        co_return false;

    hooks.stepStarted(StartupStep::disclaimer);
    const bool agreed = co_await _handlerDisclaimer();
    if (!agreed || hooks.quitting())
        co_return false;

    hooks.stepStarted(StartupStep::connectCore);
    co_await coreAction(state).connectCore();
    if (hooks.quitting())
        co_return false;

    hooks.stepStarted(StartupStep::initCore);
    // Awaited after the connection, since the core must be reachable before it is initialised. An
    // exception from either step leaves attach() and skips the rest.
    co_await coreAction(state).initCore();
    if (hooks.quitting())
        co_return false;

    hooks.stepStarted(StartupStep::initStatus);
    co_await hooks.initStatus();
    if (hooks.quitting())
        co_return false;

    hooks.stepStarted(StartupStep::init);
    // Set only after the initial status is settled; a quit or a refusal in an earlier step leaves
    // it untouched.
    state.set(initProvider, true);

    hooks.stepStarted(StartupStep::permissions);
    _runUnawaited(QStringLiteral("permissions"), [&hooks] { return hooks.checkPermissions(); });
    co_return true;
}

QCoro::Task<bool> StartupSequence::_handleFailedPreference()
{
    Preferences &store = preferences();
    if (co_await store.isInit())
        co_return true;
    MessageOptions options;
    options.title = loadedTexts().tip();
    const std::optional<bool> answer = co_await dialogService().showMessage(loadedTexts().cacheCorrupt(), options);
    // Only an explicit yes deletes the file; a no or a dialog closed without an answer keeps it.
    // The application exits in both cases, and false stops the sequence should the exit hook
    // return.
    if (answer == true)
        safeDelete(store.filePath());
    co_await _hooks->handleExit();
    co_return false;
}

QCoro::Task<bool> StartupSequence::_handlerDisclaimer()
{
    if (container().read(appSettingProvider).disclaimerAccepted)
        co_return true;
    if (!co_await showDisclaimer()) {
        co_await _hooks->handleExit();
        co_return false;
    }
    // Acceptance is stored only after agreement, so a refusal leaves the setting false and the
    // question is asked again on the next run.
    container().update(appSettingProvider, [](AppSettingProps props) {
        props.disclaimerAccepted = true;
        return props;
    });
    co_return true;
}

QCoro::Task<bool> StartupSequence::showDisclaimer()
{
    const AppLocalizations t = loadedTexts();
    DialogRequest request;
    request.title = t.disclaimer();
    request.message = t.disclaimerDesc();
    request.buttons.append(DialogButton{t.exit(), false});
    request.buttons.append(DialogButton{t.agree(), true});
    request.dismissible = false;
    const std::optional<QVariant> answer = co_await dialogService().showCommonDialog(std::move(request));
    // No answer counts as refusal: an empty optional gives false, the exit button false, and only
    // the agree button true.
    co_return answer && answer->toBool();
}

template<>
ServiceSlot<StartupSequence> &serviceSlot<StartupSequence>()
{
    static ServiceSlot<StartupSequence> slot([]() -> StartupSequence & { return madeOnFirstUse<StartupSequence>(); });
    return slot;
}

StartupSequence &startupSequence()
{
    return serviceSlot<StartupSequence>().get();
}

} // namespace marigold
