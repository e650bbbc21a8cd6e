/*
 * Narrows the settings and run-time cells to the fields each consumer needs and joins them into
 * one value per consumer. Small private cells sit in between: a settings change that leaves their
 * part equal is not passed on, so it neither rebuilds the tray state nor reloads a profile's
 * setup. The setup state takes two stages, a derived cell that gathers its inputs and a loaded
 * cell that queries the database for them. The other values are computed directly from the cells
 * they read.
 */
#include "providers/setup_providers.h"

#include "common/collection_ext.h"
#include "database/daos.h"
#include "providers/group_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"

namespace marigold {

namespace {

// The parts of a profile and the settings that a setup state is made from.
struct SetupInputs {
    std::optional<qint64> profileId;
    std::optional<qint64> profileLastUpdateDate;
    OverwriteType overwriteType = OverwriteType::standard;
    std::optional<qint64> scriptId;
    bool overrideDns = false;
    Dns dns;
    // The inputs cell compares with this: equal inputs tell nobody, so the database is not queried
    // again. Anything else that should trigger a reload has to become a member here.
    bool operator==(const SetupInputs &) const = default;
};

const Provider<Dns> dnsProvider = selectProvider<Dns>("patchVozidConfigProvider.dns", patchVozidConfigProvider,
                                                      [](const PatchVozidConfig &p) { return p.dns; });

// The suffix sets this cell's name apart from that of the loaded cell, which uses the same
// setupName.
Provider<SetupInputs> setupInputsProvider(std::optional<qint64> profileId, const QString &setupName)
{
    return derivedProvider<SetupInputs>(setupName + QStringLiteral(".inputs"), [profileId](StateContainer &c) {
        SetupInputs in;
        in.profileId = profileId;
        // With no profile found, the inputs keep the id but fall back to the standard overwrite
        // type, no date and no script.
        if (const std::optional<Profile> &profile = c.read(profileProvider(profileId))) {
            // A new update date alone makes the inputs differ, so an updated profile is loaded
            // again even if nothing else about it changed.
            if (profile->lastUpdateDate)
                in.profileLastUpdateDate = profile->lastUpdateDate->toMSecsSinceEpoch();
            in.overwriteType = profile->overwriteType;
            in.scriptId = profile->scriptId;
        }
        in.overrideDns = c.read(overrideDnsProvider);
        in.dns = c.read(dnsProvider);
        return in;
    });
}

// Takes its inputs by value so that the coroutine owns a copy across each co_await, whatever the
// inputs cell holds by then. An exception from a query passes to loadInto, which records the error
// and keeps the last good value.
QCoro::Task<SetupState> loadSetupState(SetupInputs in)
{
    SetupState state;
    state.profileId = in.profileId;
    state.profileLastUpdateDate = in.profileLastUpdateDate;
    state.overwriteType = in.overwriteType;
    state.overrideDns = in.overrideDns;
    state.dns = in.dns;
    // Without a profile the state carries the settings alone and no query is made.
    if (!in.profileId)
        co_return state;
    const qint64 id = *in.profileId;
    Database &db = database();
    // Only the data of the current overwrite type is queried; the members of the other types keep
    // their defaults.
    switch (in.overwriteType) {
    case OverwriteType::standard:
        state.addedRules = co_await db.rulesDao().queryAddedRules(id).get();
        break;
    case OverwriteType::custom:
        state.rules = co_await db.rulesDao().queryProfileCustomRules(id).get();
        state.proxyGroups = co_await db.proxyGroupsDao().query(id).get();
        break;
    case OverwriteType::script:
        // A script profile with no script chosen skips the query and leaves the script at its
        // default.
        if (in.scriptId)
            state.script = co_await db.scriptsDao().get(*in.scriptId).getSingleOrNull();
        break;
    }
    co_return state;
}

struct TraySettings {
    bool autoLaunch = false;
    std::optional<QString> locale;
    bool showTrayTitle = false;
    bool operator==(const TraySettings &) const = default;
};

const Provider<TraySettings> traySettingsProvider =
    selectProvider<TraySettings>("appSettingProvider.tray", appSettingProvider, [](const AppSettingProps &s) {
        return TraySettings{s.autoLaunch, s.locale, s.showTrayTitle};
    });

struct TrayPatch {
    Mode mode = Mode::rule;
    int port = 0;
    bool tunEnable = false;
    bool operator==(const TrayPatch &) const = default;
};

const Provider<TrayPatch> trayPatchProvider =
    selectProvider<TrayPatch>("patchVozidConfigProvider.tray", patchVozidConfigProvider, [](const PatchVozidConfig &p) {
        // This is the stored TUN switch, not the real TUN state that the system DNS cell reads.
        return TrayPatch{p.mode, p.mixedPort, p.tun.enable};
    });

const Provider<bool> systemProxySettingProvider =
    selectProvider<bool>("networkSettingProvider.systemProxy.flag", networkSettingProvider,
                         [](const NetworkProps &n) { return n.systemProxy; });

const Provider<RouteMode> routeModeProvider = selectProvider<RouteMode>(
    "networkSettingProvider.routeMode", networkSettingProvider, [](const NetworkProps &n) { return n.routeMode; });

const Provider<bool> autoSetSystemDnsSettingProvider =
    selectProvider<bool>("networkSettingProvider.autoSetSystemDns", networkSettingProvider,
                         [](const NetworkProps &n) { return n.autoSetSystemDns; });

} // namespace

// Each profile id has its own cell, keyed by its decimal text, so 42 gives "42" and no profile
// gives "null".
const Family<AsyncValue<SetupState>, std::optional<qint64>> setupStateProvider(
    "setupStateProvider",
    [](const std::optional<qint64> &profileId, QString name) {
        // Has to come before the return, which moves the name away.
        Provider<SetupInputs> inputs = setupInputsProvider(profileId, name);
        return loadedProvider<SetupState, SetupInputs>(std::move(name), std::move(inputs), &loadSetupState);
    },
    [](const std::optional<qint64> &id) { return id ? QString::number(*id) : QStringLiteral("null"); });

const Provider<TrayState> trayStateProvider = derivedProvider<TrayState>("trayStateProvider", [](StateContainer &c) {
    const TrayPatch &patch = c.read(trayPatchProvider);
    const TraySettings &settings = c.read(traySettingsProvider);
    TrayState state;
    state.mode = patch.mode;
    state.port = patch.port;
    state.tunEnable = patch.tunEnable;
    state.autoLaunch = settings.autoLaunch;
    state.locale = settings.locale;
    state.showTrayTitle = settings.showTrayTitle;
    state.systemProxy = c.read(systemProxySettingProvider);
    // Unlike the system proxy's state, the tray still shows a suspended proxy as started.
    state.isStart = c.read(isStartProvider);
    state.brightness = c.read(systemBrightnessProvider);
    state.groups = c.read(currentGroupsStateProvider).value;
    state.selectedMap = c.read(selectedMapProvider);
    return state;
});

// Carries the last entry of the traffic list, not the whole list.
const Provider<TrayTitleState> trayTitleStateProvider =
    derivedProvider<TrayTitleState>("trayTitleStateProvider", [](StateContainer &c) {
        return TrayTitleState{safeLast(c.read(trafficsProvider).list()), c.read(traySettingsProvider).showTrayTitle};
    });

const Provider<UpdateParams> updateParamsProvider =
    derivedProvider<UpdateParams>("updateParamsProvider", [](StateContainer &c) {
        const PatchVozidConfig &patch = c.read(patchVozidConfigProvider);
        UpdateParams params;
        // The TUN settings are resolved against the route mode, so changing the route mode also
        // changes these parameters; the other fields are copied as stored.
        params.tun = patch.tun.getRealTun(c.read(routeModeProvider));
        params.mixedPort = patch.mixedPort;
        params.allowLan = patch.allowLan;
        params.findProcessMode = patch.findProcessMode;
        params.mode = patch.mode;
        params.logLevel = patch.logLevel;
        params.ipv6 = patch.ipv6;
        params.tcpConcurrent = patch.tcpConcurrent;
        params.externalController = patch.externalController;
        params.unifiedDelay = patch.unifiedDelay;
        return params;
    });

const Provider<VM2<bool, bool>> autoSetSystemDnsStateProvider =
    derivedProvider<VM2<bool, bool>>("autoSetSystemDnsStateProvider", [](StateContainer &c) {
        // Both flags are read before they are combined, so both stay dependencies even while
        // stopped. Started with TUN not really on gives false first, whatever the user's switch
        // says.
        const bool started = c.read(isStartProvider);
        const bool realTun = c.read(realTunEnableProvider);
        return VM2<bool, bool>{started && realTun, c.read(autoSetSystemDnsSettingProvider)};
    });

const Family<HotKeyAction, HotAction> getHotKeyActionProvider(
    "getHotKeyActionProvider",
    [](const HotAction &action, QString name) {
        return derivedProvider<HotKeyAction>(std::move(name), [action](StateContainer &c) {
            // The first stored entry for the action wins. A new list recomputes the cell of each
            // action in use, but a binding that compares equal is not announced.
            for (const HotKeyAction &stored : c.read(hotKeyActionsProvider))
                if (stored.action == action)
                    return stored;
            return HotKeyAction{action, std::nullopt, {}};
        });
    },
    [](const HotAction &action) { return enumPrint(action); });

// Without a current SSID the result is false and the excluded list is not even read; it becomes a
// dependency once an SSID appears and the cell recomputes. The match is exact and case-sensitive,
// so "Home" is not excluded by "home".
const Provider<bool> suspendProvider = derivedProvider<bool>("suspendProvider", [](StateContainer &c) {
    const std::optional<QString> &ssid = c.read(currentSSIDProvider);
    return ssid.has_value() && c.read(excludeSSIDsProvider).contains(*ssid);
});

} // namespace marigold
