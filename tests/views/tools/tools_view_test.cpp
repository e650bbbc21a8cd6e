// The tools hub over a state container with a real settings cell, the real
// actions and the dialog host of the tests: its rows by developer mode, the
// language row and the switch of language, the log export and the disclaimer.

#include "views/tools/tools_view.h"

#include "account/mari_account_api.h"
#include "account/mari_account_token_store.h"
#include "actions/mari_account_action.h"
#include "common/app_info.h"
#include "common/app_path.h"
#include "common/common_print.h"
#include "common/fixed_list.h"
#include "common/log_level.h"
#include "models/profile.h"
#include "net/endpoints.h"
#include "net/request.h"
#include "platform/url_opener.h"
#include "providers/account_providers.h"
#include "providers/database_providers.h"
#include "support/account_service_process.h"
#include "support/fake_credential_store.h"
#include "support/fake_scheduler.h"
#include "support/recording_opener.h"
#include "support/run_task.h"
#include "views/about/about_view.h"
#include "views/developer/developer_view.h"
#include "actions/system_action.h"
#include "l10n/app_localizations.h"
#include "managers/locale_manager.h"
#include "models/config.h"
#include "platform/picker.h"
#include "platform/system.h"
#include "providers/list_providers.h"
#include "providers/settings_providers.h"
#include "providers/view_providers.h"
#include "support/screenshot.h"
#include "support/setup_harness.h"
#include "views/common/setting_row.h"
#include "widgets/controls/common_radio.h"
#include "widgets/frame/app_bar.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/navigator.h"
#include "widgets/frame/options_dialog.h"
#include "widgets/frame/route.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"
#include "widgets/lists/list_tile.h"
#include "widgets/theme/animation.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace marigold;
using test::runTask;
using test::waitUntil;

