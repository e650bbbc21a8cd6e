// The window at start and in use: the single-instance check, the first-run
// size, the minimum size, and the window manager's reactions.

#include "managers/window.h"
#include "app/window_header_container.h"
#include "managers/window_manager.h"

#include "actions/store_action.h"
#include "models/config.h"
#include "platform/method_channel.h"
#include "platform/single_instance_lock.h"
#include "platform/window_ext_manager.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/view_providers.h"
#include "state/container.h"
#include "support/fake_scheduler.h"
#include "support/run_task.h"

#include <QWindow>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWindowStateChangeEvent>

#include <gtest/gtest.h>

namespace marigold {
namespace {

using test::runTask;

// Points the process-wide lock at a file in a new folder for each test, so a test is not turned
// away by a running instance or by a lock that an earlier test still holds.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        singleInstanceLock().setPath(dir.filePath(QStringLiteral("Tessera.lock")));
    }

    QTemporaryDir dir;
};

TEST_F(WindowTest, SingleInstanceLockIsHeldByOneOpenFileOnly)
{
    // The folder home does not exist yet, so the first acquire has to create it along with the
    // file.
    const QString path = dir.filePath(QStringLiteral("home/Tessera.lock"));
    SingleInstanceLock first, second;
    first.setPath(path);
    second.setPath(path);
    EXPECT_TRUE(first.acquire());
    EXPECT_TRUE(first.acquire()) << "asking again keeps it";
    EXPECT_FALSE(second.acquire()) << "held elsewhere: no wait, false";

    // The path runs through a name that the next lines turn into a plain file. No folder can be
    // made there, so acquiring has to return false.
    SingleInstanceLock nowhere;
    nowhere.setPath(dir.filePath(QStringLiteral("Tessera.lock/inside")));
    QFile(dir.filePath(QStringLiteral("Tessera.lock"))).open(QIODevice::WriteOnly);
    EXPECT_FALSE(nowhere.acquire()) << "the file cannot be made";
}

TEST_F(WindowTest, FirstRunOpensAt680By580WithAMinimumOf380By400)
{
    struct Case {
        WindowProps stored;
        QSize expected;
    };
    // A stored size counts only as a whole. In the last row the height of 0 also discards the
    // stored width of 900, and the result is 680 by 580.
    const Case cases[] = {
        {WindowProps{}, QSize(680, 580)},
        {WindowProps{900, 700, 10.0, 20.0}, QSize(900, 700)},
        {WindowProps{900, 0, std::nullopt, std::nullopt}, QSize(680, 580)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(windowSizeOf(c.stored), c.expected);

    Window window;
    int locked = 0;
    // The first hook is called when this instance gets the lock, the second when another one holds
    // it. Here only the first may run, and only once.
    window.setInstanceHooks({[&] { ++locked; }, {}});
    runTask(window.init(12, WindowProps{}));
    ASSERT_NE(window.widget(), nullptr);
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(window.widget()->size(), QSize(680, 580));
    EXPECT_EQ(window.widget()->minimumSize(), QSize(380, 400));
    EXPECT_FALSE(window.widget()->isVisible()) << "prepared, not shown";
    // Asks for less than the minimum in both directions, and the window stops at 380 by 400.
    window.widget()->resize(100, 100);
    EXPECT_EQ(window.widget()->size(), QSize(380, 400));

    EXPECT_FALSE(runTask(window.isVisible()));
    runTask(window.show());
    EXPECT_TRUE(runTask(window.isVisible()));
    runTask(window.hide());
    EXPECT_FALSE(runTask(window.isVisible()));
    window.dispose();
}

TEST_F(WindowTest, SecondInstanceAsksTheFirstToReopenAndEndsWithZero)
{
    // Plays the other instance within the same process. This works because the lock belongs to an
    // open file and not to a process, as the lock test above shows.
    SingleInstanceLock other;
    other.setPath(singleInstanceLock().path());
    ASSERT_TRUE(other.acquire());

    Window window;
    QList<QString> events;
    window.setInstanceHooks({[&] { events << QStringLiteral("locked"); }, [&] { events << QStringLiteral("second"); }});
    // Stands in for ending the process, which would otherwise take the test down with it, and
    // records the exit code.
    window.setTerminate([&](int code) { events << QStringLiteral("exit %1").arg(code); });
    runTask(window.init(12, WindowProps{}));
    // The order matters: the first instance has to be told before this one ends. The locked hook
    // must not have run at all.
    EXPECT_EQ(events, (QList<QString>{QStringLiteral("second"), QStringLiteral("exit 0")}));
    EXPECT_EQ(window.widget(), nullptr) << "no window before the exit";
}

struct ManagerFixture : WindowTest {
    void SetUp() override
    {
        // Has to come first, because init takes the single-instance lock and the base class sets
        // its path.
        WindowTest::SetUp();
        // The container's timers run on the fake clock, so a delay passes only when a test
        // advances it, and no test really waits.
        container.setTime(clock, [this] { return qint64(clock.now().count()); });
        // Counts the saves in place of writing a file.
        storeAction(container).setSink([this](const Config &) { ++saves; });
        runTask(window.init(12, WindowProps{}));
        actions.handleBackOrExit = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("backOrExit");
            co_return;
        };
        actions.handleExit = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("exit");
            co_return;
        };
    }
    void TearDown() override { window.dispose(); }

    // Declared before the container and so destroyed after it, which keeps the clock valid for as
    // long as the container may use it.
    test::FakeScheduler clock;
    StateContainer container;
    Window window;
    WindowActions actions;
    QStringList calls;
    int saves = 0;
};

