#include "actions/store_action.h"

#include "common/common_print.h"
#include "models/enums.h"
#include "providers/settings_providers.h"

namespace marigold {

StoreAction::StoreAction(StateContainer &container)
    : _container(container)
    , _debouncer(container.scheduler())
{
}

void StoreAction::savePreferencesDebounce()
{
    _debouncer.call(FunctionTag::savePreferences, [this] { savePreferences(); }, kSaveDelay);
}

void StoreAction::savePreferences()
{
    if (_sink)
        _sink(_container.read(configProvider));
}

StoreAction &storeAction(StateContainer &container)
{
    return container.action<StoreAction>(kStoreActionProvider);
}

Subscription watchConfigSaves(StateContainer &container)
{
    return container.watch(configProvider, [&container](const Config &previous, const Config &next) {
        if (previous != next)
            storeAction(container).savePreferencesDebounce();
    });
}

} // namespace marigold
