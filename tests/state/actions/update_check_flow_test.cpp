// The flow that runs one update check at a time.

#include "actions/update_check_flow.h"
#include "net/endpoints.h"
#include "platform/url_opener.h"
#include "support/recording_opener.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace marigold {
namespace {

using test::RecordingOpener;
using test::runTask;

// Supplies the callbacks for a flow and counts their calls. One script can serve two callers,
// which then wait for the same answer.
struct FlowScript {
    // Left open, it keeps a check running until the test decides; completed beforehand, it lets
    // the check finish without waiting.
    Completer<UpdateCheckResult> answer;
    int checks = 0;
    int failures = 0;
    int upToDates = 0;
    QList<bool> confirmAnswers;
    QList<UpdateVersion> offered;

    QCoro::Task<void> run(UpdateCheckFlow &flow, bool isUser)
    {
        auto check = [this]() -> QCoro::Task<UpdateCheckResult> {
            ++checks;
            co_return co_await answer;
        };
        auto confirm = [this](const UpdateVersion &version) -> QCoro::Task<bool> {
            offered.append(version);
            // With no scripted answer left, the offer is declined.
            co_return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
        };
        auto failed = [this]() -> QCoro::Task<void> {
            ++failures;
            co_return;
        };
        auto upToDate = [this]() -> QCoro::Task<void> {
            ++upToDates;
            co_return;
        };
        // Awaited rather than returned, because the callbacks are locals of this coroutine and
        // have to live until the flow is done with them.
        co_await flow.run(check, confirm, failed, upToDate, isUser);
    }
};

TEST(UpdateCheckFlow, AUserJoiningARunningCheckSharesItAndSeesItsOutcome)
{
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "failed" : "up to date");
        UpdateCheckFlow flow;
        FlowScript script;
        // The automatic check starts as soon as it is called, so it is already running when the
        // user's call joins it.
        QCoro::Task<void> automatic = script.run(flow, false);
        QCoro::Task<void> user = script.run(flow, true);
        // Joining turns the running check into a user's check, which is why its outcome is shown
        // below.
        EXPECT_TRUE(flow.isUser());
        script.answer.complete(failing ? UpdateCheckResult::failed(std::make_exception_ptr(Error("down")))
                                       : UpdateCheckResult::upToDate());
        runTask(std::move(automatic));
        runTask(std::move(user));
        EXPECT_EQ(script.checks, 1);
        // Two callers wait, but the outcome is reported once.
        EXPECT_EQ(script.failures, failing ? 1 : 0);
        EXPECT_EQ(script.upToDates, failing ? 0 : 1);
        EXPECT_FALSE(flow.isRunning());
        EXPECT_FALSE(flow.isUser());
    }
}

TEST(UpdateCheckFlow, AnAutomaticCheckStaysQuietButOffersANewVersion)
{
    RecordingOpener opener;
    ServiceOverride<UrlOpener> useOpener{opener};
    UpdateCheckFlow flow;
    FlowScript script;
    script.answer.complete(UpdateCheckResult::failed(std::make_exception_ptr(Error("down"))));
    runTask(script.run(flow, false));
    EXPECT_EQ(script.failures, 0);

    // Declined: nothing opens, and the next check offers it again.
    for (const bool accept : {false, true}) {
        // Each pass needs a new script, since an answer can only be completed once. The flow is
        // the same one, so it must be idle again after every check.
        FlowScript offer;
        offer.answer.complete(UpdateCheckResult::available(UpdateVersion{2, 0, 0, 0}));
        offer.confirmAnswers = {accept};
        runTask(offer.run(flow, false));
        EXPECT_EQ(offer.offered, QList<UpdateVersion>{(UpdateVersion{2, 0, 0, 0})});
    }
    // One opening for both passes: the declined offer adds none, the accepted one adds the
    // website.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl(endpoints().website));
}

TEST(UpdateCheckFlow, AFailingCallbackReachesEveryCallerAndLeavesTheFlowIdle)
{
    UpdateCheckFlow flow;
    FlowScript script;
    auto throwing = []() -> QCoro::Task<void> {
        throw Error("dialog gone");
        // Unreachable, but needed to make this a coroutine that stores the exception in its task.
        co_return;
    };
    auto check = [&script]() -> QCoro::Task<UpdateCheckResult> { co_return co_await script.answer; };
    auto never = [](const UpdateVersion &) -> QCoro::Task<bool> { co_return false; };
    // Here the user's call comes first and the automatic one joins. The closures are declared
    // before both tasks and so outlive them.
    QCoro::Task<void> first = flow.run(check, never, throwing, throwing, true);
    QCoro::Task<void> second = flow.run(check, never, throwing, throwing, false);
    script.answer.complete(UpdateCheckResult::upToDate());
    EXPECT_THROW(runTask(std::move(first)), Error);
    // The joining caller gets the same failure, though the check was started by the other.
    EXPECT_THROW(runTask(std::move(second)), Error);
    EXPECT_FALSE(flow.isRunning());
}

} // namespace
} // namespace marigold
