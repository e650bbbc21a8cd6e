// The account session against the real account service, the real stand-in
// core checking every downloaded profile, a real database file and a
// temporary home.

#include "actions/mari_account_action.h"
#include "account/mari_account_api.h"
#include "account/mari_account_token_store.h"
#include "actions/setup_action.h"
#include "common/app_path.h"
#include "database/daos.h"
#include "l10n/app_localizations.h"
#include "net/endpoints.h"
#include "providers/account_providers.h"
#include "providers/database_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "support/account_service_process.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "support/setup_harness.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace marigold {
// Readable profiles in failure messages.
static void PrintTo(const Profile &p, std::ostream *out)
{
    *out << print(p).toStdString();
}
namespace {

using test::runTask;
using test::SetupHarness;
using test::waitUntil;

// The address is taken by value so that the coroutine's frame owns it and does not depend on the
// caller's string.
QCoro::Task<MariEndpoint> endpointAt(QString url)
{
    co_return MariEndpoint{std::move(url), std::nullopt};
}

// A file that can't be opened gives a marker text, so a missing file and an empty one look
// different in a failed comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Joins a setup harness, a service process and a fake keyring around the account action. The tests
// act through account(), then compare three places that must agree: the live state, the stored
// settings, and the profiles in the list, on disk and in the database.
class AccountSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << service.errorOutput().toStdString();
        // Has to follow the start, as the endpoints file belongs to the running service, and come
        // before the first request, which would otherwise meet a certificate that is not trusted.
        trustExtraCertificate(readEndpoints(service.endpointsFile()));
        MariAccountApi::Options options;
        options.endpoint = [url = service.url()] { return endpointAt(url); };
        api = std::make_unique<MariAccountApi>(std::move(options));
        tokens = std::make_unique<MariAccountTokenStore>(keyring, h->home.path() + QStringLiteral("/.token"));
        // The container receives plain pointers while the fixture keeps ownership, so both objects
        // must outlive the harness.
        h->container.seed(mariAccountApiProvider, api.get());
        h->container.seed(mariAccountTokenStoreProvider, tokens.get());
    }

    void TearDown() override
    {
        // The service ends every request it holds as it stops; those answers
        // land before the state goes.
        service.terminate();
        // The condition is never true, so this is simply a pause of 300 ms in which late answers
        // can arrive.
        waitUntil([] { return false; }, 300ms);
        // Destroyed by hand because h is declared before api and tokens: left to the usual reverse
        // order, the container would outlive the objects it points to.
        h.reset();
    }

    MariAccountAction &account() { return mariAccountAction(h->container); }
    [[nodiscard]] const MariAccountState &state() { return h->container.read(mariAccountStateProvider); }
    [[nodiscard]] MariAccountProps stored() { return h->container.read(mariAccountSettingProvider); }
    [[nodiscard]] QList<Profile> profiles() { return h->container.read(profilesProvider); }
    [[nodiscard]] std::optional<qint64> currentId() { return h->container.read(currentProfileIdProvider); }
    [[nodiscard]] QString email() const { return service.value("email"); }
    [[nodiscard]] QString password() const { return service.value("password"); }
    [[nodiscard]] std::optional<QString> token() { return runTask(tokens->read()); }
    // The subscription's own address, token and all.
    [[nodiscard]] QString subscribeUrl()
    {
        // Signs in directly through the API, so the session under test and its token store are
        // left alone. Comparing the result with a profile's url relies on the service giving the
        // same address for either sign-in.
        const QString token = runTask(api->login(email(), password()));
        return runTask(api->getSubscribe(token)).subscribeUrl;
    }
    [[nodiscard]] int requests(const QString &route) const
    {
        // Counts how often the text occurs in the service's whole log so far. Tests that make
        // earlier requests of the same kind need to take a count first and compare the difference.
        return int(QString::fromUtf8(service.errorOutput()).count(route));
    }
    void settleDatabase()
    {
        // Used before rows are counted: each empty job is waited for, which gives the action's
        // background writes their turn in the database.
        for (int i = 0; i < 2; ++i)
            runTask(h->db.run([](SqlSession &) {}));
    }
    // Signs in and waits for the background sync to store the managed profile,
    // as the database keeps it.
    Profile signInAndSync()
    {
        // The checks here are EXPECT because ASSERT returns without a value and can't be used in a
        // function that returns a Profile.
        EXPECT_TRUE(runTask(account().loginAndSync(email(), password())));
        EXPECT_TRUE(waitUntil([&] { return state().lastSyncAt.has_value() && !state().isLoading; }));
        const QList<Profile> rows = runTask(h->db.profilesDao().query().get());
        // Waits until the list equals the rows read from the database, so that a test can later
        // compare a whole profile and not trip over a difference between the copy in memory and
        // the stored one.
        EXPECT_TRUE(waitUntil([&] { return profiles() == rows; }));
        const std::optional<Profile> managed = getProfile(profiles(), state().managedProfileId);
        EXPECT_TRUE(managed);
        // If no profile was found, an empty one is returned, so the failure is reported above
        // without an exception from an empty optional.
        return managed.value_or(Profile{});
    }

    // Optional so that TearDown can end it early and a test can replace it with a harness that has
    // other options.
    std::optional<SetupHarness> h{std::in_place, SetupHarness::Options{.signedIn = false}};
    test::AccountServiceProcess service;
    std::shared_ptr<test::FakeCredentialStore> keyring = std::make_shared<test::FakeCredentialStore>();
    std::unique_ptr<MariAccountApi> api;
    std::unique_ptr<MariAccountTokenStore> tokens;
};