namespace {

// The address comes in by value, so the coroutine frame owns it and may move it into the result; a
// reference could outlive the string it names.
QCoro::Task<MariEndpoint> endpointOfService(QString url)
{
    co_return MariEndpoint{std::move(url), std::nullopt};
}

const Locale kToolsEnglish{QStringLiteral("en"), QString(), std::nullopt};

// Lets everything a tap or a write has queued take effect before the test looks at the widgets.
// The order matters: the first pass runs handlers that may call deleteLater(), the middle step
// removes those objects, and the last pass handles what their destruction posted.
void settleTools()
{
    QCoreApplication::processEvents();
    // processEvents() does not deliver deferred deletes when no event loop runs around it, so they
    // are sent explicitly. The null receiver means the deletes of every object in this thread.
    // Without this, replaced widgets would still be found by findChild().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Puts a ToolsView inside a Navigator in a real window, over the container of the harness. The
// container belongs to the base and the window is a member, so the window is destroyed first,
// while the container still exists. The cells are filled before the view is built, so its first
// build already shows the seeded state.
struct Hub : test::SetupHarness {
    struct Seed {
        bool developerMode = false;
        std::optional<QString> locale{};
        int width = 1000;
        // Runs before the page reads anything (seeds of the cells).
        std::function<void(StateContainer &)> before{};
    };

    explicit Hub(Seed seed) : SetupHarness(Options{.signedIn = false})
    {
        // The animation factor and the loaded texts are process-wide, not part of the container;
        // the destructor sets both back for the next test.
        setAnimationFactor(0);
        AppLocalizations::load(kToolsEnglish);
        container.update(appSettingProvider, [&seed](AppSettingProps p) {
            p.developerMode = seed.developerMode;
            p.locale = seed.locale;
            return p;
        });
        // The size cell and the window are set separately and must agree. At a width of 600, for
        // example, the view mode read from the container is mobile, and the window has to be just
        // as narrow.
        container.set(viewSizeProvider, QSizeF(seed.width, 720));
        // The hook is optional, and calling an empty std::function throws. It runs after the
        // settings are written and before ToolsView exists, so providers seeded here are in place
        // for the first read.
        if (seed.before)
            seed.before(container);
        window.resize(seed.width, 720);
        view = new ToolsView(container);
        root = new Navigator(view, &window);
        root->resize(window.size());
        window.show();
        settleTools();
    }
    // A default argument on the other constructor would need the member initializers of Seed
    // before Hub is complete, which compilers reject. In an initializer list the class counts as
    // complete, so delegation works.
    Hub() : Hub(Seed{}) {}
    ~Hub()
    {
        // Runs even when a failed ASSERT leaves the test early, so a test that switched to Chinese
        // cannot leave its texts to the next one, which compares English strings.
        AppLocalizations::load(kToolsEnglish);
        setAnimationFactor(1);
    }

    // Writes the cell directly instead of tapping a row, so the hub must notice the change by
    // itself. On return the rows have been rebuilt and can be listed.
    void developerMode(bool on)
    {
        container.update(appSettingProvider, [on](AppSettingProps p) {
            p.developerMode = on;
            return p;
        });
        settleTools();
    }

    // The list as it reads: "# " before a section title, then row titles.
    [[nodiscard]] QStringList listed() const
    {
        QStringList out;
        QLayout *column = view->content()->layout();
        // Follows the layout order, which is the order on screen, whereas findChildren() would
        // follow the object tree. An item without a widget, such as a spacer, gives null; both
        // casts accept null, so it is skipped, as is a widget that is neither header nor row.
        for (int i = 0; i < column->count(); ++i) {
            QWidget *part = column->itemAt(i)->widget();
            if (auto *header = qobject_cast<ListHeader *>(part))
                out.append(QStringLiteral("# ") + header->title());
            else if (ListItem *item = itemOf(part))
                out.append(item->tile()->title());
        }
        return out;
    }

    // The column mixes two kinds of row: a SettingRow that wraps its ListItem, and a bare
    // ListItem. Both come out as the ListItem; null or another widget gives null.
    static ListItem *itemOf(QWidget *part)
    {
        if (auto *row = qobject_cast<SettingRow *>(part))
            return row->item();
        return qobject_cast<ListItem *>(part);
    }

    // Finds a row by object name, so "about" looks for "tools.about" and works in whatever
    // language the titles are. It searches anew on each call, because a pointer kept from before a
    // rebuild may name a deleted row.
    [[nodiscard]] ListItem *row(const QString &name) const
    {
        QWidget *part = view->content()->findChild<QWidget *>(QStringLiteral("tools.") + name);
        return part ? itemOf(part) : nullptr;
    }

    void tap(const QString &name)
    {
        ListItem *item = row(name);
        // A failed ASSERT returns from tap() only, not from the test that called it. The test then
        // goes on without the click, so its next check is likely to fail as well.
        ASSERT_NE(item, nullptr) << name.toStdString();
        QTest::mouseClick(item->tile(), Qt::LeftButton);
        settleTools();
    }

    // Null has two meanings here: the top route is not a dialog, or it is a dialog of another
    // kind. Tests check the result before they use it.
    [[nodiscard]] OptionsDialog *optionsDialog() const
    {
        auto *route = qobject_cast<DialogRoute *>(root->topRoute());
        return route ? qobject_cast<OptionsDialog *>(route->dialog()) : nullptr;
    }

    // Returns a copy, so a value kept before an action can be compared with the settings after it.
    [[nodiscard]] AppSettingProps settings() { return container.read(appSettingProvider); }

    QWidget window;
    ToolsView *view = nullptr;
    Navigator *root = nullptr;
};

// The texts of the rows and titles of the options dialog that are marked.
QStringList markedOptions(const OptionsDialog *dialog)
{
    // Collects each marked row instead of stopping at the first, so two marks at once, or none,
    // show up in the comparison.
    QStringList out;
    for (const OptionRow *row : dialog->rows()) {
        if (row->radio()->isSelected())
            out.append(row->text());
    }
    return out;
}

// The English titles in screen order. The tests compare the whole list, so a row that is added,
// moved or renamed in the hub must be changed here too.
const QStringList kSettingRows{QStringLiteral("# Settings"),      QStringLiteral("MARIGOLD Account"),
                               QStringLiteral("Auto launch"),     QStringLiteral("AutoRun"),
                               QStringLiteral("TUN"),
                               QStringLiteral("Language"),        QStringLiteral("Theme"),
                               QStringLiteral("Check for updates"), QStringLiteral("Diagnostic Logs"),
                               QStringLiteral("About")};

} // namespace

TEST(ToolsView, DeveloperModeAddsTheDisclaimerAndTheAdvancedSectionAndKeepsTheScrollPosition)
{
    Hub h;
    EXPECT_EQ(h.listed(), kSettingRows);
    EXPECT_EQ(h.view->scaffold()->builtAppBar()->title(), QStringLiteral("Settings"));
    test::keepScreenshot(h.window.grab().toImage(), QStringLiteral("tools-hub.png"));

    h.developerMode(true);
    QStringList withDeveloper = kSettingRows;
    // The disclaimer has no header before it, so it joins the end of the Settings section after
    // About; the rows after "# Advanced" make up the second section.
    withDeveloper << QStringLiteral("Disclaimer") << QStringLiteral("# Advanced")
                  << QStringLiteral("Basic configuration") << QStringLiteral("Advanced configuration")
                  << QStringLiteral("Enable Proxy")
                  << QStringLiteral("Backup and Restore") << QStringLiteral("Hotkey Management")
                  << QStringLiteral("Developer mode");
    EXPECT_EQ(h.listed(), withDeveloper);
    test::keepScreenshot(h.window.grab().toImage(), QStringLiteral("tools-hub-developer.png"));

    // A rebuild (here a change of language) leaves the list where the user scrolled it.
    QScrollBar *bar = h.view->list()->verticalScrollBar();
    // setValue() clamps to the maximum. If the content were not at least this much taller than the
    // viewport, the bar would never reach 120 and the later comparison would say nothing about the
    // rebuild.
    ASSERT_GT(bar->maximum(), 120);
    bar->setValue(120);
    QEvent change(QEvent::LanguageChange);
    // QWidget passes a language change on to its children, so sending it to the window reaches the
    // hub. The texts stay English; only the rebuild matters here.
    QApplication::sendEvent(&h.window, &change);
    settleTools();
    // The bar is fetched through the view again, since the rebuild could have replaced the list it
    // belonged to.
    EXPECT_EQ(h.view->list()->verticalScrollBar()->value(), 120);

    h.developerMode(false);
    EXPECT_EQ(h.listed(), kSettingRows);
}

TEST(ToolsView, SwitchRowsFollowTheirFieldWhoeverWritesIt)
{
    Hub h;
    ListItem *launch = h.row(QStringLiteral("autoLaunch"));
    ASSERT_NE(launch, nullptr);
    QTest::mouseClick(launch->tile(), Qt::LeftButton);
    settleTools();
    EXPECT_TRUE(h.settings().autoLaunch);
    // The tray flips the same field: the row follows, and its next tap writes the opposite.
    h.container.update(appSettingProvider, [](AppSettingProps p) {
        p.autoLaunch = false;
        p.autoRun = true;
        return p;
    });
    settleTools();
    // The row is looked up again after the outside write, and the switch value is read from its
    // delegate, which is what the row displays.
    EXPECT_FALSE(std::get<SwitchDelegate>(h.row(QStringLiteral("autoLaunch"))->delegate()).value);
    EXPECT_TRUE(std::get<SwitchDelegate>(h.row(QStringLiteral("autoRun"))->delegate()).value);
    // The outside write set autoRun to true, so the tap must store false. A row that toggled a
    // private copy, still false, would store true here. The other field has to stay untouched.
    h.tap(QStringLiteral("autoRun"));
    EXPECT_FALSE(h.settings().autoRun);
    EXPECT_FALSE(h.settings().autoLaunch);
}

TEST(ToolsView, TheLanguageRowShowsTheStoredLocaleAndMarksOnlyAnOption)
{
    // One stored locale with the subtitle and the marked options it should give. No stored locale
    // counts as the option Default. "de" is not offered, so the row shows the bare code and the
    // dialog marks nothing, not even Default.
    struct Case {
        std::optional<QString> stored;
        QString subtitle;
        QStringList marked;
    };
    for (const Case &c : {Case{std::nullopt, QStringLiteral("Default"), {QStringLiteral("Default")}},
                          Case{QStringLiteral("de"), QStringLiteral("de"), {}},
                          Case{QStringLiteral("zh_CN"), QStringLiteral("Simplified Chinese"),
                               {QStringLiteral("Simplified Chinese")}},
                          Case{QStringLiteral("ja"), QStringLiteral("Japanese"), {QStringLiteral("Japanese")}}}) {
        SCOPED_TRACE(c.subtitle.toStdString());
        // A fresh hub per case, with the locale stored before the view is built, so this checks
        // the first build and not a reaction to a change.
        Hub h({.locale = c.stored});
        ListItem *row = h.row(QStringLiteral("language"));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->tile()->subtitle(), c.subtitle);
        h.tap(QStringLiteral("language"));
        OptionsDialog *dialog = h.optionsDialog();
        ASSERT_NE(dialog, nullptr);
        QStringList options;
        for (const OptionRow *option : dialog->rows())
            options.append(option->text());
        // The order matters beyond this test: the test that picks a language clicks the row at
        // index 4, which is Simplified Chinese. The parentheses keep the commas in the braces from
        // splitting the macro arguments.
        EXPECT_EQ(options, (QStringList{"Default", "English", "Japanese", "Russian", "Simplified Chinese"}));
        EXPECT_EQ(markedOptions(dialog), c.marked);
        h.root->pop();
        settleTools();
    }
}

