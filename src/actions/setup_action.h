#pragma once

#include "core/final_config.h"
#include "models/app_state.h"
#include "models/settings_props.h"

#include <QCoroTask>

#include <functional>

namespace marigold {

// The core's reading of a stored profile: the file as the core parsed it, its
// rule list under "rules". Throws the core's error text, or a StateError when
// the core does not answer. The core controller provides it.
class ProfileConfigReader {
public:
    virtual ~ProfileConfigReader() = default;
    [[nodiscard]] virtual QCoro::Task<Json> getConfig(qint64 profileId) = 0;
};

// Starts and stops the proxy and hands the profile to the core.
class SetupAction {
public:
    // The settings are read when a profile is built, so a change between two
    // builds is seen by the second.
    SetupAction(ProfileConfigReader &core, std::function<NetworkProps()> networkSettings,
                std::function<bool()> overrideDns);

    // The final configuration of the setup state's profile for the given patch
    // (its `tun.enable` already the real TUN state): YAML text and digest, or
    // two empty texts when no profile is chosen. The core's error and the
    // override script's error reach the caller unchanged.
    [[nodiscard]] QCoro::Task<RealProfile> getProfile(PatchVozidConfig config, SetupState state);

private:
    ProfileConfigReader &_core;
    std::function<NetworkProps()> _networkSettings;
    std::function<bool()> _overrideDns;
};

} // namespace marigold
