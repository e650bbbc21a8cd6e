#pragma once

#include "models/config.h"
#include "state/container.h"

namespace marigold {

// The user's settings: one cell per field of the stored configuration (Config),
// named here where code reads or writes it. They all live for the whole run; a
// dropped and re-made one would lose every change.
extern const Provider<AppSettingProps> appSettingProvider;
extern const Provider<WindowProps> windowSettingProvider;
extern const Provider<VpnProps> vpnSettingProvider;
extern const Provider<NetworkProps> networkSettingProvider;
extern const Provider<ThemeProps> themeSettingProvider;
extern const Provider<std::optional<qint64>> currentProfileIdProvider;
extern const Provider<std::optional<DAVProps>> davSettingProvider;
extern const Provider<bool> overrideDnsProvider;
extern const Provider<QList<HotKeyAction>> hotKeyActionsProvider;
extern const Provider<ProxiesStyleProps> proxiesStyleSettingProvider;
extern const Provider<PatchVozidConfig> patchVozidConfigProvider;
extern const Provider<QStringList> excludeSSIDsProvider;
extern const Provider<MariAccountProps> mariAccountSettingProvider;

// Every settings cell put back together.
extern const Provider<Config> configProvider;

// Start-up seeds of every settings cell from a stored configuration.
[[nodiscard]] QList<Seed> buildConfigOverrides(const Config &config);

// The User-Agent of downloads: the patch's global-ua when not blank, else the package's.
[[nodiscard]] QString downloadUa(StateContainer &state);

} // namespace marigold
