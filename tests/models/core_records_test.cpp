/*
 * Checks how proxy groups, log lines, connection records and traffic figures are read from JSON,
 * written back and turned into text. Most tests parse a literal, hand it to fromJson and compare
 * fields; records that travel inside an event or a reply are unpacked in two steps, the envelope
 * first and its data second. Absent optional keys must give defaults, while absent required keys
 * and wrong types must throw. Expected texts are compared whole in several places, so key order,
 * spacing and unit spelling are part of what is tested.
 */
#include "models/core_message.h"
#include "models/core_records.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace marigold;

namespace {
// Fills only the three fields that the selection tests depend on and leaves the rest at their
// defaults. Passing {} for now gives an empty optional.
Group group(GroupType type, const char *name, std::optional<QString> now)
{
    Group g;
    g.type = type;
    g.name = QString::fromUtf8(name);
    g.now = std::move(now);
    return g;
}
} // namespace

TEST(CoreRecords, GroupDecoding)
{
    const auto g = fromJson<Group>(Json::parse(R"({"type":"Selector","name":"Proxy"})"));
    EXPECT_EQ(g.type, GroupType::Selector);
    // A missing list or icon is filled in, whereas type and name are required, as the failing
    // inputs below show.
    EXPECT_TRUE(g.all.isEmpty());
    EXPECT_EQ(g.icon, "");
    // Reading takes both the capitalised and the hyphenated spelling of a type, but writing
    // settles on the hyphenated one: "LoadBalance" goes in and "load-balance" comes out.
    EXPECT_EQ(fromJson<Group>(Json::parse(R"({"type":"url-test","name":"Auto"})")).type, GroupType::URLTest);
    EXPECT_EQ(toJson(fromJson<Group>(Json::parse(R"({"type":"LoadBalance","name":"LB"})")))["type"], "load-balance");

    // Each input breaks one rule: an unknown type, no type, a numeric type, no name, a member
    // holding only a name, and a member list that is plain text.
    for (const char *bad : {R"({"type":"Direct","name":"x"})", R"({"name":"x"})", R"({"type":3,"name":"x"})",
                            R"({"type":"Selector"})", R"({"type":"Selector","name":"x","all":[{"name":"a"}]})",
                            R"({"type":"Selector","name":"x","all":"a"})"})
        EXPECT_ANY_THROW((void)fromJson<Group>(Json::parse(bad))) << bad;
}

