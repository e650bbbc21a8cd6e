// The dashboard's frame, its start button against the real setup action and
// stand-in core, and the core status item's restart questions.

#include "views/dashboard/dashboard_view.h"

#include "actions/setup_action.h"
#include "l10n/app_localizations.h"
#include "models/config.h"
#include "providers/account_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/setup_harness.h"
#include "views/account/mari_account_dialogs.h"
#include "views/dashboard/core_status_item.h"
#include "views/dashboard/start_button.h"
#include "widgets/frame/scaffold.h"
#include "widgets/theme/animation.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;
using test::waitUntil;

namespace {

// Shows a DashboardView over the harness's container. The English texts are loaded before the view
// is built, as the tests compare what its buttons say, and the animations are off while it lives.
// The factor is shared by the whole process, so the destructor has to put it back to 1.
struct Dashboard : test::SetupHarness {
    explicit Dashboard(Options options = {}) : SetupHarness(std::move(options))
    {
        setAnimationFactor(0);
        AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
        view = std::make_unique<DashboardView>(container);
        view->resize(1000, 720);
        view->show();
        QCoreApplication::processEvents();
    }
    ~Dashboard()
    {
        // The view goes here, while the animations are still off. Left to the member's own
        // destructor it would go after this body, with the factor already back at 1.
        view.reset();
        setAnimationFactor(1);
    }

