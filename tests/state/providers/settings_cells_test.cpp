/*
 * Checks how settings reach the stored configuration and when they do not. The fixture fills a
 * container from a Config, gives the store action a sink that collects documents, and then starts
 * the watch that triggers saves. Tests change single settings cells and move the fake clock past
 * the delay before they count the documents saved. The last test checks the user agent chosen for
 * downloads.
 */
#include "actions/store_action.h"
#include "common/app_info.h"
#include "providers/settings_providers.h"

#include "support/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;

namespace {

// A container on a hand-driven clock, seeded from a stored configuration, with
// the save path wired to a list of saved documents.
struct SettingsFixture : ::testing::Test {
    test::FakeScheduler scheduler;
    StateContainer container;
    QList<Config> saved;
    Subscription saves;

    void SetUp() override
    {
        // The order matters: the clock comes before anything can start a timer, and the watch for
        // saves begins after the seeds, so that filling the cells does not count as a change.
        container.setTime(scheduler, [this] { return qint64(scheduler.now().count()); });
        Config stored;
        stored.currentProfileId = 3;
        stored.excludeSSIDs = {"home"};
        for (const auto &seed : buildConfigOverrides(stored))
            seed(container);
        storeAction(container).setSink([this](const Config &c) { saved.append(c); });
        saves = watchConfigSaves(container);
    }
};

} // namespace

TEST_F(SettingsFixture, StartUpSeedsAreNotChanges)
{
    EXPECT_EQ(container.read(currentProfileIdProvider), 3);
    EXPECT_EQ(container.read(configProvider).excludeSSIDs, QStringList{"home"});
    scheduler.advance(5s);
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(SettingsFixture, EqualValuesNotifyNobodyAndSaveNothing)
{
    int appCalls = 0, ssidCalls = 0, profileCalls = 0;
    auto w1 = container.watch(appSettingProvider, [&](auto &, auto &) { ++appCalls; });
    auto w2 = container.watch(excludeSSIDsProvider, [&](auto &, auto &) { ++ssidCalls; });
    auto w3 = container.watch(currentProfileIdProvider, [&](auto &, auto &) { ++profileCalls; });

    container.update(appSettingProvider, [](AppSettingProps p) { return p; });
    // This cell tells its watchers although the elements are equal, hence the count of 1 below.
    // The save path still sees no difference and writes nothing.
    container.set(excludeSSIDsProvider, QStringList{"home"}); // a new list, equal elements
    container.set(currentProfileIdProvider, std::optional<qint64>(3));
    scheduler.advance(2s);
    EXPECT_EQ(appCalls, 0);
    EXPECT_EQ(ssidCalls, 1);
    EXPECT_EQ(profileCalls, 0);
    EXPECT_TRUE(saved.isEmpty());

    // Going from 3 to no value is a real change, unlike setting 3 again.
    container.set(currentProfileIdProvider, std::optional<qint64>());
    EXPECT_EQ(profileCalls, 1);
}

TEST_F(SettingsFixture, BurstsEndInOneSaveAfterTheLastChange)
{
    container.update(overrideDnsProvider, [](bool) { return true; });
    scheduler.advance(300ms);
    container.update(windowSettingProvider, [](WindowProps w) {
        w.width = 800;
        return w;
    });
    // The first change is now 899 ms old but the second only 599 ms. Nothing is saved yet because
    // each change starts the wait of 600 ms anew.
    scheduler.advance(599ms);
    EXPECT_TRUE(saved.isEmpty());
    scheduler.advance(1ms);
    ASSERT_EQ(saved.size(), 1);
    // The one document carries both changes, not just the last.
    EXPECT_TRUE(saved[0].overrideDns);
    EXPECT_EQ(saved[0].windowProps.width, 800);
    scheduler.advance(5s);
    EXPECT_EQ(saved.size(), 1);
}

TEST_F(SettingsFixture, DownloadUserAgentIsTheTrimmedGlobalUaElseThePackages)
{
    struct Case {
        std::optional<QString> globalUa;
        QString expected;
    };
    const QString package = packageUa();
    EXPECT_EQ(package, "MARIGOLD/v" + appVersion() + " vozid-verge Platform/macos");
    // A global value made only of blanks counts as missing, and blanks around a real one are cut
    // off.
    for (const Case &c : {Case{std::nullopt, package}, Case{QStringLiteral("   "), package},
                          Case{QStringLiteral("  curl/8 "), QStringLiteral("curl/8")}}) {
        container.update(patchVozidConfigProvider, [&](PatchVozidConfig patch) {
            patch.globalUa = c.globalUa;
            return patch;
        });
        EXPECT_EQ(downloadUa(container), c.expected);
    }
}