TEST(ToolsView, ChoosingALanguageRetranslatesTheOpenScreensAtOnceAndKeepsTheOpenPage)
{
    Hub h({.locale = QStringLiteral("de")});
    // The callback stands in for the locales of the system and offers English only, so Default
    // resolves to English on any machine. The last checks of this test depend on that.
    LocaleManager locales(h.container, nullptr, [] { return QList<Locale>{kToolsEnglish}; });
    // A page opened from the hub stays open across the change.
    h.tap(QStringLiteral("about"));
    ASSERT_EQ(h.root->depth(), 2);
    // Kept for its address: the same pointer on top at the end shows that the page was
    // retranslated in place and not closed and opened again.
    QWidget *about = h.root->topRoute();
    ASSERT_NE(about, nullptr);

    // The language row is on the hub below; its dialog opens on the same navigator.
    ListItem *language = h.row(QStringLiteral("language"));
    ASSERT_NE(language, nullptr);
    // The item is tapped directly and not by a mouse click, because the about page lies over the
    // hub at this point.
    language->tap();
    settleTools();
    OptionsDialog *dialog = h.optionsDialog();
    ASSERT_NE(dialog, nullptr);
    // Index 4 is the fifth option, Simplified Chinese, stored as zh_CN.
    QTest::mouseClick(dialog->rows()[4], Qt::LeftButton);
    settleTools();
    EXPECT_EQ(h.settings().locale, QStringLiteral("zh_CN"));

    const QString settings = currentAppLocalizations().settings();
    // The checks below compare with the texts loaded now. Were those still English, they would
    // pass without any switch, so this first proves that the language changed.
    EXPECT_NE(settings, QStringLiteral("Settings"));
    EXPECT_EQ(h.view->scaffold()->builtAppBar()->title(), settings);
    EXPECT_EQ(h.listed().first(), QStringLiteral("# ") + settings);
    EXPECT_EQ(h.row(QStringLiteral("language"))->tile()->subtitle(), currentAppLocalizations().zh_CN());
    ASSERT_EQ(h.root->depth(), 2) << "the about page is still open";
    EXPECT_EQ(h.root->topRoute(), about);
    const QList<CommonAppBar *> bars = about->findChildren<CommonAppBar *>();
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_EQ(bars.first()->title(), currentAppLocalizations().about());
    test::keepScreenshot(h.window.grab().toImage(), QStringLiteral("tools-about-zh.png"));
    h.root->pop();
    settleTools();
    test::keepScreenshot(h.window.grab().toImage(), QStringLiteral("tools-hub-zh.png"));

    // Closing the dialog without a choice counts as Default.
    h.tap(QStringLiteral("language"));
    // Makes sure the dialog is on top before the pop; otherwise the pop would act on some other
    // route.
    ASSERT_NE(h.optionsDialog(), nullptr);
    h.root->pop();
    settleTools();
    EXPECT_EQ(h.settings().locale, std::nullopt);
    EXPECT_EQ(h.view->scaffold()->builtAppBar()->title(), QStringLiteral("Settings"));
    EXPECT_EQ(h.row(QStringLiteral("language"))->tile()->subtitle(), QStringLiteral("Default"));
}

