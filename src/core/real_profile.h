#pragma once

#include "core/final_config.h"
#include "models/codec.h"

#include <QCoroTask>

namespace marigold {

struct NetworkProps;
struct PatchVozidConfig;
struct SetupState;

// The core's reading of a stored profile: the file as the core parsed it, its
// rule list under "rules". Throws the core's error text, or a StateError when
// the core does not answer. The core controller provides it.
class ProfileConfigReader {
public:
    virtual ~ProfileConfigReader() = default;
    [[nodiscard]] virtual QCoro::Task<Json> getConfig(qint64 profileId) = 0;
};

// The final configuration of the setup state's profile for the given patch
// (its `tun.enable` already the real TUN state): YAML text and digest, or two
// empty texts when no profile is chosen. The core's error and the override
// script's error reach the caller unchanged.
[[nodiscard]] QCoro::Task<RealProfile> buildRealProfile(ProfileConfigReader *core, PatchVozidConfig config,
                                                        SetupState state, NetworkProps network, bool overrideDns);

} // namespace marigold
