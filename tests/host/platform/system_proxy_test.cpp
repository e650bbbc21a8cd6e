/*
 * Runs SystemProxyPlugin against a script in place of networksetup and compares the recorded
 * argument lists, in order, with tables written out here. Both starting and stopping first ask for
 * the service list, then run a fixed set of commands for each enabled service and end at the first
 * failure. serve() installs the script and has to come before the plugin is run. A run that is
 * asked for while another is under way waits for it to finish.
 */
#include "platform/system_proxy_plugin.h"

#include "common/common_print.h"
#include "common/log_level.h"

#include "support/fake_tools.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::FakeTools;
using marigold::test::runTask;

namespace {

// This line is no service name and has to be skipped. It does not begin with an asterisk, so
// dropping the disabled services does not drop it.
const QString kHeading = QStringLiteral("An asterisk (*) denotes that a network service is disabled.");

// networksetup answering the service list with `services` (one per line) and
// failing every call whose first argument is `failing`.
QString networksetupBody(const QStringList &serviceLines, const QString &failing = {})
{
    QString body = QStringLiteral("case \"$1\" in\n");
    // The failing branch comes first because a shell case takes the first match; that is how even
    // the service list can be made to fail. An option without a branch does nothing and exits with
    // 0.
    if (!failing.isEmpty())
        body += QStringLiteral("  %1) exit 4 ;;\n").arg(failing);
    body += QStringLiteral("  -listallnetworkservices)");
    // Each line is put between single quotes, so names may hold blanks and asterisks but no single
    // quote.
    for (const auto &line : serviceLines)
        body += QStringLiteral(" printf '%s\\n' '%1';").arg(line);
    body += QStringLiteral(" ;;\n");
    body += QStringLiteral("esac\n");
    return body;
}

// The seven calls expected for one service: address and then state for each of web, secure web and
// SOCKS, with the bypass list last.
QList<QStringList> startTable(const QString &service, const QString &port, const QStringList &bypass)
{
    const QString host = QStringLiteral("127.0.0.1");
    QStringList bypassCommand{QStringLiteral("-setproxybypassdomains"), service};
    // An empty list is sent as the word Empty, which networksetup reads as "no bypass domains";
    // without it the command would lack an argument.
    if (bypass.isEmpty())
        bypassCommand.append(QStringLiteral("Empty"));
    else
        bypassCommand += bypass;
    return {
        {QStringLiteral("-setwebproxy"), service, host, port},
        {QStringLiteral("-setwebproxystate"), service, QStringLiteral("on")},
        {QStringLiteral("-setsecurewebproxy"), service, host, port},
        {QStringLiteral("-setsecurewebproxystate"), service, QStringLiteral("on")},
        {QStringLiteral("-setsocksfirewallproxy"), service, host, port},
        {QStringLiteral("-setsocksfirewallproxystate"), service, QStringLiteral("on")},
        bypassCommand,
    };
}

// Stopping has a command without a counterpart in startTable: it also switches the automatic proxy
// off. It sets no addresses, only states, and clears the bypass list.
QList<QStringList> stopTable(const QString &service)
{
    const QString off = QStringLiteral("off");
    return {
        {QStringLiteral("-setautoproxystate"), service, off},
        {QStringLiteral("-setwebproxystate"), service, off},
        {QStringLiteral("-setsecurewebproxystate"), service, off},
        {QStringLiteral("-setsocksfirewallproxystate"), service, off},
        {QStringLiteral("-setproxybypassdomains"), service, QStringLiteral("Empty")},
    };
}

const QStringList kList{QStringLiteral("-listallnetworkservices")};

class SystemProxyPluginTest : public ::testing::Test {
protected:
    SystemProxyPluginTest()
    {
        // The plugin gets the full path of the script, so PATH plays no part in these tests.
        plugin.setNetworksetupPath(tools.path(QStringLiteral("networksetup")));
    }

    void serve(const QStringList &serviceLines, const QString &failing = {})
    {
        tools.add(QStringLiteral("networksetup"), networksetupBody(serviceLines, failing));
    }

    [[nodiscard]] QList<QStringList> networksetupCalls() const { return tools.callsOf(QStringLiteral("networksetup")); }

    FakeTools tools;
    SystemProxyPlugin plugin;
};

} // namespace

TEST_F(SystemProxyPluginTest, StartRunsTheTableForEveryEnabledServiceInOrder)
{
    // Five lines, two usable services: the heading, the name marked with an asterisk and the empty
    // line all drop out.
    serve({kHeading, QStringLiteral("Wi-Fi"), QStringLiteral("*Bluetooth PAN"), QStringLiteral("  USB 10/100 LAN  "), {}});
    const QStringList bypass{QStringLiteral("localhost"), QStringLiteral("*.local"), QStringLiteral("192.168.0.0/16")};

    EXPECT_TRUE(runTask(plugin.startProxy(7890, bypass)));

    QList<QStringList> expected{kList};
    expected += startTable(QStringLiteral("Wi-Fi"), QStringLiteral("7890"), bypass);
    // A name with blanks is trimmed and stays one argument.
    expected += startTable(QStringLiteral("USB 10/100 LAN"), QStringLiteral("7890"), bypass);
    // One list call and seven calls for each of two services, 15 in all, with the first service
    // finished before the second begins.
    EXPECT_EQ(networksetupCalls(), expected);
}

