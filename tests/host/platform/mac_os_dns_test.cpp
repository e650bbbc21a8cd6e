/*
 * Checks how the default network service is found and how its DNS servers are read, replaced and
 * restored, with shell scripts in place of route and networksetup. The scripts work on plain files
 * in the tools directory, so a test sets the system's state by writing a file, and a set call
 * changes what the next read returns. updateDns(false) adds the resolver address and
 * updateDns(true) puts the saved list back; the recorded -setdnsservers calls show which of them
 * really wrote.
 */
#include "platform/mac_os.h"

#include "common/common_print.h"
#include "common/log_level.h"

#include "support/fake_tools.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::FakeTools;
using marigold::test::runTask;

namespace {

const QString kRouteDefault = QStringLiteral(R"(   route to: default
destination: default
       mask: default
    gateway: 192.168.1.1
  interface: en1
      flags: <UP,GATEWAY,DONE,STATIC,PRCLONING>
)");

// en10 comes first so that a loose "Device: en1" match would pick it.
const QString kServiceOrder = QStringLiteral(R"(An asterisk (*) denotes that a network service is disabled.
(1) Thunderbolt Ethernet
(Hardware Port: Thunderbolt Ethernet, Device: en10)

(2) USB 10/100 LAN
(Hardware Port: USB 10/100 LAN, Device: en1)

(*) Bluetooth PAN
(Hardware Port: Bluetooth PAN, Device: en3)
)");

// A stateful networksetup: -setdnsservers stores what -getdnsservers answers.
const QString kDnsNetworksetup = QStringLiteral(R"(case "$1" in
  -listnetworkserviceorder) cat "$FAKE_DIR/order" ;;
  -getdnsservers)
    if [ -s "$FAKE_DIR/dns" ]; then cat "$FAKE_DIR/dns"
    else echo "There aren't any DNS Servers set on $2."; fi ;;
  -setdnsservers)
    shift 2
    if [ "$1" = Empty ]; then : > "$FAKE_DIR/dns"; else printf '%s\n' "$@" > "$FAKE_DIR/dns"; fi ;;
esac
)");

// Starts each test with the default route on en1, which belongs to USB 10/100 LAN, and with two
// servers set.
class MacOsDnsTest : public ::testing::Test {
protected:
    MacOsDnsTest()
    {
        tools.add(QStringLiteral("route"), QStringLiteral("cat \"$FAKE_DIR/route.out\""));
        tools.add(QStringLiteral("networksetup"), kDnsNetworksetup);
        write(QStringLiteral("route.out"), kRouteDefault);
        write(QStringLiteral("order"), kServiceOrder);
        write(QStringLiteral("dns"), QStringLiteral("192.168.1.1\n8.8.4.4\n"));
    }

    // Replaces the whole file, which is flushed and closed on return, before a script reads it.
    // Empty text leaves a file of size zero, which the script's -s test takes as no servers set. A
    // failed assertion ends only this helper, not the calling test.
    void write(const QString &name, const QString &text)
    {
        QFile file(tools.dir() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    [[nodiscard]] QList<QStringList> setCalls() const
    {
        QList<QStringList> result;
        for (const auto &arguments : tools.callsOf(QStringLiteral("networksetup"))) {
            if (arguments.value(0) == QStringLiteral("-setdnsservers"))
                result.append(arguments);
        }
        return result;
    }

    static QStringList setDns(const QStringList &servers)
    {
        return QStringList{QStringLiteral("-setdnsservers"), QStringLiteral("USB 10/100 LAN")} + servers;
    }

    FakeTools tools;
    MacOS macOs;
};

} // namespace

TEST_F(MacOsDnsTest, DefaultServiceFollowsTheDefaultRouteInterface)
{
    // The route output names en1; the block with "Device: en1" is headed "(2) USB 10/100 LAN", and
    // the service name is that heading without its number.
    EXPECT_EQ(runTask(macOs.defaultServiceName()), QStringLiteral("USB 10/100 LAN"));
    const auto calls = tools.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], (FakeTools::Call{QStringLiteral("route"), {QStringLiteral("-n"), QStringLiteral("get"), QStringLiteral("default")}}));
    EXPECT_EQ(calls[1], (FakeTools::Call{QStringLiteral("networksetup"), {QStringLiteral("-listnetworkserviceorder")}}));
}

