#pragma once

// Single fields of the application settings, for rows that redraw only when
// their own field changes, and the one way those rows write a field.

#include "models/config.h"
#include "providers/settings_providers.h"
#include "state/container.h"

namespace marigold {

extern const Provider<bool> autoLaunchFieldProvider;
extern const Provider<bool> autoRunFieldProvider;
extern const Provider<std::optional<QString>> localeFieldProvider;
extern const Provider<bool> developerModeFieldProvider;

// Writes a copy of the settings in which `change` set the field; the cell
// ignores an equal value.
template<typename F>
void updateAppSetting(StateContainer &container, F change)
{
    container.update(appSettingProvider, [&change](AppSettingProps props) {
        change(props);
        return props;
    });
}

} // namespace marigold
