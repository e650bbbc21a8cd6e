/*
 * Derives a provider for each of four application settings, so a row can watch one field without
 * being rebuilt when another changes.
 */
#include "views/common/app_setting_fields.h"


namespace marigold {

const Provider<bool> autoLaunchFieldProvider = selectProvider<bool>(
    "appSettingProvider.autoLaunch", appSettingProvider, [](const AppSettingProps &s) { return s.autoLaunch; });
const Provider<bool> autoRunFieldProvider =
    selectProvider<bool>("appSettingProvider.autoRun", appSettingProvider, [](const AppSettingProps &s) { return s.autoRun; });
// Stays optional, so a row can tell an unset locale from a stored one.
const Provider<std::optional<QString>> localeFieldProvider = selectProvider<std::optional<QString>>(
    "appSettingProvider.locale.row", appSettingProvider, [](const AppSettingProps &s) { return s.locale; });
const Provider<bool> developerModeFieldProvider = selectProvider<bool>(
    "appSettingProvider.developerMode", appSettingProvider, [](const AppSettingProps &s) { return s.developerMode; });

} // namespace marigold