TEST_F(AccountSession, FirstReadShowsTheStoredAccountSignedOut)
{
    MariAccountProps props;
    props.email = QStringLiteral("someone@marigold.test");
    props.managedProfileId = 5;
    props.cachedSubscribe = MariSubscribe{};
    props.cachedSubscribe->transferEnable = 100;
    // Must be set before account() or state() is first used, since the state is built from the
    // stored account at that point. The stored values show up in it, but initialized and
    // isLoggedIn stay false until a restore or a sign-in.
    h->container.set(mariAccountSettingProvider, props);

    EXPECT_EQ(account().generation(), 0);
    const MariAccountState &first = state();
    EXPECT_FALSE(first.initialized);
    EXPECT_FALSE(first.isLoggedIn);
    EXPECT_EQ(first.email, props.email);
    EXPECT_EQ(first.managedProfileId, 5);
    EXPECT_EQ(first.subscribe, props.cachedSubscribe);
    // One action for the run: the entry gives the same object again.
    EXPECT_EQ(&account(), &mariAccountAction(h->container));
}

TEST_F(AccountSession, SignInCreatesTheManagedProfileMakesItCurrentAndAppliesIt)
{
    h->connectCore();
    h->container.set(initProvider, true);
    const QString url = subscribeUrl();

    EXPECT_TRUE(runTask(account().loginAndSync(email(), password())));
    // Signed in before the subscription is downloaded.
    EXPECT_TRUE(state().initialized);
    EXPECT_TRUE(state().isLoggedIn);
    EXPECT_EQ(state().email, email());
    // loginAndSync finishes with the sign-in, while the sync goes on by itself. No sync time and
    // no managed profile yet show that the caller was not kept waiting for the download.
    EXPECT_EQ(state().lastSyncAt, std::nullopt);
    EXPECT_EQ(state().managedProfileId, std::nullopt);
    EXPECT_EQ(currentId(), std::nullopt);
    EXPECT_TRUE(token().has_value());

    ASSERT_TRUE(waitUntil([&] { return state().lastSyncAt.has_value(); }));
    ASSERT_EQ(profiles().size(), 1);
    const Profile managed = profiles().first();
    EXPECT_EQ(managed.label, "MARIGOLD");
    EXPECT_EQ(managed.url, url);
    EXPECT_TRUE(managed.autoUpdate);
    ASSERT_TRUE(managed.subscriptionInfo);
    EXPECT_EQ(managed.subscriptionInfo->total, state().subscribe->transferEnable);
    EXPECT_GT(managed.subscriptionInfo->total, 0);
    EXPECT_EQ(state().managedProfileId, managed.id);
    EXPECT_EQ(stored().managedProfileId, managed.id);
    EXPECT_EQ(currentId(), managed.id);
    EXPECT_EQ(state().subscribe->subscribeUrl, url);
    EXPECT_TRUE(state().userInfo);
    EXPECT_EQ(state().error, std::nullopt);
    EXPECT_FALSE(state().isLoading);
    // The container's clock moves when the test advances it, so the time of the sync can be
    // compared exactly.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(h->container.nowMs());
    EXPECT_EQ(state().lastSyncAt, now);
    EXPECT_EQ(stored().lastSyncAt, now);
    EXPECT_EQ(stored().email, email());
    EXPECT_TRUE(readFile(appPath().getProfilePath(managed.id)).contains("Auto Select"));
    settleDatabase();
    EXPECT_EQ(runTask(h->db.profilesDao().query().get()).size(), 1);

    // Applied after the usual pause: the core runs the subscription's groups.
    h->clock.advance(600ms);
    // Advancing the clock only lets the delayed apply begin. The core is a separate party that
    // answers in real time, so its groups still have to be waited for.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Group> &groups = h->container.read(groupsProvider);
        return std::any_of(groups.begin(), groups.end(), [](const Group &g) { return g.name == "Auto Select"; });
    }));
    EXPECT_TRUE(h->configFileExists());
    EXPECT_TRUE(h->dialogs.notices.isEmpty()) << h->dialogs.notices.join(u'|').toStdString();
}

