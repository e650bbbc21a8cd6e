/*
 * Times the way from a getProxies reply text to sorted groups, at four sizes, against a plain JSON
 * parse of the same text. Synthetic replies are built once per size and cached, and main() fills
 * that cache before any benchmark runs. replyToGroups parses the text, adds the settings and waits
 * for the groups task. main() then looks the times up by name to print the cost over the plain
 * parse and the growth from one size to the next.
 */
#include "ratio_reporter.h"
#include "core/proxy_groups_task.h"
#include "models/core_message.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace marigold;

namespace {

constexpr int kNodesPerGroup = 100;
// Each size is twice the one before, which the growth ratios in main() rely on, and a multiple of
// kNodesPerGroup, so no node is left without a group.
constexpr int kSizes[] = {2500, 5000, 10000, 20000};
const QString kTestUrl = QStringLiteral("https://www.gstatic.com/generate_204");

QString nodeName(int i)
{
    // The index, padded to five digits, makes each name unique: i = 42 gives "SG 00042 | x1", from
    // 42 % 8 = 2 and 1 + 42 % 3 = 1.
    static const char *regions[] = {"HK", "JP", "SG", "US", "TW", "KR", "DE", "GB"};
    return QStringLiteral("%1 %2 | x%3").arg(QLatin1String(regions[i % 8])).arg(i, 5, 10, QLatin1Char('0')).arg(1 + i % 3);
}

// A getProxies reply shaped like a large subscription: `nodes` nodes with
// their history, groups of 100 nodes, and GLOBAL over the groups.
std::string makeReply(int nodes)
{
    const int groupCount = nodes / kNodesPerGroup;
    // A fixed seed gives the same delays on every run, so results stay comparable.
    QRandomGenerator random(42);
    Json proxies = Json::object();
    Json all = Json::array();
    for (int i = 0; i < nodes; ++i) {
        const std::string name = nodeName(i).toStdString();
        // Json::array is spelled out for the history because a bare brace list can be taken for an
        // object. The upper bound is excluded, so delays run from 40 to 899.
        proxies[name] = {{"alive", true},
                         {"extra", Json::object()},
                         {"history", Json::array({{{"time", "2025-03-01T14:05:09.123456+08:00"},
                                                   {"delay", random.bounded(40, 900)}}})},
                         {"id", "0b1c2d3e-" + std::to_string(i)},
                         {"mptcp", false},
                         {"name", name},
                         {"smux", false},
                         {"tfo", false},
                         {"type", i % 2 ? "Vmess" : "Shadowsocks"},
                         {"udp", true},
                         {"xudp", true}};
        all.push_back(name);
    }
    Json groupNames = Json::array();
    for (int g = 0; g < groupCount; ++g) {
        const std::string name = "Group " + std::to_string(g);
        // Group g takes a consecutive block of nodes: group 3 holds nodes 300 to 399.
        Json members = Json::array();
        for (int i = 0; i < kNodesPerGroup; ++i)
            members.push_back(nodeName(g * kNodesPerGroup + i).toStdString());
        proxies[name] = {{"alive", true}, {"all", members}, {"hidden", false}, {"icon", ""},
                         {"name", name}, {"now", members[0]}, {"type", g % 5 ? "Selector" : "URLTest"},
                         {"udp", true}, {"history", Json::array()}};
        all.push_back(name);
        groupNames.push_back(name);
    }
    proxies["GLOBAL"] = {{"all", groupNames}, {"name", "GLOBAL"}, {"now", "Group 0"}, {"type", "Selector"}};
    // The list now holds nodes, then groups, then GLOBAL: 2500 + 25 + 1 = 2526 names for 2,500
    // nodes.
    all.push_back("GLOBAL");
    const Json reply = {{"method", "getProxies"},
                        {"data", {{"all", all}, {"proxies", proxies}}},
                        {"id", "getProxies#1"},
                        {"code", 0}};
    return reply.dump();
}

const std::string &reply(int nodes)
{
    // Inserting into a std::map leaves existing elements in place, so references returned for
    // other sizes stay valid.
    static std::map<int, std::string> texts;
    auto it = texts.find(nodes);
    if (it == texts.end())
        it = texts.emplace(nodes, makeReply(nodes)).first;
    return it->second;
}

// What the controller keeps beside the reply: delays, selections, sorting.
ComputeGroupsState makeSettings(int nodes)
{
    QRandomGenerator random(7);
    ComputeGroupsState state;
    state.sortType = ProxiesSortType::delay;
    state.defaultTestUrl = kTestUrl;
    auto &delays = state.delayMap[kTestUrl];
    for (int i = 0; i < nodes; ++i) {
        // Roughly one node in ten gets -1, one in ten gets 0, and the rest get 30 to 1499.
        const int roll = int(random.bounded(10));
        delays.insert(nodeName(i), roll == 0 ? -1 : roll == 1 ? 0 : int(random.bounded(30, 1500)));
    }
    // Every third group gets a stored selection, its sixth member: group 3 selects node 305, while
    // the reply's "now" names node 300.
    for (int g = 0; g < nodes / kNodesPerGroup; g += 3)
        state.selectedMap.insert(QStringLiteral("Group %1").arg(g), nodeName(g * kNodesPerGroup + 5));
    return state;
}

// Turns the coroutine into a blocking call by running a local event loop until the result is
// there, which needs the application object made in main().
QList<Group> await(QCoro::Task<QList<Group>> task)
{
    QList<Group> out;
    bool done = false;
    QEventLoop loop;
    auto driver = [&]() -> QCoro::Task<void> {
        out = co_await std::move(task);
        done = true;
        loop.quit();
    }();
    // A task that finished at once has already called quit(), which has no effect on a loop not
    // yet running; exec() would then wait for ever.
    if (!done)
        loop.exec();
    return out;
}

// The floor: the bare library reading the same text into its plain document.
void bareParse(benchmark::State &s)
{
    const std::string &text = reply(int(s.range(0)));
    for (auto _ : s)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
}

// The app's insertion-ordered document alone, on the same text.
void orderedParse(benchmark::State &s)
{
    const std::string &text = reply(int(s.range(0)));
    for (auto _ : s)
        benchmark::DoNotOptimize(Json::parse(text));
}

// What a refresh costs, from the reply text as it comes off the socket to
// sorted groups: the text into the document, the envelope and the table
// taken over, then the groups task on its worker (counted: process CPU time).
void replyToGroups(benchmark::State &s)
{
    const int nodes = int(s.range(0));
    const std::string &text = reply(nodes);
    const ComputeGroupsState settings = makeSettings(nodes);
    for (auto _ : s) {
        ActionResult result = readActionResult(Json::parse(text));
        // The task takes the state by move, so each pass fills a new one and settings stays intact
        // for the next.
        ComputeGroupsState state;
        state.proxiesData = readProxiesData(std::move(result.data));
        state.sortType = settings.sortType;
        state.delayMap = settings.delayMap;
        state.selectedMap = settings.selectedMap;
        state.defaultTestUrl = settings.defaultTestUrl;
        benchmark::DoNotOptimize(await(toGroupsTask(std::move(state))));
    }
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (const int n : kSizes)
        b->Arg(n);
    // UseRealTime lets wall time decide the number of iterations, while the ratios still use CPU
    // time. The two options add /process_time and /real_time to the names, so name() has to change
    // with them.
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

BENCHMARK(bareParse)->Apply(sizes);
BENCHMARK(orderedParse)->Apply(sizes);
BENCHMARK(replyToGroups)->Apply(sizes);

std::string name(const char *bench, int nodes)
{
    return std::string(bench) + "/" + std::to_string(nodes) + "/process_time/real_time";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Besides printing the sizes, this builds and caches every reply before timing starts.
    for (const int n : kSizes)
        std::printf("reply of %d nodes: %zu bytes\n", n, reply(n).size());
    benchmark::Initialize(&argc, argv);
    marigold::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const int n : kSizes) {
        const std::string label = "reply text to groups / plain parse, " + std::to_string(n) + " nodes";
        // Only the size of 5,000 nodes has a goal; 0 prints the bare ratio.
        reporter.printRatio(label.c_str(), name("replyToGroups", n), name("bareParse", n), n == 5000 ? 1.5 : 0);
    }
    for (const int n : kSizes) {
        const std::string label = "ordered document alone / plain parse, " + std::to_string(n) + " nodes";
        reporter.printRatio(label.c_str(), name("orderedParse", n), name("bareParse", n));
    }
    // Starts at 1 because each size is set against the one before. With doubled input, linear cost
    // gives about 2 and quadratic cost about 4, so 2.3 leaves room for little more than linear
    // growth.
    for (std::size_t i = 1; i < std::size(kSizes); ++i) {
        const std::string label = "reply text to groups, " + std::to_string(kSizes[i]) + " over " + std::to_string(kSizes[i - 1]) + " nodes";
        reporter.printRatio(label.c_str(), name("replyToGroups", kSizes[i]), name("replyToGroups", kSizes[i - 1]), 2.3);
    }
    benchmark::Shutdown();
    return 0;
}
