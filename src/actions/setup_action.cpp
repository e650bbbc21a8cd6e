#include "actions/setup_action.h"

#include "common/app_info.h"
#include "common/app_path.h"
#include "core/script_runner.h"
#include "models/script_file.h"

namespace marigold {

SetupAction::SetupAction(ProfileConfigReader &core, std::function<NetworkProps()> networkSettings,
                         std::function<bool()> overrideDns)
    : _core(core), _networkSettings(std::move(networkSettings)), _overrideDns(std::move(overrideDns))
{
}

QCoro::Task<RealProfile> SetupAction::getProfile(PatchVozidConfig config, SetupState state)
{
    if (!state.profileId)
        co_return RealProfile{};
    const qint64 profileId = *state.profileId;
    const QString defaultUa = packageUa();
    const NetworkProps network = _networkSettings();
    const bool overrideDns = _overrideDns();

    Json rawConfig = co_await _core.getConfig(profileId);

    MakeRealProfileState input;
    std::optional<QString> script;
    if (state.overwriteType == OverwriteType::script && state.script)
        script = co_await scriptContent(*state.script);
    if (state.overwriteType == OverwriteType::standard)
        input.addedRules = state.addedRules;
    if (state.overwriteType == OverwriteType::custom) {
        input.proxyGroups = state.proxyGroups;
        input.rules = state.rules;
    }

    PatchVozidConfig realPatch = config;
    realPatch.tun = config.tun.getRealTun(network.routeMode);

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
