/*
 * Checks the merge that turns a raw profile, a patch and rule overrides into YAML text and its MD5
 * digest. For the golden cases loadCase builds the state from a folder's input.json, runCase runs
 * the override script and then the merge, and the result is compared with config.yaml and
 * config.md5 in the same folder. The remaining tests look at repeatability, failing scripts,
 * profiles of the wrong shape, invalid UTF-8 and unreadable rule lines. Errors are expected as
 * exceptions out of runTask.
 */
#include "core/final_config.h"
#include "models/app_state.h"

#include "common/errors.h"
#include "core/script_runner.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <yaml-cpp/yaml.h>

using marigold::ArgumentError;
using marigold::Json;
using marigold::MakeRealProfileState;
using marigold::ProfileShapeError;
using marigold::RealProfile;
using marigold::Rule;
using marigold::test::runTask;

namespace {

// This path and the user agent below are fixed rather than asked from the running system, so the
// golden texts do not depend on the machine or the build.
const QString kProfilesPath = QStringLiteral("/home/marigold/profiles");
const QString kDefaultUa = QStringLiteral("MARIGOLD/v1.0.0 vozid-verge Platform/macos");

QString goldenDir(const QString &name)
{
    // The macro has to expand to a string literal: the compiler joins it to the next one before
    // QStringLiteral sees the whole.
    return QStringLiteral(MARIGOLD_TEST_DATA_DIR "/core/golden/final_config/") + name;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Throws instead of returning empty bytes, so a missing golden file is reported as such and
    // not as a text difference.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // Truncate matters when a golden text gets shorter: the old tail would otherwise stay in the
    // file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(data);
}

QList<Rule> rulesFrom(const Json &lines)
{
    QList<Rule> out;
    // Ids follow the line order from 1 and start again for each list, so a rule and an added rule
    // of one case can share an id.
    qint64 id = 1;
    for (const auto &line : lines)
        out.append(Rule::parse(QString::fromStdString(line.get<std::string>()), id++));
    return out;
}

// A case folder holds input.json: the profile as the core read it, the patch
// (its JSON form, defaults where absent), the switches and the overrides; the
// script named by "script" runs over the profile first, as it does before the
// merge when the profile is started.
MakeRealProfileState loadCase(const QString &name, QString *scriptText = nullptr)
{
    const QString dir = goldenDir(name);
    const Json input = Json::parse(readFile(dir + QStringLiteral("/input.json")).toStdString());
    MakeRealProfileState state;
    state.profilesPath = kProfilesPath;
    // The type of the default decides the type that value() returns; a plain 7 would read the id
    // as an int.
    state.profileId = input.value("profileId", qint64(7));
    // A case without "profile" throws here, while the other keys fall back to defaults.
    state.rawConfig = input.at("profile");
    state.realPatchConfig = marigold::fromJson<marigold::PatchVozidConfig>(input.value("patch", Json::object()));
    state.realPatchConfig.tun = state.realPatchConfig.tun.getRealTun(marigold::RouteMode::config);
    state.overrideDns = input.value("overrideDns", false);
    state.appendSystemDns = input.value("appendSystemDns", false);
    state.rules = rulesFrom(input.value("rules", Json::array()));
    state.addedRules = rulesFrom(input.value("addedRules", Json::array()));
    for (const auto &group : input.value("proxyGroups", Json::array()))
        state.proxyGroups.append(marigold::fromJson<marigold::ProxyGroup>(group));
    state.defaultUA = kDefaultUa;
    // The script is handed back as text and not run, so a test can run it itself and catch its
    // error. Without a pointer the key is ignored.
    if (input.contains("script") && scriptText)
        *scriptText = QString::fromUtf8(readFile(dir + QLatin1Char('/') + QString::fromStdString(input["script"])));
    return state;
}

RealProfile runCase(const QString &name)
{
    QString script;
    MakeRealProfileState state = loadCase(name, &script);
    // Empty text means that the case names no script, or an empty one; the raw profile then goes
    // to the merge as it is.
    if (!script.isEmpty())
        state.rawConfig = runTask(marigold::handleEvaluate(script, state.rawConfig));
    return runTask(marigold::makeRealProfileTask(std::move(state)));
}

class FinalConfigGolden : public testing::TestWithParam<const char *> {};

// Expected files are rewritten with MARIGOLD_UPDATE_GOLDEN=1; review the diff.
TEST_P(FinalConfigGolden, GivesTheExpectedTextAndDigest)
{
    const QString name = QString::fromLatin1(GetParam());
    const auto [text, digest] = runCase(name);
    const QString expectedYaml = goldenDir(name) + QStringLiteral("/config.yaml");
    const QString expectedMd5 = goldenDir(name) + QStringLiteral("/config.md5");
    // In update mode the files are written first and read back below, so the golden comparisons
    // pass; the recomputed digest and the YAML checks still test the result.
    if (qEnvironmentVariableIsSet("MARIGOLD_UPDATE_GOLDEN")) {
        writeFile(expectedYaml, text.toUtf8());
        // The newline added here is trimmed off again when the digest is read for the comparison.
        writeFile(expectedMd5, digest.toUtf8() + '\n');
    }
    // Compared without trimming, so a missing or additional final newline in the YAML counts as a
    // difference.
    EXPECT_EQ(text.toStdString(), readFile(expectedYaml).toStdString());
    EXPECT_EQ(digest.toStdString(), readFile(expectedMd5).trimmed().toStdString());
    EXPECT_EQ(digest, QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex()));

