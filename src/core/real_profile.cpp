/*
 * Gathers the inputs of a profile's final configuration and passes them to makeRealProfileTask.
 * The core's reading comes first, then an override script, if one applies, rewrites it, and only
 * that result enters the input beside the rules, groups and adjusted patch.
 */
#include "core/real_profile.h"

#include "common/app_info.h"
#include "common/app_path.h"
#include "core/script_runner.h"
#include "models/app_state.h"
#include "models/script_file.h"
#include "models/settings_props.h"

namespace marigold {

QCoro::Task<RealProfile> buildRealProfile(ProfileConfigReader *core, PatchVozidConfig config, SetupState state,
                                          NetworkProps network, bool overrideDns)
{
    if (!state.profileId)
        co_return RealProfile{};
    const qint64 profileId = *state.profileId;
    const QString defaultUa = packageUa();

    Json rawConfig = co_await core->getConfig(profileId);

    MakeRealProfileState input;
    std::optional<QString> script;
    if (state.overwriteType == OverwriteType::script && state.script)
        script = co_await scriptContent(*state.script);
    if (state.overwriteType == OverwriteType::standard)
        input.addedRules = state.addedRules;
    // The overwrite types exclude one another: fields that belong to a type not chosen keep their
    // defaults, even when the state holds values for them.
    if (state.overwriteType == OverwriteType::custom) {
        input.proxyGroups = state.proxyGroups;
        input.rules = state.rules;
    }

    PatchVozidConfig realPatch = config;
    realPatch.tun = config.tun.getRealTun(network.routeMode);

    // An empty script text counts as no script and leaves the configuration as the core read it.
    if (script && !script->isEmpty())
        rawConfig = co_await handleEvaluate(*script, std::move(rawConfig));

    input.profilesPath = appPath().profilesPath();
    input.profileId = profileId;
    input.rawConfig = std::move(rawConfig);
    input.realPatchConfig = std::move(realPatch);
    input.overrideDns = overrideDns;
    input.appendSystemDns = network.appendSystemDns;
    input.defaultUA = defaultUa;
    co_return co_await makeRealProfileTask(std::move(input));
}

} // namespace marigold
