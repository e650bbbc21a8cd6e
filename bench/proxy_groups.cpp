#include "ratio_reporter.h"
#include "core/proxy_groups_task.h"
#include "models/core_message.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace marigold;

namespace {

constexpr int kGroups = 50;
constexpr int kNodesPerGroup = 100;
const QString kTestUrl = QStringLiteral("https://www.gstatic.com/generate_204");

QString nodeName(int i)
{
    static const char *regions[] = {"HK", "JP", "SG", "US", "TW", "KR", "DE", "GB"};
    return QStringLiteral("%1 %2 | x%3").arg(QLatin1String(regions[i % 8])).arg(i, 4, 10, QLatin1Char('0')).arg(1 + i % 3);
}

// A getProxies reply shaped like a large subscription: 5,000 nodes with
// their history, 50 groups of 100 nodes, and GLOBAL over the groups.
std::string makeReply()
{
    QRandomGenerator random(42);
    Json proxies = Json::object();
    Json all = Json::array();
    for (int i = 0; i < kGroups * kNodesPerGroup; ++i) {
        const std::string name = nodeName(i).toStdString();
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
    for (int g = 0; g < kGroups; ++g) {
        const std::string name = "Group " + std::to_string(g);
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
    all.push_back("GLOBAL");
    const Json reply = {{"method", "getProxies"},
                        {"data", {{"all", all}, {"proxies", proxies}}},
                        {"id", "getProxies#1"},
                        {"code", 0}};
    return reply.dump();
}

const std::string &reply()
{
    static const std::string text = makeReply();
    return text;
}

ComputeGroupsState makeState()
{
    QRandomGenerator random(7);
    ComputeGroupsState state;
    state.proxiesData = fromJson<ProxiesData>(Json::parse(reply())["data"]);
    state.sortType = ProxiesSortType::delay;
    state.defaultTestUrl = kTestUrl;
    auto &delays = state.delayMap[kTestUrl];
    for (int i = 0; i < kGroups * kNodesPerGroup; ++i) {
        const int roll = int(random.bounded(10));
        delays.insert(nodeName(i), roll == 0 ? -1 : roll == 1 ? 0 : int(random.bounded(30, 1500)));
    }
    for (int g = 0; g < kGroups; g += 3)
        state.selectedMap.insert(QStringLiteral("Group %1").arg(g), nodeName(g * kNodesPerGroup + 5));
    return state;
}

QList<Group> await(QCoro::Task<QList<Group>> task)
{
    QList<Group> out;
    QEventLoop loop;
    auto driver = [&]() -> QCoro::Task<void> {
        out = co_await std::move(task);
        loop.quit();
    }();
    if (out.isEmpty())
        loop.exec();
    return out;
}

void bareNlohmannParse(benchmark::State &s)
{
    for (auto _ : s)
        benchmark::DoNotOptimize(nlohmann::json::parse(reply()));
}
BENCHMARK(bareNlohmannParse)->Unit(benchmark::kMillisecond);

// The same text into the insertion-ordered document the record kit reads.
void orderedJsonParse(benchmark::State &s)
{
    for (auto _ : s)
        benchmark::DoNotOptimize(Json::parse(reply()));
}
BENCHMARK(orderedJsonParse)->Unit(benchmark::kMillisecond);

// What the controller does per refresh: the decoded table, handed over to a
// worker, to sorted groups. Making the input is not timed.
void toGroupsTaskByDelay(benchmark::State &s)
{
    const ComputeGroupsState base = makeState();
    for (auto _ : s) {
        s.PauseTiming();
        ComputeGroupsState state = base;
        state.proxiesData.proxies = Json(base.proxiesData.proxies);
        s.ResumeTiming();
        benchmark::DoNotOptimize(await(toGroupsTask(std::move(state))));
    }
}
BENCHMARK(toGroupsTaskByDelay)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole road from the reply text, for comparison: the text into the
// ordered document, the envelope and the table taken over, then the task.
void replyTextToGroups(benchmark::State &s)
{
    const ComputeGroupsState base = makeState();
    for (auto _ : s) {
        ActionResult result = readActionResult(Json::parse(reply()));
        ComputeGroupsState state;
        state.proxiesData = readProxiesData(std::move(result.data));
        state.sortType = base.sortType;
        state.delayMap = base.delayMap;
        state.selectedMap = base.selectedMap;
        state.defaultTestUrl = base.defaultTestUrl;
        benchmark::DoNotOptimize(await(toGroupsTask(std::move(state))));
    }
}
BENCHMARK(replyTextToGroups)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("reply: %zu bytes, %d nodes in %d groups\n", reply().size(), kGroups * kNodesPerGroup, kGroups);
    benchmark::Initialize(&argc, argv);
    marigold::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("toGroupsTask / bare parse", "toGroupsTaskByDelay/real_time", "bareNlohmannParse", 2);
    reporter.printRatio("reply text to groups / bare parse", "replyTextToGroups/real_time", "bareNlohmannParse");
    benchmark::Shutdown();
    return 0;
}
