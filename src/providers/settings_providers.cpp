#include "providers/settings_providers.h"

namespace marigold {

const Provider<AppSettingProps> appSettingProvider = valueProvider<AppSettingProps>("appSettingProvider");
const Provider<WindowProps> windowSettingProvider = valueProvider<WindowProps>("windowSettingProvider");
const Provider<VpnProps> vpnSettingProvider = valueProvider<VpnProps>("vpnSettingProvider");
const Provider<NetworkProps> networkSettingProvider = valueProvider<NetworkProps>("networkSettingProvider");
const Provider<ThemeProps> themeSettingProvider = valueProvider<ThemeProps>("themeSettingProvider");
const Provider<std::optional<qint64>> currentProfileIdProvider =
    valueProvider<std::optional<qint64>>("currentProfileIdProvider");
const Provider<std::optional<DAVProps>> davSettingProvider = valueProvider<std::optional<DAVProps>>("davSettingProvider");
const Provider<bool> overrideDnsProvider = valueProvider<bool>("overrideDnsProvider", false);
const Provider<QList<HotKeyAction>> hotKeyActionsProvider = valueProvider<QList<HotKeyAction>>("hotKeyActionsProvider");
const Provider<ProxiesStyleProps> proxiesStyleSettingProvider =
    valueProvider<ProxiesStyleProps>("proxiesStyleSettingProvider");
const Provider<PatchVozidConfig> patchVozidConfigProvider = valueProvider<PatchVozidConfig>("patchVozidConfigProvider");
const Provider<QStringList> excludeSSIDsProvider = valueProvider<QStringList>("excludeSSIDsProvider");
const Provider<MariAccountProps> mariAccountSettingProvider = valueProvider<MariAccountProps>("mariAccountSettingProvider");

const Provider<Config> configProvider = derivedProvider<Config>(
    "configProvider",
    [](StateContainer &c) {
        Config config;
        config.currentProfileId = c.read(currentProfileIdProvider);
        config.overrideDns = c.read(overrideDnsProvider);
        config.hotKeyActions = c.read(hotKeyActionsProvider);
        config.appSettingProps = c.read(appSettingProvider);
        config.davProps = c.read(davSettingProvider);
        config.networkProps = c.read(networkSettingProvider);
        config.vpnProps = c.read(vpnSettingProvider);
        config.themeProps = c.read(themeSettingProvider);
        config.proxiesStyleProps = c.read(proxiesStyleSettingProvider);
        config.windowProps = c.read(windowSettingProvider);
        config.patchVozidConfig = c.read(patchVozidConfigProvider);
        config.excludeSSIDs = c.read(excludeSSIDsProvider);
        config.mariAccountProps = c.read(mariAccountSettingProvider);
        return config;
    },
    true);

QList<Seed> buildConfigOverrides(const Config &config)
{
    return {
        seedOf(appSettingProvider, config.appSettingProps),
        seedOf(windowSettingProvider, config.windowProps),
        seedOf(vpnSettingProvider, config.vpnProps),
        seedOf(networkSettingProvider, config.networkProps),
        seedOf(themeSettingProvider, config.themeProps),
        seedOf(currentProfileIdProvider, config.currentProfileId),
        seedOf(davSettingProvider, config.davProps),
        seedOf(overrideDnsProvider, config.overrideDns),
        seedOf(hotKeyActionsProvider, config.hotKeyActions),
        seedOf(proxiesStyleSettingProvider, config.proxiesStyleProps),
        seedOf(patchVozidConfigProvider, config.patchVozidConfig),
        seedOf(excludeSSIDsProvider, config.excludeSSIDs),
        seedOf(mariAccountSettingProvider, config.mariAccountProps),
    };
}

} // namespace marigold