TEST_F(MacOsDnsTest, NoDefaultServiceGivesNone)
{
    // Each case breaks one link of the lookup: no interface line, a line with the extra word after
    // en1, an en7 that no block lists, or a block headed (*) in place of a number. The result must
    // be nullopt, which is distinct from an empty list of servers.
    const struct {
        const char *name;
        QString route;
        QString order;
    } cases[] = {
        {"no interface line", QStringLiteral("route: writing to routing socket: not in table\n"), kServiceOrder},
        {"interface line of three pieces", QStringLiteral("  interface: en1 extra\n"), kServiceOrder},
        {"no block for the interface", QStringLiteral("  interface: en7\n"), kServiceOrder},
        {"block without a numbered line", kRouteDefault, QStringLiteral("(*) USB\n(Hardware Port: USB, Device: en1)\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(QStringLiteral("route.out"), c.route);
        write(QStringLiteral("order"), c.order);
        EXPECT_EQ(runTask(macOs.defaultServiceName()), std::nullopt);
        EXPECT_EQ(runTask(macOs.systemDns()), std::nullopt);
    }
    runTask(macOs.updateDns(false));
    runTask(macOs.updateDns(true));
    EXPECT_TRUE(setCalls().isEmpty());
}

TEST_F(MacOsDnsTest, MissingRouteToolDoesNothingAndSaysSoOnce)
{
    QStringList warnings;
    // The lambda refers to the local list, so it has to be detached before the test returns.
    commonPrint().attach([&warnings](LogLevel level, const QString &payload, const QDateTime &) {
        if (level == LogLevel::warning)
            warnings.append(payload);
    });
    QFile::remove(tools.path(QStringLiteral("route")));
    qputenv("PATH", tools.dir().toUtf8()); // nothing else to find a route in
    runTask(macOs.updateDns(false));
    runTask(macOs.updateDns(true));
    commonPrint().detach();
    EXPECT_TRUE(tools.callsOf(QStringLiteral("networksetup")).isEmpty());
    EXPECT_EQ(warnings, QStringList{QStringLiteral("[APP] System DNS unavailable: route not found")});
}

TEST_F(MacOsDnsTest, SystemDnsReadsAndRemembersTheServers)
{
    EXPECT_EQ(runTask(macOs.systemDns()), (QStringList{QStringLiteral("192.168.1.1"), QStringLiteral("8.8.4.4")}));
    EXPECT_EQ(macOs.savedDnsServers(), (QStringList{QStringLiteral("192.168.1.1"), QStringLiteral("8.8.4.4")}));

    // With the file empty, the script prints a sentence instead of addresses. That must read as an
    // empty list, which also replaces the two servers saved before.
    write(QStringLiteral("dns"), {});
    EXPECT_EQ(runTask(macOs.systemDns()), QStringList{});
    EXPECT_EQ(macOs.savedDnsServers(), QStringList{});
}

TEST_F(MacOsDnsTest, DnsIsSavedSetAndRestored)
{
    const auto resolver = macOs.resolverAddress();
    runTask(macOs.updateDns(false));
    // A second switch while ours is set changes nothing, and keeps the saved list.
    runTask(macOs.updateDns(false));
    EXPECT_EQ(macOs.savedDnsServers(), (QStringList{QStringLiteral("192.168.1.1"), QStringLiteral("8.8.4.4")}));
    runTask(macOs.updateDns(true));

    // Three updates give two writes: the first appends the resolver to the two servers, the second
    // finds it already there, and the restore writes the two alone. Had the second saved the list
    // again, the restore would put the resolver back.
    EXPECT_EQ(setCalls(), (QList<QStringList>{
                              setDns({QStringLiteral("192.168.1.1"), QStringLiteral("8.8.4.4"), resolver}),
                              setDns({QStringLiteral("192.168.1.1"), QStringLiteral("8.8.4.4")}),
                          }));
    EXPECT_EQ(runTask(macOs.systemDns()), (QStringList{QStringLiteral("192.168.1.1"), QStringLiteral("8.8.4.4")}));
}

TEST_F(MacOsDnsTest, RestoreOfNoServersGivesEmpty)
{
    // An empty saved list is not the same as none: the restore still writes, passing the word
    // Empty, on which the script clears its file.
    write(QStringLiteral("dns"), {});
    runTask(macOs.updateDns(false));
    runTask(macOs.updateDns(true));
    EXPECT_EQ(setCalls(), (QList<QStringList>{setDns({macOs.resolverAddress()}), setDns({QStringLiteral("Empty")})}));
}

TEST_F(MacOsDnsTest, RestoreWithoutASavedListOrTwiceDoesNothingMore)
{
    runTask(macOs.updateDns(true));
    EXPECT_TRUE(setCalls().isEmpty());

    runTask(macOs.updateDns(false));
    runTask(macOs.updateDns(true));
    // The user changes the servers afterwards; a further restore leaves them.
    write(QStringLiteral("dns"), QStringLiteral("9.9.9.9\n"));
    runTask(macOs.updateDns(true));
    EXPECT_EQ(setCalls().size(), 2);
}

TEST_F(MacOsDnsTest, ResolverAlreadySetIsLeftAlone)
{
    // The resolver is already in the list, so nothing is saved and the restore that follows has
    // nothing to put back.
    write(QStringLiteral("dns"), QStringLiteral("10.0.0.1\n") + macOs.resolverAddress() + QLatin1Char('\n'));
    runTask(macOs.updateDns(false));
    runTask(macOs.updateDns(true));
    EXPECT_TRUE(setCalls().isEmpty());
    EXPECT_EQ(macOs.savedDnsServers(), std::nullopt);
}

TEST_F(MacOsDnsTest, FailedReadSetsNothing)
{
    tools.add(QStringLiteral("networksetup"), kDnsNetworksetup + QStringLiteral("[ \"$1\" = -getdnsservers ] && exit 1\n"));
    runTask(macOs.updateDns(false));
    EXPECT_TRUE(setCalls().isEmpty());
}
