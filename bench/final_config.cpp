#include "ratio_reporter.h"
#include "common/yaml.h"
#include "core/final_config.h"
#include "models/app_state.h"

#include <benchmark/benchmark.h>

#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <map>
#include <string>

using marigold::Json;

namespace {

// A large subscription: 3,000 proxies of mixed types, groups over them, and
// 20,000 rule lines ending in MATCH.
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
    for (int i = 0; i < 3000; ++i) {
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
    groups.push_back({{"name", "Proxy"}, {"type", "select"}, {"proxies", names}});
    groups.push_back({{"name", "Auto"}, {"type", "url-test"}, {"url", "https://cp.example/generate_204"},
                      {"interval", 300}, {"proxies", names}});
    profile["proxy-groups"] = std::move(groups);
    Json rules = Json::array();
    const char *kinds[] = {"DOMAIN-SUFFIX", "DOMAIN", "DOMAIN-KEYWORD", "IP-CIDR"};
    for (int i = 0; i < 19999; ++i) {
        const int k = i % 4;
        std::string line = kinds[k];
        line += k == 3 ? ",10." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ".0/24"
                       : ",site" + std::to_string(i) + ".example.com";
        line += i % 5 == 0 ? ",DIRECT" : ",Proxy";
        if (k == 3)
            line += ",no-resolve";
        rules.push_back(std::move(line));
    }
    rules.push_back("MATCH,Proxy");
    profile["rules"] = std::move(rules);
    return profile;
}

const Json &profile()
{
    static const Json p = largeProfile();
    return p;
}

const std::string &profileText()
{
    static const std::string text = marigold::yaml().encode(profile());
    return text;
}

marigold::MakeRealProfileState state()
{
    marigold::MakeRealProfileState s;
    s.profilesPath = QStringLiteral("/home/marigold/profiles");
    s.profileId = 1870000000000000001;
    s.rawConfig = profile();
    s.realPatchConfig.tun = s.realPatchConfig.tun.getRealTun(marigold::RouteMode::config);
    s.appendSystemDns = true;
    s.addedRules = {marigold::Rule::parse(QStringLiteral("DOMAIN-SUFFIX,ads.example,REJECT"), 1),
                    marigold::Rule::parse(QStringLiteral("DOMAIN,x.example,MATCH"), 2)};
    s.defaultUA = QStringLiteral("MARIGOLD/v1.0.0 vozid-verge Platform/macos");
    return s;
}

// The whole task as the caller sees it: copy of the input, merge, YAML, digest.
void finalConfig(benchmark::State &st)
{
    const marigold::MakeRealProfileState input = state();
    for (auto _ : st)
        benchmark::DoNotOptimize(marigold::makeRealProfile(input));
    st.counters["bytes"] = double(profileText().size());
}
BENCHMARK(finalConfig)->Unit(benchmark::kMillisecond);

// The yardstick: yaml-cpp reading the same profile and writing it out again.
void yamlCppLoadEmit(benchmark::State &st)
{
    const std::string &text = profileText();
    for (auto _ : st) {
        YAML::Node node = YAML::Load(text);
        YAML::Emitter out;
        out << node;
        benchmark::DoNotOptimize(out.c_str());
    }
}
BENCHMARK(yamlCppLoadEmit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    marigold::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("final configuration / yaml-cpp load+emit", "finalConfig", "yamlCppLoadEmit", 2);
    benchmark::Shutdown();
    return 0;
}