TEST_F(AccountSession, RestoreSignsInAtOnceFromTheTokenThenChecksAndSyncsInTheBackground)
{
    h->connectCore();
    // Last run: signed in, the managed profile stored under another label's id.
    h->writeProfile(SetupHarness::kProfileId, SetupHarness::profileText(QStringLiteral("cached")));
    h->useProfile(SetupHarness::kProfileId);
    runTask(tokens->write(runTask(api->login(email(), password()))));
    // Just the email is set here and no managed id, yet the restore is expected to report
    // kProfileId, the profile that useProfile chose.
    h->container.update(mariAccountSettingProvider, [&](MariAccountProps p) {
        p.email = email();
        return p;
    });
    // The count is taken beforehand because the service's log grows through the whole test; the
    // restore must add exactly one check.
    const int checksBefore = requests(QStringLiteral("checkLogin"));

    runTask(account().restoreSession());
    EXPECT_TRUE(state().initialized);
    EXPECT_TRUE(state().isLoggedIn);
    EXPECT_FALSE(state().isLoading);
    EXPECT_EQ(state().email, email());
    EXPECT_EQ(state().managedProfileId, SetupHarness::kProfileId);
    EXPECT_EQ(currentId(), SetupHarness::kProfileId);
    // Signed in and not loading, but without a sync time: the restore has trusted the stored token
    // and has not waited for the service.
    EXPECT_EQ(state().lastSyncAt, std::nullopt);

    ASSERT_TRUE(waitUntil([&] { return state().lastSyncAt.has_value(); }));
    EXPECT_EQ(requests(QStringLiteral("checkLogin")), checksBefore + 1);
    // The same profile now holds the subscription.
    ASSERT_EQ(profiles().size(), 1);
    // The sync must write into the profile that is already there. A new id would leave the cached
    // profile behind as a second entry.
    EXPECT_EQ(profiles().first().id, SetupHarness::kProfileId);
    EXPECT_EQ(profiles().first().url, subscribeUrl());
    EXPECT_TRUE(readFile(appPath().getProfilePath(SetupHarness::kProfileId)).contains("Auto Select"));
    EXPECT_EQ(currentId(), SetupHarness::kProfileId);
    EXPECT_TRUE(state().isLoggedIn);
    EXPECT_TRUE(h->dialogs.notices.isEmpty());
}