TEST(ToolsView, DiagnosticLogsSayWhetherTheyWereSaved)
{
    Hub h;
    const QString target = h.home.path() + QStringLiteral("/exported.log");
    QString answer;
    QString suggested;
    // The second callback takes the place of the save dialog: it records the suggested path and
    // returns the answer set at that moment. Both variables are captured by reference, so the test
    // changes the outcome by assigning to answer between taps.
    picker().setDialogs({}, [&](const QString &path) {
        suggested = path;
        return answer;
    });

    // An empty list still gives a file.
    answer = target;
    h.tap(QStringLiteral("diagnosticLogs"));
    // The export ends after the tap has returned, so the test waits for its notice. The expected
    // count grows from 1 to 2, which keeps the first notice from being taken for the second.
    ASSERT_TRUE(waitUntil([&] { return h.dialogs.notices.size() == 1; }));
    EXPECT_EQ(h.dialogs.notices.last(), QStringLiteral("Diagnostic logs exported"));
    EXPECT_TRUE(QFileInfo(suggested).fileName().startsWith(QStringLiteral("MARIGOLD_")));
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(QFileInfo(target).size(), 0);

    answer.clear();
    h.tap(QStringLiteral("diagnosticLogs"));
    ASSERT_TRUE(waitUntil([&] { return h.dialogs.notices.size() == 2; }));
    EXPECT_EQ(h.dialogs.notices.last(), QStringLiteral("Diagnostic logs export canceled"));
    // picker() outlives the test while the callback refers to its local variables, so the callback
    // is removed before they go out of scope.
    picker().setDialogs({}, {});
}

