/*
 * Times the app's YAML encoder against yaml-cpp's emitter on a 20,000-rule configuration, and its
 * JSON decoding against nlohmann's plain parse on a reply of about 5 MB. The helpers build both
 * inputs before the timed loops start, so only encoding or decoding is measured. Both members of a
 * pair get the same data, each in the form its library takes. The main function runs the
 * benchmarks through one reporter, then asks it for the two ratios by benchmark name, so
 * registrations and names must change together.
 */
#include "ratio_reporter.h"
#include "common/json_ext.h"
#include "common/yaml.h"
#include "models/codec.h"

#include "support/run_task.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <map>

// The document type the app builds its configuration in.
using ordered_json = marigold::Json;

namespace {

// A final core configuration of the size a heavy rule set gives.
ordered_json configDocument(int rules)
{
    ordered_json doc = {{"mixed-port", 7890}, {"allow-lan", false}, {"mode", "rule"}, {"log-level", "info"},
                        {"ipv6", false}, {"external-controller", ""}};
    doc["dns"] = {{"enable", true},
                  {"nameserver", {"https://doh.example/dns-query", "223.5.5.5"}},
                  {"fallback-filter", {{"geoip", true}, {"geoip-code", "CN"}}}};
    // Started as an explicit array, so that it is one before the first push.
    ordered_json proxies = ordered_json::array();
    for (int i = 0; i < 200; ++i)
        proxies.push_back({{"name", "node " + std::to_string(i)}, {"type", "ss"}, {"server", "10.0.0.1"},
                           {"port", 8000 + i}, {"cipher", "aes-128-gcm"}, {"password", "x"}, {"udp", true}});
    doc["proxies"] = proxies;
    ordered_json names = ordered_json::array();
    for (int i = 0; i < 200; ++i)
        names.push_back("node " + std::to_string(i));
    // Each group is a list of name and value pairs and so becomes an object, while the list around
    // the two groups becomes an array.
    doc["proxy-groups"] = {{{"name", "Proxy"}, {"type", "select"}, {"proxies", names}},
                           {{"name", "Auto"}, {"type", "url-test"}, {"proxies", names}, {"interval", 300}}};
    // An empty object has to be asked for: assigning empty braces would store null.
    doc["proxy-providers"] = ordered_json::object();
    ordered_json list = ordered_json::array();
    for (int i = 0; i < rules; ++i)
        list.push_back("DOMAIN-SUFFIX,host" + std::to_string(i) + ".example.com,Proxy");
    // The catch-all goes last because rules are tried in order. The list therefore holds rules + 1
    // entries, 20,001 for the YAML benchmarks.
    list.push_back("MATCH,Proxy");
    doc["rules"] = list;
    return doc;
}

// Copies the document depth first into yaml-cpp's own tree, keeping the order in which the source
// iterates its keys.
YAML::Node toNode(const ordered_json &value)
{
    if (value.is_object()) {
        YAML::Node node(YAML::NodeType::Map);
        for (auto it = value.begin(); it != value.end(); ++it)
            node[it.key()] = toNode(it.value());
        return node;
    }
    if (value.is_array()) {
        YAML::Node node(YAML::NodeType::Sequence);
        for (const auto &item : value)
            node.push_back(toNode(item));
        return node;
    }
    if (value.is_string())
        return YAML::Node(value.get<std::string>());
    if (value.is_boolean())
        return YAML::Node(value.get<bool>());
    // True for signed and unsigned integers alike, so values must fit in a long long.
    if (value.is_number_integer())
        return YAML::Node(value.get<long long>());
    if (value.is_number_float())
        return YAML::Node(value.get<double>());
    return YAML::Node(YAML::NodeType::Null);
}

// A getProxies reply of about 5 MB: one entry per node and group with its
// delay history.
std::string proxiesReply()
{
    ordered_json proxies = ordered_json::object();
    int i = 0;
    std::string text;
    while (true) {
        // Ten entries are the limit of this time format: h from 0 to 9 gives seconds 00 to 09.
        ordered_json history = ordered_json::array();
        for (int h = 0; h < 10; ++h)
            history.push_back({{"time", "2024-05-01T10:00:0" + std::to_string(h) + ".000Z"}, {"delay", 100 + h}});
        const std::string name = "节点 " + std::to_string(i);
        proxies[name] = {{"name", name}, {"type", "Shadowsocks"}, {"udp", true}, {"xudp", false},
                         {"history", history}, {"alive", true}};
        // Serialising everything is costly, so the size is tested once per 500 entries. The reply
        // ends at the first multiple of 500 that reaches 5,242,880 bytes.
        if (++i % 500 == 0) {
            text = ordered_json{{"proxies", proxies}}.dump();
            if (text.size() >= 5 * 1024 * 1024)
                return text;
        }
    }
}

void yamlEncode(benchmark::State &state)
{
    const ordered_json doc = configDocument(20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(marigold::yaml().encode(doc));
}
BENCHMARK(yamlEncode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void yamlCppEmitter(benchmark::State &state)
{
    const YAML::Node node = toNode(configDocument(20000));
    for (auto _ : state) {
        // A new emitter each round, since one keeps appending to its own output.
        YAML::Emitter out;
        out.SetIndent(2);
        out.SetStringFormat(YAML::DoubleQuoted);
        out << node;
        benchmark::DoNotOptimize(out.c_str());
    }
}
BENCHMARK(yamlCppEmitter)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The text as the core service holds it, decoded into the document the app
// reads (on a worker for a text this long: process CPU time counts it).
void commonToJson(benchmark::State &state)
{
    const QString text = QString::fromStdString(proxiesReply());
    for (auto _ : state)
        benchmark::DoNotOptimize(marigold::test::runTask(marigold::commonToJSON<marigold::Json>(text)));
}
BENCHMARK(commonToJson)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The floor: the same text through the bare library, UTF-8 bytes into its plain document.
void bareParse(benchmark::State &state)
{
    const QString text = QString::fromStdString(proxiesReply());
    // The conversion from UTF-16 to UTF-8 is inside the loop because the decoder being compared
    // also starts from a QString.
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text.toUtf8()));
}
BENCHMARK(bareParse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    marigold::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The suffixes come from the registration: MeasureProcessCPUTime adds process_time,
    // UseRealTime adds real_time.
    reporter.printRatio("yamlEncode / yamlCppEmitter", "yamlEncode/process_time", "yamlCppEmitter/process_time", 1.5);
    reporter.printRatio("commonToJSON of 5 MB / plain parse", "commonToJson/process_time/real_time",
                        "bareParse/process_time/real_time", 1.2);
    benchmark::Shutdown();
    return 0;
}