TEST_F(AccountSession, RestoreFindsTheManagedProfileByLabelOnlyWhenAnIdIsStored)
{
    Profile recommended = Profile::normal();
    recommended.label = QStringLiteral("MARIGOLD 推荐配置");
    // The label starts with MARIGOLD but is not equal to it, so the search has to accept more than
    // the exact name that a sync gives its profile.
    Profiles(h->container).put(recommended);
    // The service refuses this token, but only after each restore has decided.
    runTask(tokens->write(QStringLiteral("stale-token")));

    // No stored id: the label is not searched.
    runTask(account().restoreSession());
    EXPECT_TRUE(state().isLoggedIn);
    EXPECT_EQ(currentId(), std::nullopt);
    EXPECT_EQ(state().managedProfileId, std::nullopt);

    // A stored id that matches nothing: the labelled profile is taken and stored.
    h->container.update(mariAccountSettingProvider, [](MariAccountProps p) {
        // The id itself is of no use, but its presence tells the restore that this account once
        // had a managed profile, and that is what allows the search by label.
        p.managedProfileId = 123;
        return p;
    });
    runTask(account().restoreSession());
    EXPECT_EQ(currentId(), recommended.id);
    EXPECT_EQ(state().managedProfileId, recommended.id);
    EXPECT_EQ(stored().managedProfileId, recommended.id);

    // Without a token: signed out, nothing current.
    runTask(tokens->remove());
    runTask(account().restoreSession());
    EXPECT_TRUE(state().initialized);
    EXPECT_FALSE(state().isLoggedIn);
    // The labelled profile is not deleted; it just stops being the current one, so nothing of the
    // account's is used while signed out.
    EXPECT_EQ(currentId(), std::nullopt);
}

TEST_F(AccountSession, SignInWithTheStoredEmailInOtherLetterCaseKeepsTheCache)
{
    h->connectCore();
    const Profile managed = signInAndSync();
    // A copy of the stored account after a full sync, used below to show that signing out changes
    // none of it.
    const MariAccountProps synced = stored();
    runTask(account().logout());
    EXPECT_FALSE(state().isLoggedIn);
    EXPECT_EQ(state().managedProfileId, managed.id);
    EXPECT_EQ(state().email, std::nullopt);
    EXPECT_EQ(currentId(), std::nullopt);
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_EQ(stored(), synced); // a sign-out keeps the stored account

    // Hold the background sync back so the sign-in's own state shows.
    service.setFaults({{"getSubscribe", {{"hang", true}}}});
    // The upper-case address counts as the same account, so the managed profile, sync time and
    // subscription come back before any answer from the service. The stored email takes on the new
    // spelling.
    EXPECT_TRUE(runTask(account().loginAndSync(email().toUpper(), password())));
    EXPECT_EQ(currentId(), managed.id);
    EXPECT_EQ(state().managedProfileId, managed.id);
    EXPECT_EQ(state().lastSyncAt, synced.lastSyncAt);
    EXPECT_EQ(state().subscribe, synced.cachedSubscribe);
    EXPECT_EQ(stored().lastSyncAt, synced.lastSyncAt);
    EXPECT_EQ(stored().email, email().toUpper());

    // Another account clears all three.
    h->container.update(mariAccountSettingProvider, [](MariAccountProps p) {
        // Changing the stored email makes the real address look like a different account at the
        // next sign-in. The hang is still in force, so the empty values below come from the
        // sign-in and not from a sync.
        p.email = QStringLiteral("other@marigold.test");
        return p;
    });
    EXPECT_TRUE(runTask(account().loginAndSync(email(), password())));
    EXPECT_EQ(currentId(), std::nullopt);
    EXPECT_EQ(state().managedProfileId, std::nullopt);
    EXPECT_EQ(state().lastSyncAt, std::nullopt);
    EXPECT_EQ(state().subscribe, std::nullopt);
    EXPECT_EQ(stored().managedProfileId, std::nullopt);
    EXPECT_EQ(stored().cachedSubscribe, std::nullopt);
}