TEST_F(ManagerFixture, CloseQuitMinimiseMoveAndResizeReachTheirActionsAndSettings)
{
    WindowManager manager(container, window, actions);
    MainWindow *main = window.widget();

    // The desktop's close button raises closeRequested (MARIGOLD itself is
    // closed through it in the process tests); a close from code closes.
    runTask(window.show());
    Q_EMIT main->closeRequested();
    EXPECT_EQ(calls, QStringList{QStringLiteral("backOrExit")});
    runTask(window.close());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(calls.size(), 1) << "a close from code closes without asking";

    // Reaches the manager by the channel's name alone, the way the host's quit request comes in,
    // so the handler must already be registered under it.
    MethodChannel(QString::fromLatin1(WindowExtManager::kChannel)).invokeMethod(QStringLiteral("shouldTerminate"));
    EXPECT_EQ(calls.last(), QStringLiteral("exit"));

    main->setWindowState(Qt::WindowMinimized);
    // The event carries the old state, while the widget already reports the new one. It is sent by
    // hand and handled before sendEvent returns, so the delay starts from here.
    QWindowStateChangeEvent minimised(Qt::WindowNoState);
    QCoreApplication::sendEvent(main, &minimised);
    EXPECT_EQ(saves, 0);
    // One millisecond short of the delay nothing is saved yet; the step after it reaches 600 ms
    // and gives exactly one save.
    clock.advance(std::chrono::milliseconds(599));
    EXPECT_EQ(saves, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(saves, 1) << "minimising saves 600 ms later";
    main->setWindowState(Qt::WindowNoState);

    // The signals are raised by hand. Size and position arrive separately, so each must keep the
    // part that the other one stored.
    Q_EMIT main->resized(QSize(700, 650));
    Q_EMIT main->moved(QPoint(40, 30));
    const WindowProps stored = container.read(windowSettingProvider);
    EXPECT_EQ(stored.width, 700);
    EXPECT_EQ(stored.height, 650);
    EXPECT_EQ(stored.left, 40);
    EXPECT_EQ(stored.top, 30);
}

TEST_F(ManagerFixture, AfterItsDisposalTheWindowAndHostReachNoAction)
{
    {
        // Lives only inside this block. Its destructor has to undo both the signal connections and
        // the channel handler, or the two calls below would still reach the actions.
        WindowManager manager(container, window, actions);
    }
    Q_EMIT window.widget()->closeRequested();
    MethodChannel(QString::fromLatin1(WindowExtManager::kChannel)).invokeMethod(QStringLiteral("shouldTerminate"));
    EXPECT_TRUE(calls.isEmpty());
}

TEST(WindowHeaderContainerTest, StripOnlyWhereTheSystemTitleBarIsHiddenAndTheLayoutIsNarrow)
{
    struct Case {
        bool hidden;
        int version;
        bool narrow;
        bool shows;
    };
    // The first row meets all three conditions, and each of the others breaks just one: the
    // version is below 11, the layout is not narrow, the title bar is not hidden.
    const Case cases[] = {
        {true, 11, true, true}, {true, 10, true, false}, {true, 11, false, false}, {false, 12, true, false}};
    for (const Case &c : cases)
        EXPECT_EQ(WindowHeaderContainer::showsHeader(c.hidden, c.version, c.narrow), c.shows);

    StateContainer container;
    container.set(versionProvider, 11);
    auto *child = new QWidget;
    WindowHeaderContainer box(container, true, child);
    box.resize(500, 600);
    box.show();
    // Narrowness is taken from this provider and not from the box itself: below, the box stays 500
    // wide, and the strip still goes when the provider says 900.
    container.set(viewSizeProvider, QSizeF(500, 600));
    ASSERT_TRUE(box.withHeader());
    // The strip takes 28 of the 600 pixels in height, and the child gets the other 572 below it.
    EXPECT_EQ(child->geometry(), QRect(0, 28, 500, 572));
    EXPECT_EQ(box.header()->geometry(), QRect(0, 0, 500, 28));
    container.set(viewSizeProvider, QSizeF(900, 600));
    EXPECT_FALSE(box.withHeader());
}

} // namespace
} // namespace marigold
