/*
 * Runs buildRealProfile on a patch, a setup state and the network switches, and compares the
 * result with makeRealProfile fed from a state gathered by hand. Both sides read the same Fixture
 * fields, so a test sets the switches before it calls get() or expected(). Each test builds the
 * Fixture first, so its TempHome is in place before writeScript saves a script. Failures of the
 * core read and of the script are caught as exceptions that come out of runTask.
 */
#include "core/real_profile.h"

#include "common/app_info.h"
#include "common/app_path.h"
#include "core/script_runner.h"
#include "core/state_error.h"
#include "models/app_state.h"
#include "models/script_file.h"
#include "models/settings_props.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::runTask;
using marigold::test::TempHome;

namespace {

// Stands in for the core controller, which reads the profile file through the core.
class FakeCore : public ProfileConfigReader {
public:
    QCoro::Task<Json> getConfig(qint64 profileId) override
    {
        // Recorded before the error check, so a read that fails still counts as asked.
        asked.append(profileId);
        if (error)
            throw StateError(*error);
        // A copy: QCoro moves from an lvalue that is co_returned.
        co_return Json(config);
    }

    Json config = Json::parse(R"({"proxies": [], "rules": ["DOMAIN,a.example,DIRECT", "MATCH,G"]})");
    // While this is set, a read throws StateError with this text and config is not returned.
    std::optional<std::string> error;
    QList<qint64> asked;
};

struct Fixture {
    TempHome home;
    FakeCore core;
    NetworkProps network;
    bool overrideDns = false;

    RealProfile get(const PatchVozidConfig &patch, const SetupState &state)
    {
        return runTask(buildRealProfile(&core, patch, state, network, overrideDns));
    }

    // What the merge gives for these inputs, gathered by hand.
    MakeRealProfileState expected(const PatchVozidConfig &patch, qint64 id) const
    {
        MakeRealProfileState s;
        s.profilesPath = appPath().profilesPath();
        s.profileId = id;
        s.rawConfig = core.config;
        s.realPatchConfig = patch;
        // The merge takes a tun that is already resolved for the route mode, so the reference has
        // to resolve it too.
        s.realPatchConfig.tun = patch.tun.getRealTun(network.routeMode);
        s.overrideDns = overrideDns;
        s.appendSystemDns = network.appendSystemDns;
        s.defaultUA = packageUa();
        return s;
    }
};

Script writeScript(qint64 id, const QString &text)
{
    Script script{id, QStringLiteral("s"), QDateTime::currentDateTime()};
    // Hands back what saveScript returns rather than the local value, so the state under test
    // carries the saved record.
    return runTask(saveScript(script, text));
}

TEST(FinalConfigSetup, NoProfileGivesEmptyTextsWithoutAskingTheCore)
{
    Fixture f;
    const RealProfile result = f.get(PatchVozidConfig{}, SetupState{});
    EXPECT_TRUE(result.a.isEmpty());
    EXPECT_TRUE(result.b.isEmpty());
    // The text alone could be empty for other reasons; the empty list proves the build stopped
    // before the read.
    EXPECT_TRUE(f.core.asked.isEmpty());
}

// Each kind of profile takes only its own overrides from the setup state.
TEST(FinalConfigSetup, TakesTheOverridesOfTheProfileKind)
{
    Fixture f;
    f.network.appendSystemDns = true;
    f.network.routeMode = RouteMode::bypassPrivate;
    f.overrideDns = true;
    PatchVozidConfig patch;
    patch.tun.enable = false;
    patch.mixedPort = 7899;

    SetupState state;
    // Above 2^53 and odd, so a double cannot hold it: an id that passed through one would no
    // longer equal the value checked at the end.
    state.profileId = 1870000000000000001;
    state.addedRules = {Rule::parse(QStringLiteral("DOMAIN,added.example,match"), 1)};
    state.rules = {Rule::parse(QStringLiteral("DOMAIN,custom.example,DIRECT"), 2)};
    ProxyGroup group;
    group.id = 3;
    group.name = QStringLiteral("Custom");
    group.proxies = QStringList{QStringLiteral("DIRECT")};
    state.proxyGroups = {group};
    state.script = writeScript(4, QStringLiteral("function main(c) { c.touched = true; return c; }"));

    // The state holds overrides of all kinds at once, so one that leaks into the wrong kind
    // changes the text and fails the comparison.
    for (const OverwriteType type : enumValues<OverwriteType>()) {
        SCOPED_TRACE(enumName(type).toStdString());
        state.overwriteType = type;
        MakeRealProfileState want = f.expected(patch, *state.profileId);
        switch (type) {
        case OverwriteType::standard: want.addedRules = state.addedRules; break;
        case OverwriteType::custom:
            want.rules = state.rules;
            want.proxyGroups = state.proxyGroups;
            break;
        case OverwriteType::script:
            // Keys the script run adds come after the profile's own.
            want.rawConfig["proxy-providers"] = Json::object();
            want.rawConfig["touched"] = true;
            break;
        }
        const RealProfile got = f.get(patch, state);
        EXPECT_EQ(got, makeRealProfile(want)) << got.a.toStdString();
    }
    // One read for each of the three kinds, with the same id each time.
    EXPECT_EQ(f.core.asked, QList<qint64>(3, *state.profileId));
}

// A script profile whose script is missing, empty or not named runs the
// profile as the core read it.
TEST(FinalConfigSetup, ScriptProfileWithoutUsableScriptUsesTheRawProfile)
{
    Fixture f;
    SetupState state;
    state.profileId = 5;
    state.overwriteType = OverwriteType::script;
    const RealProfile plain = makeRealProfile(f.expected(PatchVozidConfig{}, 5));

    state.script = std::nullopt;
    EXPECT_EQ(f.get(PatchVozidConfig{}, state), plain);
    // Nothing was saved under id 99, so the state names a script that has no stored text.
    state.script = Script{99, QStringLiteral("gone"), QDateTime::currentDateTime()};
    EXPECT_EQ(f.get(PatchVozidConfig{}, state), plain);
    state.script = writeScript(6, QString());
    EXPECT_EQ(f.get(PatchVozidConfig{}, state), plain);
}

TEST(FinalConfigSetup, ErrorsOfTheCoreAndTheScriptReachTheCaller)
{
    Fixture f;
    SetupState state;
    state.profileId = 5;
    state.overwriteType = OverwriteType::script;
    state.script = writeScript(7, QStringLiteral("function main(c) { throw new Error('bad override'); }"));
    try {
        (void)f.get(PatchVozidConfig{}, state);
        ADD_FAILURE() << "the script did not fail";
    } catch (const ScriptError &e) {
        EXPECT_NE(std::string(e.what()).find("bad override"), std::string::npos) << e.what();
    }

    // The failing script is still set. Getting the core's error instead of the script's shows that
    // the profile is read before the script runs.
    f.core.error = "Configuration read did not receive a core response";
    try {
        (void)f.get(PatchVozidConfig{}, state);
        ADD_FAILURE() << "the core error was lost";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "Configuration read did not receive a core response");
    }
}

} // namespace
