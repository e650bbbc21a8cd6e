// The home shell at the window's widths: which bar, which texts, which page,
// what a back request closes, and which tabs keep their open pages.

#include "views/home/home_page.h"

#include "common/app_path.h"
#include "models/config.h"
#include "l10n/app_localizations.h"
#include "platform/system.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/view_providers.h"
#include "storage/preferences.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/setup_harness.h"
#include "widgets/frame/app_bar.h"
#include "widgets/frame/navigation_bar.h"
#include "widgets/frame/navigator.h"
#include "widgets/theme/animation.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace marigold;
using test::runTask;
using test::waitUntil;

namespace {

// Closed pages are deleted by deferred deletion, which processEvents alone does not carry out when
// no event loop is running. So the first pass handles what is pending, the second line deletes
// what that pass let go, and the last pass handles what the deletions set off.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The shell in a window of its own, on a root navigator, over a state
// container with a settings store; "minimise on exit" makes the end of a
// back request visible as the window hiding.
struct Shell : test::SetupHarness {
    explicit Shell(int width)
        : preferences(appPath().sharedPreferencesPath(), std::make_shared<test::FakeCredentialStore>(),
                      appPath().homeDirPath() + QStringLiteral("/.webdav_password"))
    {
        setAnimationFactor(0);
        AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
        // Set before the home is built. Without it, a back request on a tab's root would not show
        // as a hidden window.
        container.update(appSettingProvider, [](AppSettingProps p) {
            p.minimizeOnExit = true;
            return p;
        });
        window.resize(width, 720);
        // There is no navigator yet, so this only sizes the window and publishes the width. The
        // home built on the next line then starts out in the right view mode.
        resize(width);
        // The window is the navigator's parent and deletes it, so the member is a plain pointer
        // that nobody here frees.
        root = new Navigator(buildHome(container, homeTabs(container)), &window);
        root->resize(window.size());
        window.show();
        systemUtil().setWindow(&window);
        settle();
    }
    ~Shell()
    {
        // The system utility is shared and outlives the shell. This body runs before the members
        // are destroyed, so the utility lets go of the window while it still exists.
        systemUtil().setWindow(nullptr);
        setAnimationFactor(1);
    }

    // The window's width as the theme manager reports it.
    void resize(int width)
    {
        window.resize(width, 720);
        // The constructor calls this once before the navigator exists.
        if (root)
            root->resize(window.size());
        // The view mode follows from this value and not from the widget's own size, so a test that
        // resized only the window would keep the old layout.
        container.set(viewSizeProvider, QSizeF(width, 720));
        settle();
    }

    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        // Searches the whole tree below the window, hidden widgets included, and gives null when
        // nothing has that name and type.
        return window.findChild<T *>(name);
    }
    [[nodiscard]] HomePageView *view() const { return find<HomePageView>(QStringLiteral("homePageView")); }
    // Gives null for a tab whose page is not built at the moment, which the tests use to tell a
    // page that was dropped from one that is only hidden.
    [[nodiscard]] QWidget *page(PageLabel label) const { return view()->pageOf(label); }

    // Opens a sub-page from the tab's page, as a row of it would.
    QLabel *push(PageLabel label, const QString &text)
    {
        auto *sub = new QLabel(text);
        sub->setObjectName(text);
        // Lets the label take the keyboard focus, as the tests send it key presses.
        sub->setFocusPolicy(Qt::StrongFocus);
        const ViewMode mode = container.read(viewModeProvider);
        // The view mode decides which navigator takes the sub-page: the root one in the narrow
        // view, the tab's own in a wider one. The task is detached, so this returns while the
        // sub-page is still open.
        detachTask(BaseNavigator::push(page(label), sub, mode), QStringLiteral("push"));
        settle();
        return sub;
    }

    void choose(const QString &destination)
    {
        auto *button = find<QAbstractButton>(destination);
        // A failure here leaves only this helper, before the click on a null button; the test
        // itself goes on.
        ASSERT_NE(button, nullptr) << destination.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // The mouse's Back button released over a widget.
    void mouseBack(QWidget *over)
    {
        // Only the release is made, without a press before it. No button is listed as held,
        // because at a release the button is already up. sendEvent delivers it at once and does
        // not take it over, so it can live on the stack.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), over->mapToGlobal(QPointF(1, 1)),
                            Qt::BackButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(over, &release);
        settle();
    }

    void key(QWidget *over, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(over, Qt::Key(key), modifiers);
        settle();
    }

    // The order of these members matters. The override refers to the store and so comes after it,
    // and the window comes after both, so its pages are gone before the settings store they may
    // use.
    Preferences preferences;
    ServiceOverride<Preferences> usePreferences{preferences};
    QWidget window;
    Navigator *root = nullptr;
};

// Takes the label as it is shown, which is an empty text while the labels are switched off.
QStringList labelsOf(NavigationDestinations *destinations)
{
    QStringList labels;
    for (NavigationDestinationButton *button : destinations->buttons())
        labels.append(button->shownLabel());
    return labels;
}

} // namespace