TEST(ToolsView, DisclaimerAgreeChangesNothingAndExitQuits)
{
    Hub h({.developerMode = true});
    QList<int> terminated;
    QWidget window;
    systemUtil().setWindow(&window);
    // Records the exit code instead of ending the process, which would take the test run with it.
    // The watchdog is replaced by one that does nothing for the same run.
    systemUtil().setTerminate([&](int code) { terminated.append(code); });
    systemAction(h.container).setWatchdog([](std::chrono::milliseconds) {});
    const AppSettingProps before = h.settings();

    // The script holds the answers for the coming dialogs, so the disclaimer is answered with
    // Agree as soon as it opens.
    h.dialogs.script = {QStringLiteral("Agree")};
    h.tap(QStringLiteral("disclaimer"));
    ASSERT_EQ(h.dialogs.dialogs.size(), 1);
    EXPECT_EQ(h.dialogs.dialogs[0].title, QStringLiteral("Disclaimer"));
    EXPECT_FALSE(h.dialogs.dialogs[0].dismissible);
    EXPECT_EQ(h.settings(), before);
    EXPECT_FALSE(systemAction(h.container).isExiting());

    h.dialogs.script = {QStringLiteral("Exit")};
    h.tap(QStringLiteral("disclaimer"));
    // Exit runs asynchronously, so the test waits for the recorded code. The comparison then also
    // shows that the application was ended once, with code 0.
    ASSERT_TRUE(waitUntil([&] { return !terminated.isEmpty(); }));
    EXPECT_EQ(terminated, QList<int>{0});
    // These hooks belong to a process-wide object and refer to local variables of this test, so
    // they are cleared before it returns.
    systemUtil().setTerminate({});
    systemUtil().setWindow(nullptr);
}