TEST(CoreRecords, CurrentSelectedNameTable)
{
    struct Case {
        Group g;
        const char *asked;
        const char *expected;
    };
    // The group type decides whose choice wins. A URLTest group reports its own now ("B") over the
    // asked "A", and falls back to the asked name when now holds nothing. A Selector does the
    // reverse: the asked name wins, and now is used only when no name is asked for.
    const Case cases[] = {
        {group(GroupType::URLTest, "u", QStringLiteral("B")), "A", "B"},
        {group(GroupType::URLTest, "u", QStringLiteral("")), "A", "A"},
        {group(GroupType::Fallback, "f", std::nullopt), "A", "A"},
        {group(GroupType::Selector, "s", QStringLiteral("B")), "A", "A"},
        {group(GroupType::Selector, "s", QStringLiteral("B")), "", "B"},
        {group(GroupType::Selector, "s", std::nullopt), "", ""},
        {group(GroupType::LoadBalance, "l", QStringLiteral("B")), "", "B"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.g.getCurrentSelectedName(QString::fromUtf8(c.asked)), QString::fromUtf8(c.expected))
            << print(c.g).toStdString() << " asked " << c.asked;

    // Two groups share a name here, so the lookup must return the first in list order. The match
    // is case-sensitive, which is why "proxy" finds nothing.
    const QList<Group> groups{group(GroupType::Selector, "Proxy", {}), group(GroupType::URLTest, "Proxy", {})};
    EXPECT_EQ(getGroup(groups, QStringLiteral("Proxy"))->type, GroupType::Selector);
    EXPECT_FALSE(getGroup(groups, QStringLiteral("proxy")));
}

TEST(CoreRecords, LogStampsTheReadingTime)
{
    // The exact clock time cannot be predicted, so the stamp is checked by its shape and by not
    // being the year 2000 sent in the input.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    const auto log = fromJson<Log>(
        Json::parse(R"({"LogLevel":"error","Payload":"dial tcp: refused","dateTime":"2000-01-01 00:00:00"})"));
    EXPECT_EQ(log.logLevel, LogLevel::error);
    EXPECT_EQ(log.payload, "dial tcp: refused");
    EXPECT_TRUE(stamp.match(log.dateTime).hasMatch()) << log.dateTime.toStdString();
    EXPECT_FALSE(log.dateTime.startsWith("2000"));

    // An absent level means info, but a level that is present and unknown is an error, not a
    // reason to use the default.
    const auto empty = fromJson<Log>(Json::object());
    EXPECT_EQ(empty.logLevel, LogLevel::info);
    EXPECT_EQ(empty.payload, "");
    EXPECT_ANY_THROW((void)fromJson<Log>(Json::parse(R"({"LogLevel":"fatal"})")));

    // The stamp is overwritten with a fixed time so that both texts below can be compared in full.
    Log line = Log::app(QStringLiteral("started"));
    line.dateTime = QStringLiteral("2025-03-01 14:05:09");
    EXPECT_EQ(line.toString(), "Log(logLevel: LogLevel.info, payload: started, dateTime: 2025-03-01 14:05:09)");
    EXPECT_EQ(toJson(line).dump(), R"({"LogLevel":"info","Payload":"started","dateTime":"2025-03-01 14:05:09"})");
}

TEST(CoreRecords, ConnectionFromARequestEvent)
{
    const char *event = R"({"type":"request","data":{
        "id":"2b9f1c4e-8d1a-4c59-9d1e-0f5f6a7b8c9d","upload":1024,"download":20480.7,
        "start":"2025-03-01T14:05:09.123456789+08:00",
        "metadata":{"network":"tcp","type":"HTTP","sourceIP":"127.0.0.1","sourcePort":"53211",
            "destinationIP":"142.250.72.14","destinationPort":"443","host":"www.example.com","dnsMode":"fake-ip",
            "uid":501,"process":"curl","processPath":"/usr/bin/curl","remoteDestination":"142.250.72.14",
            "sourceGeoIP":null,"destinationGeoIP":["US"],"specialProxy":""},
        "chains":["HK 01","Proxy"],"rule":"Match","rulePayload":""}})";
    const auto e = fromJson<CoreEvent>(Json::parse(event));
    // Stops the test on a mismatch, because the data is only read as a TrackerInfo for a request
    // event.
    ASSERT_EQ(e.type, CoreEventType::request);
    const auto t = fromJson<TrackerInfo>(e.data);
    // Fractions are cut, not rounded: 20480.7 becomes 20480.
    EXPECT_EQ(t.download, 20480);
    EXPECT_EQ(t.metadata.dnsMode, DnsMode::fakeIp);
    EXPECT_EQ(t.metadata.uid, 501);
    EXPECT_EQ(t.metadata.destinationGeoIP, QStringList{QStringLiteral("US")});
    EXPECT_TRUE(t.metadata.sourceGeoIP.isEmpty());
    // The order of the chain is kept. The outer parentheses are needed because the preprocessor
    // would otherwise split the macro arguments at the comma inside the braces.
    EXPECT_EQ(t.chains, (QStringList{QStringLiteral("HK 01"), QStringLiteral("Proxy")}));
    EXPECT_FALSE(t.downloadSpeed);
    // The time zone is applied and the nine fractional digits are cut to milliseconds:
    // 14:05:09.123456789 at +08:00 is 06:05:09.123 in UTC.
    EXPECT_EQ(t.start.toUTC(), QDateTime(QDate(2025, 3, 1), QTime(6, 5, 9, 123), Qt::UTC));
    EXPECT_EQ(fromJson<TrackerInfo>(toJson(t)), t);
    EXPECT_TRUE(print(t).startsWith("TrackerInfo(id: 2b9f1c4e-8d1a-4c59-9d1e-0f5f6a7b8c9d, upload: 1024, download: 20480, start: "));
    EXPECT_TRUE(print(t).contains("metadata: Metadata(uid: 501, network: tcp, "));
    EXPECT_TRUE(print(t).contains("dnsMode: DnsMode.fakeIp"));

    // Inside metadata nothing is required, and an absent dnsMode stays empty instead of turning
    // into one of the modes.
    const auto blank = fromJson<Metadata>(Json::object());
    EXPECT_EQ(blank, Metadata());
    EXPECT_FALSE(blank.dnsMode);

    // An unknown value deep in the metadata fails the whole record, so no half-read connection is
    // returned.
    Json bad = e.data;
    bad["metadata"]["dnsMode"] = "mapping";
    EXPECT_ANY_THROW((void)fromJson<TrackerInfo>(bad));
    // Each round removes one key from a fresh copy, so a throw can only come from that key.
    for (const char *key : {"id", "start", "metadata", "chains", "rule", "rulePayload"}) {
        Json missing = e.data;
        missing.erase(key);
        EXPECT_ANY_THROW((void)fromJson<TrackerInfo>(missing)) << key;
    }
    // Starts again from the good data; otherwise the mode broken above would cause the throw and
    // hide a date that was wrongly accepted.
    bad = e.data;
    bad["start"] = "soon";
    EXPECT_ANY_THROW((void)fromJson<TrackerInfo>(bad));
    bad = e.data;
    bad["metadata"] = "tcp";
    EXPECT_ANY_THROW((void)fromJson<TrackerInfo>(bad));
}

