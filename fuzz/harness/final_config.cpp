// The final configuration: a profile, the user's patch, groups and rules merged
// into the YAML the core reads; the core must be able to read what is written.
#include "fuzz_target.h"

#include "common/json_ext.h"
#include "core/final_config.h"
#include "models/app_state.h"

#include <yaml-cpp/yaml.h>

using namespace marigold;

MARIGOLD_FUZZ_TARGET(final_config)
{
    MakeRealProfileState state;
    try {
        Json json = parseOutsideJson<Json>(fuzz::text(data, size));
        // Either the whole merge input, or a bare profile under the default patch.
        if (json.is_object() && json.contains("rawConfig"))
            state = fromJson<MakeRealProfileState>(json);
        else
            state.rawConfig = std::move(json);
    } catch (const JsonReadError &) {
        return 0;
    } catch (const ArgumentError &) {
        return 0;
    }
    state.profilesPath = QStringLiteral("/profiles");
    RealProfile real;
    try {
        real = makeRealProfile(std::move(state));
    } catch (const ProfileShapeError &) {
        return 0;
    } catch (const ArgumentError &) {
        return 0;
    }
    try {
        const YAML::Node root = YAML::Load(real.a.toStdString());
        fuzz::check(root.IsMap(), "the final configuration is a map");
    } catch (const YAML::Exception &e) {
        fuzz::fail(std::string("the final configuration does not read: ") + e.what());
    }
    return 0;
}
