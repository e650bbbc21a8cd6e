// The update manifest read from the real account service.

#include "net/endpoints.h"
#include "net/request.h"
#include "net/update_check.h"
#include "support/account_service_process.h"
#include "support/fake_scheduler.h"
#include "support/run_task.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace marigold {
namespace {

using test::AccountServiceProcess;
using test::runTask;
using Kind = UpdateCheckResult::Kind;

// Gives an empty string for a result without a failure, so both outcomes can be streamed into an
// assertion message.
QString failureText(const UpdateCheckResult &result)
{
    return result.failure ? shownErrorText(result.failure) : QString();
}

class UpdateManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the service. The endpoints file is read only after the start has succeeded.
        ASSERT_TRUE(service.start()) << service.errorOutput().toStdString();
        trustExtraCertificate(readEndpoints(service.endpointsFile()));
    }

    UpdateCheckResult check(Scheduler *scheduler = nullptr)
    {
        Request::Options options;
        options.updateManifestUrl = service.url() + QStringLiteral("/manifest.json");
        options.scheduler = scheduler;
        Request request(options);
        Request::UpdateCheckOptions check;
        // The version tables below are relative to this one: 1.2.3 with build 7.
        check.installedVersion = UpdateVersion{1, 2, 3, 7};
        return runTask(request.checkForUpdate(check));
    }

    AccountServiceProcess service;
};

TEST_F(UpdateManifestTest, NewerOnlyWhenTheManifestIsAheadBuildIncluded)
{
    struct Case {
        const char *manifest;
        Kind expected;
    };
    // Against build 7, "1.2.3+8" is ahead by its build alone and "1.2.3+6" is behind. "1.2.3"
    // names no build and does not count as newer, while "1.2.4" wins without one because the patch
    // number decides first.
    for (const Case &c : {Case{"1.2.3", Kind::upToDate}, Case{"1.2.3+8", Kind::available},
                          Case{"1.2.4", Kind::available}, Case{"1.2.3+6", Kind::upToDate}}) {
        SCOPED_TRACE(c.manifest);
        // The fault has to be in place before check() sends its request, and each round sets its
        // own.
        service.setFaults({{"manifest", {{"body", {{"schema_version", 1}, {"version", c.manifest}}}}}});
        const UpdateCheckResult result = check();
        EXPECT_EQ(result.kind, c.expected) << failureText(result).toStdString();
        if (c.expected == Kind::available) {
            // The version is dereferenced only where an update is expected. Its text must keep the
            // build, so "1.2.3+8" may not come back as "1.2.3".
            EXPECT_EQ(result.version->toString(), QString::fromLatin1(c.manifest));
        }
    }
}

TEST_F(UpdateManifestTest, BadManifestsAndRepliesFailWithTheirText)
{
    struct Case {
        const char *name;
        AccountServiceProcess::Json fault;
        const char *text;
    };
    // The schema cases carry 9.9.9, which is ahead of the installed version, so a check that
    // ignored the schema would report an available update instead of failing. The text "1" is
    // refused where the number 1 is accepted.
    const Case cases[] = {
        {"schema 2", {{"body", {{"schema_version", 2}, {"version", "9.9.9"}}}}, "Unsupported update manifest schema"},
        {"schema as text", {{"body", {{"schema_version", "1"}, {"version", "9.9.9"}}}},
         "Unsupported update manifest schema"},
        {"numeric version", {{"body", {{"schema_version", 1}, {"version", 2}}}},
         "Update manifest version must be a string"},
        {"no object", {{"body", AccountServiceProcess::Json::array({1})}}, "Update manifest must be a JSON object"},
        {"bad version", {{"body", {{"schema_version", 1}, {"version", "1.2"}}}}, "Invalid update version"},
        {"204", {{"status", 204}, {"empty-body", true}}, "Update manifest returned 204"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.setFaults({{"manifest", c.fault}});
        const UpdateCheckResult result = check();
        EXPECT_EQ(result.kind, Kind::failed);
        EXPECT_EQ(failureText(result), QString::fromLatin1(c.text));
    }
}

TEST_F(UpdateManifestTest, AHangingServiceTimesOutOnTheClock)
{
    service.setFaults({{"manifest", {{"hang", true}}}});
    test::FakeScheduler clock;
    Request::Options options;
    options.updateManifestUrl = service.url() + QStringLiteral("/manifest.json");
    options.scheduler = &clock;
    Request request(options);
    // A QCoro task runs at once up to its first suspension, so the request is already waiting when
    // the clock moves. Advancing first would use up the time before the timeout was set, and the
    // hanging service would never answer.
    QCoro::Task<UpdateCheckResult> pending = request.checkForUpdate();
    clock.advance(Request::kUpdateCheckTimeout);
    const UpdateCheckResult result = runTask(std::move(pending));
    EXPECT_EQ(result.kind, Kind::failed);
    EXPECT_EQ(failureText(result), QStringLiteral("Update manifest request timed out"));
}

TEST(UpdateManifestUri, TheQueryIsOnlyTheTime)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    // The old query x=1 is replaced, not extended, while the fragment stays. The time is written
    // in whole milliseconds, so the trailing 123 must survive.
    const QUrl url = buildUpdateManifestUri(QUrl(QStringLiteral("https://h.example/manifest.json?x=1#f")), at);
    EXPECT_EQ(url.toString(), QStringLiteral("https://h.example/manifest.json?t=1700000000123#f"));
}

} // namespace
} // namespace marigold