TEST(HomeShell, NarrowShowsTheBottomBarAndWiderTheRailWithLabelsOnlyWhenSwitchedOn)
{
    // 600 is the widest width that still counts as narrow; one more, 601, already brings the rail.
    Shell shell(600);
    auto *bar = shell.find<NavigationDestinations>(QStringLiteral("homeBottomBar"));
    auto *rail = shell.find<NavigationDestinations>(QStringLiteral("homeRail"));
    ASSERT_TRUE(bar && rail);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(rail->isVisible());
    // The same tabs go by other names on the two bars: "Home" and "Settings" here are "Dashboard"
    // and "Tools" on the rail.
    EXPECT_EQ(labelsOf(bar), (QStringList{"Home", "Account", "Settings"}));
    EXPECT_EQ(bar->height(), 80);
    EXPECT_EQ(bar->buttons()[2]->accessibleName(), QStringLiteral("Settings"));
    test::keepScreenshot(shell.window.grab().toImage(), QStringLiteral("home-600.png"));

    shell.resize(601);
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(rail->isVisible());
    EXPECT_EQ(labelsOf(rail), (QStringList{"", "", ""}));
    QStringList names;
    // The accessible names have to be there even while no label is drawn, or the buttons would
    // have no name for assistive tools.
    for (NavigationDestinationButton *button : rail->buttons())
        names.append(button->accessibleName());
    EXPECT_EQ(names, (QStringList{"Dashboard", "Account", "Tools"}));

    shell.choose(QStringLiteral("homeRailMenu"));
    EXPECT_EQ(labelsOf(rail), (QStringList{"Dashboard", "Account", "Tools"}));
    EXPECT_TRUE(shell.container.read(appSettingProvider).showLabel) << "the choice is a stored setting";
    test::keepScreenshot(shell.window.grab().toImage(), QStringLiteral("home-601-labels.png"));
    // The same button switches the labels off again.
    shell.choose(QStringLiteral("homeRailMenu"));
    EXPECT_EQ(labelsOf(rail), (QStringList{"", "", ""}));
}

TEST(HomeShell, ATabShowsItsPageAndALabelOfNoTabLeavesThePageAsItIs)
{
    for (const int width : {600, 1000}) {
        SCOPED_TRACE(width);
        Shell shell(width);
        // Each bar names its buttons with its own prefix, so the width decides which button the
        // test can press.
        const QString prefix = width <= 600 ? QStringLiteral("bottomBar.") : QStringLiteral("rail.");
        EXPECT_NE(shell.page(PageLabel::dashboard), nullptr);
        shell.choose(prefix + QStringLiteral("account"));
        EXPECT_EQ(shell.container.read(currentPageLabelProvider), PageLabel::account);
        QWidget *account = shell.page(PageLabel::account);
        ASSERT_NE(account, nullptr);
        EXPECT_TRUE(account->isVisible());
        EXPECT_EQ(shell.page(PageLabel::dashboard), nullptr) << "the dashboard is not kept";

        // Logs has no tab, so there is no page to change to: the account page must stay the same
        // widget and stay visible.
        shell.container.set(currentPageLabelProvider, PageLabel::logs);
        settle();
        EXPECT_EQ(shell.page(PageLabel::account), account);
        EXPECT_TRUE(account->isVisible());
        // Looking up logs among the items gives -1, but the published index is 0, so a bar can use
        // it without a check of its own.
        EXPECT_EQ(shell.container.read(navigationStateProvider).currentIndex, 0);
        auto *first = shell.find<QAbstractButton>(prefix + QStringLiteral("dashboard"));
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isChecked()) << "the bar marks the first tab";
    }
}