TEST(DeveloperModeDetector, FiveTapsInARowRunTheCallbackAndAPauseStartsTheCountAgain)
{
    test::FakeScheduler clock;
    int enabled = 0;
    struct Case {
        const char *name;
        QList<int> bursts; // taps less than 1 s apart; a pause of 1 s between bursts
        int callbacks;
    };
    // In "4, pause, 5" the pause drops the first four, so the nine taps give one callback. In "10"
    // the count starts over after the fifth tap, which gives two. In "4, pause, 1" five taps are
    // not enough, because they are not in a row.
    for (const Case &c : {Case{"4, pause, 1", {4, 1}, 0}, Case{"4, pause, 5", {4, 5}, 1}, Case{"10", {10}, 2},
                          Case{"5, pause, 4", {5, 4}, 1}}) {
        SCOPED_TRACE(c.name);
        enabled = 0;
        DeveloperModeDetector detector(new QWidget, clock, [&] { ++enabled; });
        for (int burst : c.bursts) {
            for (int i = 0; i < burst; ++i) {
                detector.handleTap();
                // The clock stops 1 ms short of the pause after each tap. Ten taps thus span
                // almost ten seconds and still count as one row, so the second has to be measured
                // from the latest tap and not from the first.
                clock.advance(std::chrono::milliseconds(999));
            }
            // With the 999 ms after the last tap this makes 1001 ms, just past the pause, so the
            // next burst starts from zero.
            clock.advance(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(enabled, c.callbacks);
    }
    // Leaving with taps counted drops the pending reset with the detector.
    {
        DeveloperModeDetector detector(new QWidget, clock, [&] { ++enabled; });
        detector.handleTap();
        detector.handleTap();
    }
    // Two seconds is well past the pause. A reset that was still scheduled would run here, on a
    // detector that no longer exists.
    clock.advance(std::chrono::seconds(2));
}

TEST(AboutView, FiveQuickTapsOnTheHeaderTurnDeveloperModeOnAndTheHubGrowsBehindIt)
{
    Hub h;
    // Declared before the override that refers to it, so it is destroyed after the override.
    test::RecordingOpener opener;
    ServiceOverride<UrlOpener> useOpener{opener};
    h.tap(QStringLiteral("about"));
    auto *about = h.root->topRoute()->findChild<AboutView *>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->findChild<QLabel *>(QStringLiteral("aboutName"))->text(), QStringLiteral("MARIGOLD"));
    EXPECT_EQ(about->findChild<QLabel *>(QStringLiteral("aboutVersion"))->text(), packageInfoOfThisBuild().version);
    test::keepScreenshot(h.window.grab().toImage(), QStringLiteral("about.png"));

    DeveloperModeDetector *detector = about->detector();
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(detector, Qt::LeftButton);
    EXPECT_FALSE(h.settings().developerMode);
    // The keyboard taps too.
    detector->setFocus(Qt::TabFocusReason);
    // The fifth tap comes from the keyboard, so it completes the row only if it shares one count
    // with the four mouse clicks.
    QTest::keyClick(detector, Qt::Key_Space);
    settleTools();
    EXPECT_TRUE(h.settings().developerMode);
    EXPECT_EQ(h.dialogs.notices, QStringList{QStringLiteral("Developer mode is enabled.")});

    // Again with it on: the tip again, the settings as they were.
    const AppSettingProps on = h.settings();
    // The count began again after the callback, so it takes another five taps. The notice count
    // goes from 1 to 2 and the settings stay equal to the copy.
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(detector, Qt::LeftButton);
    EXPECT_EQ(h.dialogs.notices.size(), 2);
    EXPECT_EQ(h.settings(), on);

    // The web site only after Go.
    h.dialogs.script = {QStringLiteral("Cancel"), QStringLiteral("Go")};
    // The first click is answered with Cancel and the second with Go: two dialogs, but a single
    // opened address, which must be the one the dialog showed.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(about->findChild<ListItem *>(QStringLiteral("about.website"))->tile(), Qt::LeftButton);
        settleTools();
    }
    ASSERT_EQ(h.dialogs.dialogs.size(), 2);
    EXPECT_EQ(h.dialogs.dialogs[0].title, QStringLiteral("External link"));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].toString(), h.dialogs.dialogs[0].message);

    h.root->pop();
    settleTools();
    EXPECT_TRUE(h.listed().contains(QStringLiteral("# Advanced")));
    EXPECT_TRUE(h.listed().contains(QStringLiteral("Disclaimer")));
}

TEST(DeveloperView, OffersTheCrashTestOnlyBeforeReleaseAndActsOnlyOnConfirm)
{
    auto keyring = std::make_shared<test::FakeCredentialStore>();
    // Declared before the hub because the container gets only the raw pointer; the store therefore
    // outlives the hub. It is created inside the hook, when the harness base has been constructed
    // and before the view reads the provider.
    std::unique_ptr<MariAccountTokenStore> tokens;
    Hub h({.developerMode = true, .before = [&](StateContainer &c) {
               tokens = std::make_unique<MariAccountTokenStore>(keyring, appPath().homeDirPath() + "/.token");
               c.seed(mariAccountTokenStoreProvider, tokens.get());
           }});
    runTask(tokens->write(QStringLiteral("live-token")));
    for (bool preRelease : {false, true}) {
        SCOPED_TRACE(preRelease);
        DeveloperView page(h.container, preRelease);
        QStringList titles;
        for (ListItem *row : page.findChildren<ListItem *>()) {
            // Only rows named with this prefix count, so other list items inside the page do not
            // get into the comparison.
            if (row->objectName().startsWith(QStringLiteral("developer.")))
                titles.append(row->tile()->title());
        }
        QStringList expected{"Message test", "Logs test", "Clear Data", "Prune cache"};
        // Index 2 puts the crash test between "Logs test" and "Clear Data"; the other rows keep
        // their order.
        if (preRelease)
            expected.insert(2, QStringLiteral("Crash test"));
        EXPECT_EQ(titles, expected);
    }

    DeveloperView page(h.container, false);
    page.resize(600, 700);
    page.show();
    settleTools();
    test::keepScreenshot(page.grab().toImage(), QStringLiteral("developer.png"));
    const auto press = [&](const QString &name) {
        QTest::mouseClick(page.findChild<ListItem *>(QStringLiteral("developer.") + name)->tile(), Qt::LeftButton);
        settleTools();
    };
    press(QStringLiteral("messageTest"));
    EXPECT_EQ(h.dialogs.notices, QStringList{QStringLiteral("This is a message.")});

    // Cancel and a closed question leave everything as it was.
    h.dialogs.script = {QStringLiteral("Cancel"), std::nullopt};
    press(QStringLiteral("clearData"));
    press(QStringLiteral("clearData"));
    ASSERT_EQ(h.dialogs.dialogs.size(), 2);
    EXPECT_EQ(h.dialogs.dialogs[0].message, QStringLiteral("Are you sure you want to clear all data?"));
    // The token was written before the page opened, so reading it back shows that neither answer
    // started the clearing.
    EXPECT_EQ(runTask(tokens->read()), QStringLiteral("live-token")) << "nothing was cleared";
    EXPECT_FALSE(systemAction(h.container).isExiting());
    EXPECT_TRUE(h.settings().developerMode);
}