TEST(CoreRecords, TrafficFromAReply)
{
    // The reply carries its data as a string that itself holds JSON, so the text has to be parsed
    // a second time before it can be read as Traffic.
    const auto reply = fromJson<ActionResult>(
        Json::parse(R"({"method":"getTraffic","data":"{\"up\":1536,\"down\":0.5}","id":"getTraffic#9"})"));
    const auto traffic = fromJson<Traffic>(Json::parse(reply.data.get<std::string>()));
    EXPECT_EQ(traffic.up, 1536);
    EXPECT_EQ(traffic.down, 0.5);
    EXPECT_EQ(traffic.speed(), 1536.5);
    EXPECT_EQ(fromJson<Traffic>(Json::object()), Traffic());
    EXPECT_ANY_THROW((void)fromJson<Traffic>(Json::parse(R"({"up":"1"})")));
}

TEST(CoreRecords, TrafficTexts)
{
    struct Case {
        double amount;
        const char *shown;
    };
    // The unit changes at exactly 1024, so 1023 stays in bytes. Whole results show no decimals and
    // others show one: 1100 / 1024 is about 1.07 and prints as 1.1KB. TB is the last unit, so 1024
    // to the fifth power prints as 1024TB.
    const Case cases[] = {{0, "0B"},        {1023, "1023B"}, {1024, "1KB"}, {1048576, "1MB"},
                          {1100, "1.1KB"},  {1536, "1.5KB"},
                          {1024.0 * 1024 * 1024 * 1024 * 1024, "1024TB"}};
    for (const auto &c : cases)
        EXPECT_EQ((Traffic{c.amount, 0}.speedText()), QStringLiteral("↑ %1/s   ↓ 0B/s").arg(QLatin1String(c.shown)))
            << c.amount;
    // The tray form puts a space before the unit and breaks the line between the two directions,
    // unlike speedText.
    EXPECT_EQ((Traffic{2048, 0}.trayTitle()), "2 KB/s \n 0 B/s");
}