TEST(HomeShell, BackClosesOnlyTheSubPageAndOnATabRootReachesBackOrExit)
{
    // In the narrow view the sub-page covers the whole home, bar included;
    // wider, it stays inside the tab.
    for (const int width : {600, 1000}) {
        SCOPED_TRACE(width);
        Shell shell(width);
        QLabel *sub = shell.push(PageLabel::dashboard, QStringLiteral("sub"));
        ASSERT_TRUE(waitUntil([&] { return sub->isVisible(); }));
        Navigator *holder = Navigator::of(sub);
        // At 600 the sub-page sits on the root navigator; at 1000 it sits on another one, inside
        // the tab.
        EXPECT_EQ(holder == shell.root, width <= 600);

        // Turns null by itself when the label is deleted, where the plain pointer would dangle.
        QPointer<QLabel> gone = sub;
        shell.mouseBack(sub);
        EXPECT_TRUE(waitUntil([&] { return gone.isNull(); })) << "the mouse's Back closes the sub-page";
        EXPECT_TRUE(shell.window.isVisible()) << "and nothing more";
        EXPECT_EQ(shell.root->depth(), 1) << "the home itself never goes";

        sub = shell.push(PageLabel::dashboard, QStringLiteral("sub2"));
        gone = sub;
        shell.key(sub, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return gone.isNull(); })) << "Escape closes a sub-page";
        shell.key(shell.page(PageLabel::dashboard), Qt::Key_Escape);
        EXPECT_TRUE(shell.window.isVisible()) << "Escape on a tab's root does nothing";

        // Alt and Left ask to go back, which reaches further than Escape: with no sub-page left it
        // goes on to the exit, and that is set to minimise. This comes last because the window is
        // hidden afterwards; the next width gets a new shell.
        shell.key(shell.page(PageLabel::dashboard), Qt::Key_Left, Qt::AltModifier);
        EXPECT_TRUE(waitUntil([&] { return !shell.window.isVisible(); }))
            << "back on a tab's root hides the window (minimise on exit)";
        EXPECT_EQ(shell.root->depth(), 1);
    }
}

TEST(HomeShell, ToolsKeepsItsOpenPageWhileDashboardAndAccountAreBuiltAgain)
{
    Shell shell(1000);
    shell.choose(QStringLiteral("rail.tools"));
    QWidget *tools = shell.page(PageLabel::tools);
    // Held as a QPointer so that the check below can tell a kept sub-page from a deleted one.
    QPointer<QLabel> toolsSub = shell.push(PageLabel::tools, QStringLiteral("toolsSub"));
    shell.choose(QStringLiteral("rail.dashboard"));
    EXPECT_FALSE(tools->isVisible());
    shell.choose(QStringLiteral("rail.tools"));
    // Being the same widget as before, and not just a page for the same tab, is what shows that it
    // was kept.
    EXPECT_EQ(shell.page(PageLabel::tools), tools);
    ASSERT_FALSE(toolsSub.isNull());
    EXPECT_TRUE(toolsSub->isVisible());

    for (const PageLabel label : {PageLabel::dashboard, PageLabel::account}) {
        const QString name = QStringLiteral("rail.") + enumName(label);
        SCOPED_TRACE(name.toStdString());
        shell.choose(name);
        // Taken before the tab is left, as the shell can later name only the page built in its
        // place.
        QPointer<QWidget> before = shell.page(label);
        QPointer<QLabel> sub = shell.push(label, QStringLiteral("sub"));
        ASSERT_TRUE(waitUntil([&] { return sub && sub->isVisible(); }));
        shell.choose(QStringLiteral("rail.tools"));
        shell.choose(name);
        // Both must go: the page of the tab and the sub-page that was open on it. The next lines
        // then look at the new page.
        ASSERT_TRUE(waitUntil([&] { return before.isNull() && sub.isNull(); })) << "left pages are not kept";
        QWidget *after = shell.page(label);
        ASSERT_NE(after, nullptr);
        // A depth of 1 means that only the tab's own page is on its navigator.
        EXPECT_EQ(Navigator::of(after)->depth(), 1) << "it comes back without its sub-page";
    }
}

TEST(HomeShell, TheRailWidthStaysPublishedAfterTheWindowNarrows)
{
    Shell shell(1000);
    // The width is known only once the rail has been laid out, so a value above 0 is waited for.
    ASSERT_TRUE(waitUntil([&] { return shell.container.read(sideWidthProvider) > 0; }));
    const double side = shell.container.read(sideWidthProvider);
    EXPECT_EQ(side, kNavigationRailWidth);
    // What is left for the page is the window less the rail.
    EXPECT_EQ(shell.container.read(contentWidthProvider), 1000 - side);
    shell.resize(500);
    // At 500 the bottom bar stands in for the rail, yet the side width is not set back to 0. Code
    // that reads it must not take it as a sign that the rail is showing.
    EXPECT_EQ(shell.container.read(sideWidthProvider), side);
}

