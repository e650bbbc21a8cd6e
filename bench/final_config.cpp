/*
 * Measures the cost of building the final configuration of a very large profile, with one deep
 * copy of the same input as the yardstick. profile() makes the synthetic JSON once and state()
 * copies it into a full input. The benchmarks then time the whole job, the bare copy, and three
 * parts of the job: YAML text, digest and QString. The reporter collects CPU times by benchmark
 * name during the run and main() divides them afterwards, so renaming a benchmark function means
 * changing its string in main() too.
 */
#include "ratio_reporter.h"
#include "common/yaml.h"
#include "core/final_config.h"
#include "models/app_state.h"

#include <QCryptographicHash>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using marigold::Json;

namespace {

constexpr int kProxies = 3000;
constexpr int kRules = 100000;

// A large subscription: 3,000 proxies of mixed types, groups over them, and
// 100,000 rule lines ending in MATCH.
Json largeProfile()
{
    Json profile = Json::object();
    profile["mixed-port"] = 7890;
    profile["allow-lan"] = false;
    profile["mode"] = "rule";
    profile["log-level"] = "info";
    profile["dns"] = Json::parse(R"({"enable": true, "nameserver": ["223.5.5.5", "https://doh.pub/dns-query"],
        "fallback": ["tls://8.8.4.4"], "enhanced-mode": "fake-ip", "fake-ip-range": "198.18.0.1/16"})");
    Json proxies = Json::array();
    Json names = Json::array();
    for (int i = 0; i < kProxies; ++i) {
        const std::string name = "node-" + std::to_string(i) + " | region " + std::to_string(i % 40);
        Json p = Json::object();
        p["name"] = name;
        switch (i % 3) {
        case 0:
            p["type"] = "ss";
            p["server"] = "s" + std::to_string(i) + ".example.net";
            p["port"] = 10000 + i;
            p["cipher"] = "aes-256-gcm";
            p["password"] = "secret-" + std::to_string(i * 7919);
            p["udp"] = true;
            break;
        case 1:
            p["type"] = "vmess";
            p["server"] = "v" + std::to_string(i) + ".example.net";
            p["port"] = 443;
            // The offset has twelve digits, so adding i keeps the last UUID group at twelve: i = 1
            // gives 100000000001.
            p["uuid"] = "3f1c2b7a-0d4e-4c55-9a7b-" + std::to_string(100000000000 + i);
            p["alterId"] = 0;
            p["cipher"] = "auto";
            p["tls"] = true;
            p["network"] = "ws";
            p["ws-opts"] = Json::parse(R"({"path": "/ray", "headers": {"Host": "cdn.example.net"}})");
            break;
        default:
            p["type"] = "trojan";
            p["server"] = "t" + std::to_string(i) + ".example.net";
            p["port"] = 443;
            p["password"] = "pw" + std::to_string(i);
            p["sni"] = "t.example.net";
            p["skip-cert-verify"] = false;
            break;
        }
        proxies.push_back(std::move(p));
        names.push_back(name);
    }
    profile["proxies"] = std::move(proxies);
    Json groups = Json::array();
    // names is copied here and again for the second group, so each proxy name occurs once in the
    // proxy list and twice as a group member.
    groups.push_back({{"name", "Proxy"}, {"type", "select"}, {"proxies", names}});
    groups.push_back({{"name", "Auto"}, {"type", "url-test"}, {"url", "https://cp.example/generate_204"},
                      {"interval", 300}, {"proxies", names}});
    profile["proxy-groups"] = std::move(groups);
    Json rules = Json::array();
    const char *kinds[] = {"DOMAIN-SUFFIX", "DOMAIN", "DOMAIN-KEYWORD", "IP-CIDR"};
    // One short of kRules, which leaves the last place for the MATCH rule added after the loop.
    for (int i = 0; i < kRules - 1; ++i) {
        const int k = i % 4;
        std::string line = kinds[k];
        line += k == 3 ? ",10." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ".0/24"
                       : ",site" + std::to_string(i) + ".example.com";
        line += i % 5 == 0 ? ",DIRECT" : ",Proxy";
        if (k == 3)
            line += ",no-resolve";
        rules.push_back(std::move(line));
    }
    // MATCH takes whatever reaches it, so it has to stay the last rule.
    rules.push_back("MATCH,Proxy");
    profile["rules"] = std::move(rules);
    return profile;
}