TEST_F(AccountSession, SignOutAndSignInDuringASlowDownloadDiscardTheOldOne)
{
    // The core takes its time over every downloaded file, so the first sync is
    // still inside its download when the session changes.
    h.emplace(SetupHarness::Options{.faults = R"({"methods": {"validateConfig": {"delay-ms": 1500}}})",
                                    .signedIn = false});
    // The replaced harness took its container with it, so the API and the token store have to be
    // seeded again before the account action is first used.
    h->container.seed(mariAccountApiProvider, api.get());
    h->container.seed(mariAccountTokenStoreProvider, tokens.get());
    h->connectCore();
    const QString profilesDir = appPath().profilesPath();
    const auto pending = [&] {
        // Hidden files must be asked for, or QDir would leave out temporary files whose names
        // begin with a dot.
        return QDir(profilesDir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")).size();
    };

    EXPECT_TRUE(runTask(account().loginAndSync(email(), password())));
    // A temporary file on disk proves that the first sync is in the middle of its download.
    // Signing out earlier could end it before there was anything to discard.
    ASSERT_TRUE(waitUntil([&] { return pending() == 1; }));
    runTask(account().logout());
    EXPECT_TRUE(runTask(account().loginAndSync(email(), password())));

    // Waiting for the temporary files as well gives the old download time to clean up. The limit
    // is long because the core delays each check by 1.5 seconds.
    ASSERT_TRUE(waitUntil([&] { return state().lastSyncAt.has_value() && pending() == 0; }, 20s));
    // Two downloads show that the first one really ran and that its result was dropped, not that
    // it never began.
    EXPECT_EQ(requests(QStringLiteral("GET /sub/")), 2);
    // Only the second sync's profile exists, on disk and in the list.
    ASSERT_EQ(profiles().size(), 1);
    const qint64 kept = profiles().first().id;
    EXPECT_EQ(state().managedProfileId, kept);
    // The whole folder is compared, so a leftover temporary file or a second profile would fail
    // here.
    EXPECT_EQ(QDir(profilesDir).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(appPath().getProfilePath(kept)).fileName()});
    settleDatabase();
    EXPECT_EQ(runTask(h->db.profilesDao().query().get()).size(), 1);
    EXPECT_EQ(state().error, std::nullopt);
}

TEST_F(AccountSession, ForbiddenDuringAManualSyncEndsTheSessionAndTurnsTheProxyOff)
{
    h->connectCore();
    h->container.set(initProvider, true);
    const Profile managed = signInAndSync();
    // Lets the apply that the sync has planned run now, so that it does not fall into the middle
    // of starting the proxy.
    h->clock.advance(600ms); // the sync's apply
    h->container.update(networkSettingProvider, [](NetworkProps p) {
        p.systemProxy = true;
        return p;
    });
    runTask(h->setup().updateStatus(true));
    // A start time means that the proxy is running. Without this check, the later one for no start
    // time would pass even if it had never started.
    ASSERT_TRUE(h->setup().startTime()) << h->dialogs.notices.join(u'|').toStdString();

    service.setFaults({{"getSubscribe", {{"status", 403}, {"message", "Your session has ended"}}}});
    EXPECT_FALSE(runTask(account().syncAccountProfile()));

    EXPECT_EQ(h->dialogs.notices, QStringList{"Your session has ended"});
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_TRUE(keyring->items.isEmpty());
    EXPECT_FALSE(state().isLoggedIn);
    EXPECT_FALSE(state().isLoading);
    EXPECT_EQ(state().error, "Your session has ended");
    EXPECT_EQ(state().managedProfileId, managed.id);
    // Unlike a sign-out by the user, which clears the email from the state, an ended session keeps
    // it along with the error.
    EXPECT_EQ(state().email, email());
    EXPECT_EQ(currentId(), std::nullopt);
    EXPECT_EQ(h->setup().startTime(), std::nullopt);
    EXPECT_FALSE(h->container.read(networkSettingProvider).systemProxy);
    // The profile itself stays for the next sign-in.
    EXPECT_TRUE(getProfile(profiles(), managed.id));
}