TEST(HomeShell, TabTextsFollowTheLabels)
{
    AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
    const QList<NavigationItem> items = Navigation::getItems();
    EXPECT_EQ(firstIndexOf(items, PageLabel::tools), 2);
    EXPECT_EQ(firstIndexOf(items, PageLabel::logs), -1);
    EXPECT_EQ(bottomBarText(PageLabel::dashboard), QStringLiteral("Home"));
    EXPECT_EQ(railText(PageLabel::tools), QStringLiteral("Tools"));
    // The new page comes in from the side of its tab while the old one leaves.
    EXPECT_DOUBLE_EQ(slideOffset(true, 1, 0.0), 1);
    EXPECT_DOUBLE_EQ(slideOffset(false, 1, 0.5), -0.5);
    EXPECT_DOUBLE_EQ(slideOffset(true, 1, 1.0), 0);
    EXPECT_DOUBLE_EQ(slideOffset(true, -1, 0.25), -0.75);
    EXPECT_DOUBLE_EQ(slideOffset(false, -1, 0.25), 0.25);
}

TEST(HomeShell, ALanguageChangeKeepsThePagesAndRetitlesThem)
{
    Shell shell(600);
    QWidget *dashboard = shell.page(PageLabel::dashboard);
    AppLocalizations::load(Locale{QStringLiteral("zh"), QString(), QStringLiteral("CN")});
    // Loading the texts does not tell the widgets. The event does: a widget passes a language
    // change on to its children, so sending it to the window reaches the whole home.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&shell.window, &change);
    settle();
    auto *bar = shell.find<NavigationDestinations>(QStringLiteral("homeBottomBar"));
    const QStringList labels = labelsOf(bar);
    EXPECT_EQ(labels, (QStringList{bottomBarText(PageLabel::dashboard), bottomBarText(PageLabel::account),
                                   bottomBarText(PageLabel::tools)}));
    // Needed beside the check above, which would also hold if the new texts had not been loaded
    // and both sides were still English.
    EXPECT_NE(labels.first(), QStringLiteral("Home"));
    EXPECT_EQ(shell.page(PageLabel::dashboard), dashboard) << "the open page stays";
    const QList<CommonAppBar *> bars = dashboard->findChildren<CommonAppBar *>();
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_EQ(bars.first()->title(), bottomBarText(PageLabel::dashboard));
    // The texts are shared by the process, so the English ones go back for the tests that follow.
    AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
}

TEST(HomeShell, OnlyTheNarrowViewSlidesBetweenTabsAndOnlyWhenAnimatedPagesAreOn)
{
    // A slide needs both the narrow view and the setting. The cases switch off one of the two at a
    // time, and each of these must go without a slide.
    struct Case {
        int width;
        bool animateToPage;
        bool slides;
    };
    for (const Case &c : {Case{600, true, true}, Case{600, false, false}, Case{1000, true, false}}) {
        SCOPED_TRACE(c.width);
        Shell shell(c.width);
        shell.container.update(appSettingProvider, [&c](AppSettingProps p) {
            p.isAnimateToPage = c.animateToPage;
            return p;
        });
        // The shell turns animations off when it is built, so they are turned on only now. With
        // the factor at 0 no slide could be seen under way.
        setAnimationFactor(1);
        shell.choose((c.width <= 600 ? QStringLiteral("bottomBar.") : QStringLiteral("rail.")) +
                     QStringLiteral("tools"));
        // Has to come right after the tap, while a slide is still running.
        EXPECT_EQ(shell.view()->isSliding(), c.slides);
        EXPECT_TRUE(waitUntil([&] { return !shell.view()->isSliding(); }, std::chrono::seconds(2)));
        // The animations go off again before the last pass over the events, which clears away the
        // page that was left. The end must be the same with a slide and without: tools is there,
        // the dashboard is not.
        setAnimationFactor(0);
        settle();
        EXPECT_NE(shell.page(PageLabel::tools), nullptr);
        EXPECT_EQ(shell.page(PageLabel::dashboard), nullptr);
    }
}