TEST(DeveloperView, TheLogsTestKeepsExactlyTheThousandTestLines)
{
    Hub h({.developerMode = true});
    // Begins with 200 older lines in a list that holds 1000. The test adds 1000, so 1200 lines
    // compete for the room and the 200 oldest must go, leaving "[0]" as the first line.
    FixedList<Log> kept(1000);
    for (int i = 0; i < 200; ++i)
        kept.add(Log::app(QStringLiteral("earlier %1").arg(i)));
    h.container.set(logsProvider, kept);
    DeveloperView page(h.container, false);
    QTest::mouseClick(page.findChild<ListItem *>(QStringLiteral("developer.logsTest"))->tile(), Qt::LeftButton);
    const QList<Log> lines = h.container.read(logsProvider).list();
    ASSERT_EQ(lines.size(), 1000);
    for (int i = 0; i < 1000; ++i) {
        // The closing bracket is part of the prefix, so "[1]" does not match a line that starts
        // with "[10]".
        const QString number = QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
        ASSERT_TRUE(lines[i].payload.startsWith(number)) << lines[i].payload.toStdString();
        // What follows the number is random text, so only its length is checked: 20 to 200
        // characters.
        const qsizetype random = lines[i].payload.size() - number.size();
        ASSERT_GE(random, 20);
        ASSERT_LE(random, 200);
        EXPECT_EQ(lines[i].logLevel, LogLevel::info);
    }
}