TEST_F(SystemProxyPluginTest, EmptyBypassListGivesEmpty)
{
    serve({QStringLiteral("Wi-Fi")});

    EXPECT_TRUE(runTask(plugin.startProxy(1080, {})));

    const auto calls = networksetupCalls();
    // One list call plus the seven of startTable. This is fatal on a mismatch because last() needs
    // a list that is not empty.
    ASSERT_EQ(calls.size(), 8);
    EXPECT_EQ(calls.last(), (QStringList{QStringLiteral("-setproxybypassdomains"), QStringLiteral("Wi-Fi"), QStringLiteral("Empty")}));
}

TEST_F(SystemProxyPluginTest, StopRunsTheStopTableForEveryEnabledService)
{
    // A disabled service is left alone when stopping too.
    serve({kHeading, QStringLiteral("*Wi-Fi"), QStringLiteral("Thunderbolt Bridge"), QStringLiteral("Ethernet")});

    EXPECT_TRUE(runTask(plugin.stopProxy()));

    QList<QStringList> expected{kList};
    expected += stopTable(QStringLiteral("Thunderbolt Bridge"));
    expected += stopTable(QStringLiteral("Ethernet"));
    EXPECT_EQ(networksetupCalls(), expected);
}

TEST_F(SystemProxyPluginTest, FirstFailingCommandEndsTheRunWithFalse)
{
    serve({QStringLiteral("Wi-Fi"), QStringLiteral("Ethernet")}, QStringLiteral("-setwebproxystate"));

    EXPECT_FALSE(runTask(plugin.startProxy(7890, {})));

    const auto table = startTable(QStringLiteral("Wi-Fi"), QStringLiteral("7890"), {});
    // The failing command is the second of the table and is itself recorded. Neither the rest of
    // Wi-Fi nor anything for Ethernet follows it.
    EXPECT_EQ(networksetupCalls(), (QList<QStringList>{kList, table[0], table[1]}));
}

TEST_F(SystemProxyPluginTest, FailedServiceListRunsNothingAndFails)
{
    serve({QStringLiteral("Wi-Fi")}, QStringLiteral("-listallnetworkservices"));
    EXPECT_FALSE(runTask(plugin.stopProxy()));
    // Without a list there is nothing to switch, and the failed list call is not repeated.
    EXPECT_EQ(networksetupCalls(), QList<QStringList>{kList});
}

TEST_F(SystemProxyPluginTest, MissingNetworksetupSwitchesNothingAndSaysSoOnce)
{
    QStringList warnings;
    // The callback writes to a local list, so it has to be detached before the list goes out of
    // scope. The checks in between do not leave the function, which makes sure detach() is
    // reached.
    commonPrint().attach([&warnings](LogLevel level, const QString &payload, const QDateTime &) {
        if (level == LogLevel::warning)
            warnings.append(payload);
    });
    plugin.setNetworksetupPath(tools.path(QStringLiteral("no-such-tool")));
    EXPECT_FALSE(runTask(plugin.startProxy(7890, {})));
    EXPECT_FALSE(runTask(plugin.stopProxy()));
    commonPrint().detach();
    EXPECT_TRUE(tools.calls().isEmpty());
    // Two failed runs, one start and one stop, leave a single warning.
    EXPECT_EQ(warnings, QStringList{QStringLiteral("[APP] System proxy unavailable: networksetup not found")});
}

TEST_F(SystemProxyPluginTest, AStopAskedForDuringAStartRunsAfterTheWholeStart)
{
    // Each switching call takes a moment, so the stop is asked for mid-start.
    tools.add(QStringLiteral("networksetup"), QStringLiteral("case \"$1\" in\n"
                                                             "  -listallnetworkservices) printf '%s\\n' 'Wi-Fi' ;;\n"
                                                             "  *) sleep 0.05 ;;\n"
                                                             "esac\n"));
    bool started = false;
    bool stopped = false;
    // Both lambdas are named because their captures have to outlive the coroutines made from them.
    auto start = [&]() -> QCoro::Task<void> { started = co_await plugin.startProxy(7890, {}); };
    auto stop = [&]() -> QCoro::Task<void> { stopped = co_await plugin.stopProxy(); };
    auto startRun = start();
    // Two recorded calls are the service list and the first switching command, so the start is
    // certainly under way with most of its table still to come.
    ASSERT_TRUE(marigold::test::waitUntil([&] { return networksetupCalls().size() >= 2; }));
    // Waiting for the stop first shows that it completes behind the start without anyone waiting
    // for the start.
    runTask(stop());
    runTask(std::move(startRun));

    EXPECT_TRUE(started);
    EXPECT_TRUE(stopped);
    // 1 + 7 + 1 + 5 = 14 calls with none interleaved. The stop reads the service list anew and
    // does not reuse the one from the start.
    QList<QStringList> expected{kList};
    expected += startTable(QStringLiteral("Wi-Fi"), QStringLiteral("7890"), {});
    expected += kList;
    expected += stopTable(QStringLiteral("Wi-Fi"));
    EXPECT_EQ(networksetupCalls(), expected) << "the system ends with the proxy off";
}

TEST_F(SystemProxyPluginTest, DefaultPathIsTheSystemToolWhereItIsInstalled)
{
    // The expected value follows the machine: the full path where the tool is installed, otherwise
    // the bare name.
    const QString expected = QFileInfo::exists(QStringLiteral("/usr/sbin/networksetup"))
                                 ? QStringLiteral("/usr/sbin/networksetup")
                                 : QStringLiteral("networksetup");
    EXPECT_EQ(SystemProxyPlugin().networksetupPath(), expected);
}