TEST_F(AccountSession, ALockedKeyringStopsNeitherTheSignOutNorTheRestore)
{
    h->connectCore();
    h->container.set(initProvider, true);
    signInAndSync();
    h->clock.advance(600ms); // the sync's apply
    runTask(h->setup().updateStatus(true));
    ASSERT_TRUE(h->setup().startTime()) << h->dialogs.notices.join(u'|').toStdString();

    // From here on the keyring reports failures. The session has to end all the same, because a
    // sign-out that stopped at this error would leave the proxy running.
    keyring->failure = CredentialStoreError::Kind::other;
    EXPECT_NO_THROW(runTask(account().logout()));
    EXPECT_FALSE(state().isLoggedIn);
    EXPECT_EQ(currentId(), std::nullopt);
    EXPECT_EQ(h->setup().startTime(), std::nullopt) << "the proxy goes off with the session";
    EXPECT_EQ(token(), std::nullopt) << "the token the keyring kept no longer counts";

    // The keyring may still hold the old token, so a restore right after the sign-out must not
    // bring the session back.
    EXPECT_NO_THROW(runTask(account().restoreSession()));
    EXPECT_TRUE(state().initialized);
    EXPECT_FALSE(state().isLoggedIn);
}

TEST_F(AccountSession, FailedSyncsKeepTheSessionAndTheStoredProfile)
{
    h->connectCore();
    const Profile managed = signInAndSync();
    const QByteArray file = readFile(appPath().getProfilePath(managed.id));
    // The last part of the address's path is the token: for a path /sub/abc this gives abc.
    const QString secret = QUrl(managed.url).path().section(u'/', -1);
    // Every string contains the empty string, so with an empty secret the searches for leaks below
    // would say nothing.
    ASSERT_FALSE(secret.isEmpty());

    struct Case {
        const char *name;
        const char *faults; // the service's fault switches, as JSON
        bool silence;
        // The start of the expected message; when it is empty, the test asks only that some error
        // is set.
        QString error;
    };
    const AppLocalizations texts;
    // The first case spoils the address the service hands out, the others the download behind it.
    // In the second, a group names a proxy that does not exist, which the core's check must turn
    // down before the stored file is replaced.
    const QList<Case> cases{
        {"not a URL", R"({"getSubscribe": {"body": {"data": {"subscribe_url": "nowhere"}}}})", false,
         texts.invalidSubscribeUrl()},
        {"refused by the core",
         R"({"subscription": {"body": {"proxy-groups": [{"name": "G", "type": "select", "proxies": ["nowhere"]}]}}})",
         false, texts.subscriptionSyncFailed()},
        // Silent: the error is kept, no notice.
        {"service down", R"({"subscription": {"status": 500}})", true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        h->dialogs.notices.clear();
        // The cases rely on new switches replacing the earlier ones: if the bad address from the
        // first case stayed on, the second would never reach its download.
        service.setFaults(test::AccountServiceProcess::Json::parse(c.faults));
        EXPECT_FALSE(runTask(account().syncAccountProfile(c.silence)));
        EXPECT_TRUE(state().isLoggedIn);
        EXPECT_FALSE(state().isLoading);
        ASSERT_TRUE(state().error);
        if (!c.error.isEmpty())
            EXPECT_TRUE(state().error->startsWith(c.error)) << state().error->toStdString();
        EXPECT_EQ(h->dialogs.notices.size(), c.silence ? 0 : 1);
        // The file is compared byte for byte with its content from before the loop, so neither a
        // partial nor a rejected download may have touched it.
        EXPECT_EQ(readFile(appPath().getProfilePath(managed.id)), file);
        EXPECT_EQ(getProfile(profiles(), managed.id), managed);
        EXPECT_EQ(currentId(), managed.id);
        // The subscription's token is in no error, notice or log line.
        EXPECT_FALSE(state().error->contains(secret));
        EXPECT_FALSE(h->dialogs.notices.join(u'\n').contains(secret));
    }
    // Checked once after the loop, so it covers the log lines of the first, successful sync as
    // well as those of the failures.
    EXPECT_TRUE(h->logLines.filter(secret).isEmpty()) << h->logLines.filter(secret).join(u'\n').toStdString();
}

TEST_F(AccountSession, AFailedSyncWithAnUnusableLocalProfileSaysSoOnASecondLine)
{
    h->connectCore();
    const Profile managed = signInAndSync();
    // Takes away the copy a failed sync would fall back on, while the profile stays in the list
    // and the database.
    QFile::remove(appPath().getProfilePath(managed.id));
    service.setFaults({{"getUserInfo", {{"status", 500}, {"message", "Maintenance"}}}});

    EXPECT_FALSE(runTask(account().syncAccountProfile()));
    // The state's error carries both lines, but the notice shows only the service's message.
    EXPECT_EQ(state().error, QStringLiteral("Maintenance\n") + AppLocalizations().localProfileUnavailable());
    EXPECT_EQ(h->dialogs.notices.last(), "Maintenance");
    EXPECT_TRUE(state().isLoggedIn);

    // With the core stopped the local profile is not checked.
    h->container.set(coreStatusProvider, CoreStatus::disconnected);
    EXPECT_FALSE(runTask(account().syncAccountProfile()));
    EXPECT_EQ(state().error, "Maintenance");
}

TEST_F(AccountSession, SyncWithoutATokenSignsOutAndTurnsTheProxyOff)
{
    // The id 42 has no profile behind it; it is there so that the test can see it being cleared.
    h->container.set(currentProfileIdProvider, std::optional<qint64>(42));
    // The silent call signs out without an error or a notice. The same call made by the user,
    // below, sets the login message in both places.
    EXPECT_FALSE(runTask(account().syncAccountProfile(true)));
    EXPECT_FALSE(state().isLoggedIn);
    EXPECT_EQ(state().error, std::nullopt);
    EXPECT_EQ(currentId(), std::nullopt);
    EXPECT_TRUE(h->dialogs.notices.isEmpty());

    EXPECT_FALSE(runTask(account().syncAccountProfile()));
    EXPECT_EQ(state().error, AppLocalizations().loginRequiredMarigold());
    EXPECT_EQ(h->dialogs.notices, QStringList{AppLocalizations().loginRequiredMarigold()});
}

TEST_F(AccountSession, ChangedPasswordEndsTheSessionAndKeepsTheStoredAccount)
{
    h->connectCore();
    const Profile managed = signInAndSync();
    const MariAccountProps synced = stored();
    const QString newPassword = QStringLiteral("a new secret 2");

    // The new password comes first and the old one second. A wrong old password is an ordinary
    // failure and must not end the session.
    EXPECT_FALSE(runTask(account().changePassword(newPassword, QStringLiteral("wrong"))));
    EXPECT_TRUE(state().isLoggedIn);
    EXPECT_TRUE(state().error);
    EXPECT_TRUE(h->dialogs.notices.isEmpty()); // silent

    EXPECT_TRUE(runTask(account().changePassword(newPassword, password())));
    EXPECT_FALSE(state().isLoggedIn);
    EXPECT_EQ(state().error, std::nullopt);
    EXPECT_EQ(state().email, std::nullopt);
    EXPECT_EQ(state().managedProfileId, managed.id);
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_EQ(stored(), synced);
    // Signing in with the new password shows that the service really took the change, not just
    // that the local session ended.
    EXPECT_NO_THROW(runTask(api->login(email(), newPassword)));

    // Without a token: signed out with the message, nothing else.
    EXPECT_FALSE(runTask(account().changePassword(newPassword, password())));
    EXPECT_EQ(state().error, AppLocalizations().loginRequiredMarigold());
    EXPECT_TRUE(h->dialogs.notices.isEmpty());
}

} // namespace
} // namespace marigold