TEST(DeveloperView, SwitchingDeveloperModeOffKeepsTheScreenAndTheHubLosesItsAdvancedSection)
{
    Hub h({.developerMode = true});
    h.tap(QStringLiteral("developer"));
    ASSERT_EQ(h.root->depth(), 2);
    auto *page = h.root->topRoute()->findChild<DeveloperView *>();
    ASSERT_NE(page, nullptr);
    auto *row = page->findChild<SettingRow *>(QStringLiteral("developer.switch"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->item()->tile(), Qt::LeftButton);
    settleTools();
    EXPECT_FALSE(h.settings().developerMode);
    // Reads the same row pointer as before the tap: the developer screen stays open and its switch
    // shows the new value, though the hub below loses the section that led here.
    EXPECT_FALSE(std::get<SwitchDelegate>(row->item()->delegate()).value);
    EXPECT_EQ(h.root->depth(), 2);
    h.root->pop();
    settleTools();
    EXPECT_EQ(h.listed(), kSettingRows);
}

TEST(ToolsView, ExportedLogsHoldNoTokenPasswordOrSubscriptionAddress)
{
    test::AccountServiceProcess service;
    ASSERT_TRUE(service.start()) << service.errorOutput().toStdString();
    // The service presents its own certificate, so this must come before the first request to it.
    trustExtraCertificate(readEndpoints(service.endpointsFile()));
    MariAccountApi::Options options;
    // The address is copied into the lambda, which may be called at any time while the API object
    // lives.
    options.endpoint = [url = service.url()] { return endpointOfService(url); };
    MariAccountApi api(std::move(options));
    auto keyring = std::make_shared<test::FakeCredentialStore>();
    std::unique_ptr<MariAccountTokenStore> tokens;
    // The API object and the token store are declared before the hub and handed over as raw
    // pointers, so they live longer than the container that holds them.
    Hub h({.before = [&](StateContainer &c) {
        tokens = std::make_unique<MariAccountTokenStore>(keyring, appPath().homeDirPath() + QStringLiteral("/.token"));
        c.seed(mariAccountApiProvider, &api);
        c.seed(mariAccountTokenStoreProvider, tokens.get());
    }});
    h.connectCore();
    // Every application log line goes into the list, as after start-up.
    commonPrint().attach([&h](LogLevel level, const QString &payload, const QDateTime &) {
        Log line;
        line.logLevel = level;
        line.payload = payload;
        Logs(h.container).add(std::move(line));
    });
    const QString password = service.value("password");
    ASSERT_TRUE(runTask(mariAccountAction(h.container).loginAndSync(service.value("email"), password)));
    // A login that returned true does not yet mean that the sync is done. Both conditions are
    // needed: a sync time has been recorded and nothing is loading any more.
    const auto synced = [&] {
        const MariAccountState &state = h.container.read(mariAccountStateProvider);
        return state.lastSyncAt.has_value() && !state.isLoading;
    };
    ASSERT_TRUE(waitUntil(synced));
    const std::optional<QString> token = runTask(tokens->read());
    ASSERT_TRUE(token);
    const std::optional<Profile> managed = getProfile(h.container.read(profilesProvider),
                                                      h.container.read(mariAccountStateProvider).managedProfileId);
    // The address must not be empty, because contains() is true for an empty string and the check
    // on the exported text would then fail for no real reason.
    ASSERT_TRUE(managed && !managed->url.isEmpty());
    EXPECT_TRUE(h.row(QStringLiteral("account"))->tile()->subtitle().value_or(QString()).startsWith(service.value("email")));

    const QString target = h.home.path() + QStringLiteral("/exported.log");
    picker().setDialogs({}, [&](const QString &) { return target; });
    h.tap(QStringLiteral("diagnosticLogs"));
    ASSERT_TRUE(waitUntil([&] { return !h.dialogs.notices.isEmpty(); }));
    commonPrint().detach();
    picker().setDialogs({}, {});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString exported = QString::fromUtf8(file.readAll());
    // Without this, an empty export would pass the checks below, since it cannot contain anything.
    EXPECT_GT(exported.count(QLatin1Char('\n')), 0) << "the sign-in and the sync left lines";
    EXPECT_FALSE(exported.contains(*token));
    EXPECT_FALSE(exported.contains(password));
    EXPECT_FALSE(exported.contains(managed->url));
    const QUrl subscription(managed->url);
    // The query is searched for separately, since it could appear in a line without the rest of
    // the address. An empty one is left out, as contains() would report it as found.
    if (!subscription.query().isEmpty())
        EXPECT_FALSE(exported.contains(subscription.query()));
    service.terminate();
}

TEST(ToolsView, ANarrowWindowGrowsTheOpenedPageOutOfItsRow)
{
    Hub h({.developerMode = true, .width = 600});
    ASSERT_EQ(h.container.read(viewModeProvider), ViewMode::mobile);
    // Each pair is the name of a row and the object name of the page it must open. The row "theme"
    // leads to a placeholder page.
    for (const auto &[row, page] : {std::pair{"about", "aboutView"}, std::pair{"developer", "developerView"},
                                    std::pair{"theme", "placeholderPage"}}) {
        SCOPED_TRACE(row);
        h.tap(QString::fromLatin1(row));
        ASSERT_TRUE(waitUntil([&] { return h.root->depth() == 2; }));
        EXPECT_NE(h.root->topRoute()->findChild<QWidget *>(QString::fromLatin1(page)), nullptr);
        h.root->pop();
        settleTools();
        // The next tap needs the hub alone on the navigator, so the loop waits until the popped
        // page is gone.
        ASSERT_TRUE(waitUntil([&] { return h.root->depth() == 1; }));
    }
}

TEST(ToolsView, CheckForUpdatesIsTheUsersOwnCheckAndSaysHowItEnded)
{
    test::AccountServiceProcess service;
    ASSERT_TRUE(service.start()) << service.errorOutput().toStdString();
    trustExtraCertificate(readEndpoints(service.endpointsFile()));
    Request::Options options;
    options.updateManifestUrl = service.url() + QStringLiteral("/manifest.json");
    Request request(options);
    // Comes before the hub, so the hub finds this request object from the start and is destroyed
    // before the override ends.
    ServiceOverride<Request> useRequest{request};
    // A failed automatic check says nothing; the user's says that it failed.
    service.setFaults({{"manifest", {{"status", 500}}}});
    Hub h;
    h.dialogs.script = {QStringLiteral("Confirm")};
    h.tap(QStringLiteral("checkUpdate"));
    // The answer comes from another process, so the dialog appears some time after the tap.
    ASSERT_TRUE(waitUntil([&] { return !h.dialogs.dialogs.isEmpty(); }));
    EXPECT_EQ(h.dialogs.dialogs[0].title, QStringLiteral("Check for updates"));
    EXPECT_EQ(h.dialogs.dialogs[0].message, QStringLiteral("Failed to check for updates"));
    service.terminate();
}