const Json &profile()
{
    // Built on the first call and shared by reference afterwards, so the benchmarks all work on
    // identical data.
    static const Json p = largeProfile();
    return p;
}

marigold::MakeRealProfileState state()
{
    marigold::MakeRealProfileState s;
    s.profilesPath = QStringLiteral("/home/marigold/profiles");
    s.profileId = 1870000000000000001;
    // A copy of the shared profile, so the state owns its JSON and can be moved from without
    // touching profile().
    s.rawConfig = profile();
    s.realPatchConfig.tun = s.realPatchConfig.tun.getRealTun(marigold::RouteMode::config);
    s.appendSystemDns = true;
    s.addedRules = {marigold::Rule::parse(QStringLiteral("DOMAIN-SUFFIX,ads.example,REJECT"), 1),
                    marigold::Rule::parse(QStringLiteral("DOMAIN,x.example,MATCH"), 2)};
    s.defaultUA = QStringLiteral("MARIGOLD/v1.0.0 vozid-verge Platform/macos");
    return s;
}

// As the app calls it: the input moved in (its copy is made untimed), then
// the merge, the YAML text and its digest, and the input let go.
void finalConfig(benchmark::State &st)
{
    const marigold::MakeRealProfileState input = state();
    for (auto _ : st) {
        st.PauseTiming();
        // The call below takes this copy by move, so each pass needs a fresh one; input itself
        // stays whole for the next pass.
        marigold::MakeRealProfileState copy = input;
        st.ResumeTiming();
        benchmark::DoNotOptimize(marigold::makeRealProfile(std::move(copy)));
    }
}
// MeasureProcessCPUTime also appends /process_time to the benchmark's name, which is the form
// main() looks up.
BENCHMARK(finalConfig)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same from a caller that keeps its input: one deep copy more.
void finalConfigFromConstInput(benchmark::State &st)
{
    const marigold::MakeRealProfileState input = state();
    for (auto _ : st)
        benchmark::DoNotOptimize(marigold::makeRealProfile(input));
}
BENCHMARK(finalConfigFromConstInput)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The floor: one deep copy of the same input (made and let go).
void deepCopy(benchmark::State &st)
{
    const marigold::MakeRealProfileState input = state();
    for (auto _ : st) {
        marigold::MakeRealProfileState copy = input;
        // Nothing reads the copy, so without this the compiler could drop the very work being
        // measured.
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(deepCopy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Parts of the task, to tell where its time goes: the YAML text of the
// profile, its digest, and the text as a QString.
const std::string &profileText()
{
    static const std::string text = marigold::yaml().encode(profile());
    return text;
}

void partYaml(benchmark::State &st)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(marigold::yaml().encode(profile()));
    // Set after the loop, so an encode that profileText() may still have to do here is not timed.
    st.counters["bytes"] = double(profileText().size());
}
BENCHMARK(partYaml)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void partDigest(benchmark::State &st)
{
    // Fetched before the loop, so that encoding the YAML does not count as digest time.
    const std::string &text = profileText();
    for (auto _ : st)
        benchmark::DoNotOptimize(QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                                          QCryptographicHash::Md5));
}
BENCHMARK(partDigest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void partUtf16(benchmark::State &st)
{
    // The loop decodes UTF-8 into 16-bit units, so for this ASCII text each QString holds twice
    // the bytes of the source.
    const std::string &text = profileText();
    for (auto _ : st)
        benchmark::DoNotOptimize(QString::fromStdString(text));
}
BENCHMARK(partUtf16)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    marigold::bench::RatioReporter reporter;
    // This run fills the reporter; a printRatio() placed before it would find no times and print
    // nothing.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // For example, 150 ms against 100 ms prints 1.50, just within the goal. The line is left out
    // when either benchmark did not run, as under a name filter.
    reporter.printRatio("final configuration / one deep copy of its input", "finalConfig/process_time",
                        "deepCopy/process_time", 1.5);
    reporter.printRatio("final configuration from a kept input / one deep copy", "finalConfigFromConstInput/process_time",
                        "deepCopy/process_time");
    reporter.printRatio("  its YAML text / one deep copy", "partYaml/process_time", "deepCopy/process_time");
    reporter.printRatio("  its digest / one deep copy", "partDigest/process_time", "deepCopy/process_time");
    reporter.printRatio("  its QString / one deep copy", "partUtf16/process_time", "deepCopy/process_time");
    benchmark::Shutdown();
    return 0;
}