    void press()
    {
        // Handles the click and the events it posts but does not move the harness's clock, so an
        // action that waits for its 300 ms is still pending when this returns.
        QTest::mouseClick(view->startButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void developerMode(bool on)
    {
        // The updater gets a copy of the settings and hands back the changed one. The events are
        // then processed so that the title bar has caught up when the caller looks at it.
        container.update(appSettingProvider, [on](AppSettingProps p) {
            p.developerMode = on;
            return p;
        });
        QCoreApplication::processEvents();
    }

    // Belongs to the derived struct, so it is gone before the harness and the container that the
    // view refers to.
    std::unique_ptr<DashboardView> view;
};

} // namespace

TEST(StartButton, ShowsTheFirstStateThatApplies)
{
    // No Dashboard is built in this test, so it has to load the texts itself.
    AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
    // A default account state is one that is not initialized yet. The other two build on each
    // other: first initialized, then also logged in.
    MariAccountState preparing;
    MariAccountState signedOut;
    signedOut.initialized = true;
    MariAccountState signedIn = signedOut;
    signedIn.isLoggedIn = true;
    struct Case {
        MariAccountState account;
        bool isStart;
        bool suspended;
        StartButtonState state;
        const char *text;
    };
    // The account is looked at first and the proxy after it. Started and suspended gives
    // "Preparing" for an account that is not ready, yet "Paused" once signed in. The last case
    // shows that a suspension counts only while the proxy is started: without a start the state is
    // stopped.
    for (const Case &c : {Case{preparing, true, true, StartButtonState::preparing, "Preparing"},
                          Case{signedOut, true, false, StartButtonState::signIn, "Sign in to start"},
                          Case{signedIn, true, true, StartButtonState::paused, "Paused"},
                          Case{signedIn, true, false, StartButtonState::running, "Disable Proxy"},
                          Case{signedIn, false, true, StartButtonState::stopped, "Enable Proxy"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(startButtonStateOf(c.account, c.isStart, c.suspended), c.state);
        EXPECT_EQ(startButtonText(c.state), QString::fromUtf8(c.text));
    }
}

TEST(StartButton, FollowsTheAccountAndCannotBePressedWhilePreparing)
{
    Dashboard h;
    StartButton *button = h.view->startButton();
    h.container.set(mariAccountStateProvider, MariAccountState{});
    EXPECT_EQ(button->text(), QStringLiteral("Preparing"));
    EXPECT_FALSE(button->isEnabled());
    h.press();
    // The press on the disabled button leaves the page where it was.
    EXPECT_EQ(h.container.read(currentPageLabelProvider), PageLabel::dashboard);

    h.signIn(false);
    EXPECT_EQ(button->text(), QStringLiteral("Sign in to start"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Sign in to start"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_GE(button->width(), StartButton::kMinWidth);
    EXPECT_LE(button->width(), StartButton::kMaxWidth);
    test::keepScreenshot(h.view->grab().toImage(), QStringLiteral("dashboard-signed-out.png"));

    // Signed out, a press opens the sign-in and never starts anything.
    h.dialogs.script = {std::nullopt};
    h.press();
    // One second is well past the 300 ms a press waits, so a start that was wrongly planned would
    // have run by the check below.
    h.clock.advance(1s);
    QCoreApplication::processEvents();
    ASSERT_EQ(h.dialogs.dialogs.size(), 1);
    EXPECT_NE(qobject_cast<MariAccountLoginDialog *>(h.dialogs.dialogs.first().dialog), nullptr);
    EXPECT_FALSE(h.container.read(isStartProvider));
    h.dialogs.widgets.clear(); // before the state it watches goes
}

TEST(StartButton, TwoPressesWithin300msStartOnceWithTheLastPressValues)
{
    Dashboard h;
    h.connectCore();
    h.container.set(initProvider, true);
    StartButton *button = h.view->startButton();
    ASSERT_EQ(button->text(), QStringLiteral("Enable Proxy"));

    // Stopped at the first press (a start), running as drawn at the second
    // (a stop): only the second press's values reach the setup action.
    h.press();
    h.clock.advance(200ms);
    // A run time is enough to count as started: the label turns to "Disable Proxy" and isStart
    // reads true below, although no start has run.
    h.container.set(runTimeProvider, std::optional<qint64>(1));
    ASSERT_EQ(button->text(), QStringLiteral("Disable Proxy"));
    h.press();
    // The presses came at 0 and 200 ms, so the clock now stands at 499. Had the second press not
    // begun the wait anew, the action would have run at 300; as it is, it is due at 500, one step
    // further on.
    h.clock.advance(299ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.container.read(isStartProvider)) << "nothing runs before 300 ms after the last press";
    h.clock.advance(1ms);
    // The clock only sets the action off; its work goes on in the event loop, so the result is
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return !h.container.read(isStartProvider); }));
    h.clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.container.read(isStartProvider)) << "the first press's start never ran";
    EXPECT_EQ(button->text(), QStringLiteral("Enable Proxy"));

    // Two presses while stopped start the proxy once.
    const int setups = h.setupLines(test::SetupHarness::kProfileId);
    h.press();
    h.clock.advance(100ms);
    h.press();
    // The second press came at 100 ms, so the action is due at 400 ms after the first, which is
    // where the clock stands now.
    h.clock.advance(300ms);
    // The start runs to its end: the core took the configuration and the
    // loading flag came down.
    const auto done = [&] {
        return h.setup().lastSetupResult().has_value() && h.container.read(isStartProvider) &&
               !loadingProvider(h.container, LoadingTag::proxies).value();
    };
    // Two kinds of time have to move: waitUntil lets the real work go on for up to 50 ms, then the
    // clock moves 100 ms for whatever waits on it. After 100 rounds, 10 seconds of that clock, the
    // loop gives up and the checks below report the failure.
    for (int i = 0; i < 100 && !done(); ++i) {
        waitUntil(done, 50ms);
        h.clock.advance(100ms);
    }
    EXPECT_TRUE(h.container.read(isStartProvider));
    EXPECT_EQ(h.setupLines(test::SetupHarness::kProfileId), setups + 1);
    EXPECT_EQ(button->text(), QStringLiteral("Disable Proxy"));
    test::keepScreenshot(h.view->grab().toImage(), QStringLiteral("dashboard-running.png"));
}

TEST(CoreStatusItem, OnlyInDeveloperModeAndAsksTheRestartQuestionOfItsStatus)
{
    Dashboard h;
    auto *actions = h.view->findChild<QWidget *>(QStringLiteral("dashboardActions"));
    ASSERT_NE(actions, nullptr);
    EXPECT_FALSE(actions->isVisible()) << "no title bar actions outside developer mode";
    // The item does not exist at all outside developer mode, so it is looked up again once the
    // mode is on.
    EXPECT_EQ(h.view->findChild<CoreStatusItem *>(), nullptr);

    h.developerMode(true);
    auto *item = h.view->findChild<CoreStatusItem *>();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    struct Case {
        CoreStatus status;
        const char *prompt; // none: a press does nothing
    };
    // The question depends on what a restart would interrupt: a connected core is restarted by
    // force, a disconnected one plainly, and while it is connecting there is nothing to ask.
    for (const Case &c : {Case{CoreStatus::connected, "Are you sure you want to force restart the core?"},
                          Case{CoreStatus::disconnected, "Are you sure you want to restart the core?"},
                          Case{CoreStatus::connecting, nullptr}}) {
        SCOPED_TRACE(int(c.status));
        // The status is written directly, so each case is reached without driving the core into
        // it.
        h.container.set(coreStatusProvider, c.status);
        QCoreApplication::processEvents();
        // Asked for anew in each round after the events have run, so the test does not rely on the
        // item keeping one button across a change of status.
        auto *button = qobject_cast<QAbstractButton *>(item->button());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), QStringLiteral("Core status"));
        // Without clearing the record, the dialog of the round before would be counted in this
        // one.
        h.dialogs.dialogs.clear();
        h.dialogs.script = {QStringLiteral("Cancel")};
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        if (!c.prompt) {
            EXPECT_TRUE(h.dialogs.dialogs.isEmpty());
            continue;
        }
        ASSERT_EQ(h.dialogs.dialogs.size(), 1);
        EXPECT_EQ(h.dialogs.dialogs[0].message, QString::fromUtf8(c.prompt));
        EXPECT_EQ(h.container.read(coreStatusProvider), c.status) << "cancelled: no restart";
    }
    test::keepScreenshot(h.view->grab().toImage(), QStringLiteral("dashboard-developer.png"));

    h.developerMode(false);
    // This is the widget found at the start, so leaving developer mode hides the actions and does
    // not delete them.
    EXPECT_FALSE(actions->isVisible());
}