    // What the core reads back is a map with the same keys.
    const YAML::Node back = YAML::Load(text.toStdString());
    ASSERT_TRUE(back.IsMap());
    EXPECT_TRUE(back["rules"].IsSequence());
}

// Each name is both the folder of the case and the suffix of the test name, so it may hold only
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, FinalConfigGolden,
                         testing::Values("minimal_profile", "dns_profile_off", "dns_profile_on_override",
                                         "dns_profile_on_kept", "hosts_split", "providers_paths", "sniffer_ports",
                                         "sniffer_null_entries",
                                         "added_rules_match", "added_rules_no_match", "custom_rules_groups",
                                         "custom_groups_only", "script_override", "numbers_kept"),
                         [](const auto &info) { return std::string(info.param); });

TEST(FinalConfig, EqualInputsGiveTheSameBytes)
{
    const MakeRealProfileState state = loadCase(QStringLiteral("providers_paths"));
    const RealProfile first = runTask(marigold::makeRealProfileTask(state));
    // The first run goes through the task and this one calls the merge directly, so the two entry
    // points are also held to the same bytes.
    const RealProfile second = marigold::makeRealProfile(state);
    EXPECT_EQ(first, second);
}

TEST(FinalConfig, FailingOverrideScriptReachesTheCaller)
{
    QString script;
    const MakeRealProfileState state = loadCase(QStringLiteral("script_error"), &script);
    try {
        (void)runTask(marigold::handleEvaluate(script, state.rawConfig));
        FAIL() << "the script did not fail";
    } catch (const marigold::ScriptError &e) {
        EXPECT_NE(std::string(e.what()).find("no proxies in this profile"), std::string::npos) << e.what();
    }
}

// Shapes the merge cannot work with fail the task with a clear error; the
// caller turns the proxy off and shows it.
TEST(FinalConfig, UnusableShapesFailTheTask)
{
    struct Case {
        const char *name;
        Json profile;
        bool withAddedMatch;
        // Searched for inside the error text, so the message may say more around it.
        const char *message;
    };
    // Each profile breaks one shape. In "rule number" the first entry is a valid text and the
    // second is 3, so checking just the first entry of the list would not be enough.
    const std::vector<Case> cases = {
        {"tun list", Json::parse(R"({"tun": [1]})"), false, "\"tun\" must be a map, not a list"},
        {"profile text", Json::parse(R"({"profile": "x"})"), false, "\"profile\" must be a map"},
        {"dns text", Json::parse(R"({"dns": "x"})"), false, "\"dns\" must be a map"},
        {"hosts list", Json::parse(R"({"hosts": []})"), false, "\"hosts\" must be a map"},
        {"rules map", Json::parse(R"({"rules": {}})"), false, "\"rules\" must be a list"},
        {"rule number", Json::parse(R"({"rules": ["MATCH,DIRECT", 3]})"), false, "\"rules\" must hold texts"},
        {"sniff value", Json::parse(R"({"sniffer": {"sniff": {"TLS": [443]}}})"), false, "\"sniffer.sniff.TLS\""},
        {"sniff list", Json::parse(R"({"sniffer": {"sniff": [1]}})"), false, "\"sniffer.sniff\" must be a map"},
        {"profile list", Json::parse(R"([1, 2])"), false, "The profile must be a map"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeRealProfileState state;
        state.rawConfig = c.profile;
        try {
            (void)runTask(marigold::makeRealProfileTask(state));
            ADD_FAILURE() << "no error";
        } catch (const ProfileShapeError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The core reads the text as UTF-8: bytes that are not are replaced before
// the digest is taken and before long keys are measured.
TEST(FinalConfig, InvalidUtf8IsReplacedBeforeTheDigest)
{
    MakeRealProfileState state;
    state.rawConfig = Json::object();
    state.rawConfig["proxies"] = Json::array({Json{{"name", "node \xFF"}, {"type", "http"}}});
    // Each of the 400 bytes is invalid alone and becomes one U+FFFD, which takes three bytes in
    // UTF-8: 400 bytes before the replacement, 1200 after it.
    state.rawConfig["x-" + std::string(400, '\xFE')] = 1;
    const auto [text, digest] = marigold::makeRealProfile(state);
    EXPECT_EQ(digest, QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex()));
    EXPECT_NE(text.indexOf(QStringLiteral("name: \"node \uFFFD\"")), -1) << text.toStdString();
    // A key this long is written in YAML's explicit form, with "? " before the key and ": " before
    // the value on the next line.
    EXPECT_NE(text.indexOf(QStringLiteral("? \"x-") + QString(400, QChar(0xFFFD)) + QStringLiteral("\"\n: 1\n")), -1);
}

TEST(FinalConfig, UnreadableRuleLineFailsTheMatchLookup)
{
    MakeRealProfileState state;
    // The first line already names a target, yet the bare "MATCH" after it still makes the lookup
    // throw, so the lookup does not stop at the first usable line.
    state.rawConfig = Json::parse(R"({"rules": ["MATCH,G", "MATCH"]})");
    state.addedRules = {Rule::parse(QStringLiteral("DOMAIN,a.com,MATCH"), 1)};
    EXPECT_THROW((void)runTask(marigold::makeRealProfileTask(state)), ArgumentError);

    // Without an added MATCH rule the lines are not read at all.
    state.addedRules = {Rule::parse(QStringLiteral("DOMAIN,a.com,DIRECT"), 1)};
    const auto [text, digest] = runTask(marigold::makeRealProfileTask(state));
    EXPECT_NE(text.indexOf(QStringLiteral("- \"MATCH\"\n")), -1) << text.toStdString();
}

} // namespace
