/*
 * Checks the text forms of the enums: the stored text used in JSON, the printed form and the value
 * name, along with positions, page titles and card sizes. Stored text is matched exactly, and a
 * mismatch must raise an ArgumentError whose message lists what would have been accepted.
 */
#include "models/codec.h"
#include "models/enums.h"

#include <gtest/gtest.h>

using namespace marigold;

TEST(Enums, StoredTextsReadExactly)
{
    // The stored text may differ from the value name: fakeIp is stored as "fake-ip", and an open
    // controller is stored as its address.
    EXPECT_EQ(fromJson<DnsMode>(Json("fake-ip")), DnsMode::fakeIp);
    EXPECT_EQ(fromJson<ExternalControllerStatus>(Json("127.0.0.1:9090")), ExternalControllerStatus::open);
    EXPECT_EQ(fromJson<ExternalControllerStatus>(Json("")), ExternalControllerStatus::close);
    EXPECT_EQ(toJson(ExternalControllerStatus::close), Json(""));
    EXPECT_EQ(toJson(GroupType::LoadBalance), Json("load-balance"));

    struct Bad {
        std::function<void()> read;
        const char *message;
    };
    // The message quotes the rejected text and lists the stored texts in order. Case counts
    // ("Rule" fails), and a value name such as "fakeIp" is no substitute for its stored text.
    const Bad bad[] = {
        {[] { (void)fromJson<Mode>(Json("Rule")); },
         "Invalid argument(s): `Rule` is not one of the supported values: rule, global, direct"},
        {[] { (void)fromJson<DnsMode>(Json("fakeIp")); },
         "Invalid argument(s): `fakeIp` is not one of the supported values: normal, fake-ip, redir-host, hosts"},
        {[] { (void)fromJson<ExternalControllerStatus>(Json("127.0.0.1:9091")); },
         "Invalid argument(s): `127.0.0.1:9091` is not one of the supported values: , 127.0.0.1:9090"},
    };
    for (const auto &b : bad) {
        try {
            b.read();
            // Without this line a read that wrongly succeeds would let the test pass.
            ADD_FAILURE() << "no error for " << b.message;
        } catch (const ArgumentError &e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}

TEST(Enums, PrintedFormAndPositions)
{
    EXPECT_EQ(enumPrint(LogLevel::warning), "LogLevel.warning");
    // Printing keeps the underscore of the value name, while enumText gives the stored word
    // without it.
    EXPECT_EQ(enumPrint(ChipType::delete_), "ChipType.delete_");
    EXPECT_EQ(enumText(ChipType::delete_), "delete");
    EXPECT_EQ(enumIndex(TrafficUnit::GB), 3);
    EXPECT_EQ(enumValues<Mode>(), (QList<Mode>{Mode::rule, Mode::global, Mode::direct}));
    EXPECT_EQ(enumFromName<RuleAction>("DOMAIN_SUFFIX"), RuleAction::DOMAIN_SUFFIX);
    // Title keys do not follow the value names, and they are C strings, so their characters must
    // be compared instead of their pointers.
    EXPECT_STREQ(pageLabelTitleKey(PageLabel::tools), "settings");
    EXPECT_STREQ(pageLabelTitleKey(PageLabel::dashboard), "home");
}

TEST(Enums, DashboardCards)
{
    EXPECT_EQ(dashboardWidgetCrossAxisCount(DashboardWidget::networkSpeed), 8);
    EXPECT_EQ(dashboardWidgetCrossAxisCount(DashboardWidget::memoryInfo), 4);
    EXPECT_FALSE(dashboardWidgetSupported(DashboardWidget::vpnButton));
    EXPECT_TRUE(dashboardWidgetSupported(DashboardWidget::tunButton));
    EXPECT_EQ(dashboardWidgetPlatforms(DashboardWidget::trafficUsage).size(), 4);
}
