// The basic configuration page and the port dialog over real setting cells,
// with the kit's dialogs shown as routes on the page's navigator, and the
// stand-in core for the port that must move.

#include "views/config/config_view.h"

#include "actions/setup_action.h"
#include "l10n/app_localizations.h"
#include "managers/core_manager.h"
#include "models/app_state.h"
#include "models/config.h"
#include "models/patch_vozid_config.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/view_providers.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/setup_harness.h"
#include "views/common/setting_row.h"
#include "views/config/general/general_items.h"
#include "views/config/general/port_dialog.h"
#include "views/dialogs/qt_dialog_host.h"
#include "widgets/controls/common_radio.h"
#include "widgets/controls/common_switch.h"
#include "widgets/controls/text_field.h"
#include "widgets/frame/add_dialog.h"
#include "widgets/frame/app_bar.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/input_dialog.h"
#include "widgets/frame/navigator.h"
#include "widgets/frame/options_dialog.h"
#include "widgets/lists/input_pages.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_tile.h"
#include "widgets/theme/animation.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLayout>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;
using test::acceptsConnections;
using test::waitUntil;

namespace {

// The titles and messages the tests compare are English texts, so this locale has to be loaded
// before any of them is produced.
const Locale kConfigEnglish{QStringLiteral("en"), QString(), std::nullopt};

// Runs pending events, then the deletions asked for with deleteLater(), then whatever those
// deletions posted in turn. Outside a running event loop processEvents() leaves such deletions
// queued, so without the middle step an object waiting for its deletion could still be found as a
// child by the next lookup.
void settleConfig()
{
    QCoreApplication::processEvents();
    // The null receiver carries out the waiting deletions of every object, not just one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The page in a navigator of its own, whose routes are the window's dialogs.
struct ConfigPage : test::SetupHarness {
    // Builds the page in the order it needs: locale and settings first, then the view that shows
    // them, then the navigator around it. Without arguments the page runs signed out on default
    // settings; a test that wants the running core passes signedIn = true and calls connectCore()
    // itself.
    explicit ConfigPage(Options options = {.signedIn = false}) : SetupHarness(options)
    {
        setAnimationFactor(0);
        AppLocalizations::load(kConfigEnglish);
        // The same size as the window below, so that what is laid out from the provider agrees
        // with the widget that is drawn.
        container.set(viewSizeProvider, QSizeF(1000, 720));
        // The harness moves the mixed port to a free one for the core; without
        // a core the page starts from a fresh installation's values.
        if (!options.signedIn)
            container.set(patchVozidConfigProvider, PatchVozidConfig{});
        window.resize(1000, 720);
        view = new ConfigView(container);
        root = new Navigator(view, &window);
        root->resize(window.size());
        // Dialogs are shown as routes on this navigator, so the host must know it before the first
        // tap, and top() and depth() look for them there.
        host.setNavigator(root);
        window.show();
        settleConfig();
    }
    // Puts back the factor that the constructor set to 0. It outlives this object, so it would
    // otherwise carry over to the next test in the same process.
    ~ConfigPage() { setAnimationFactor(1); }

    // Finds a row by its object name, "config." plus the field, so row("ipv6") looks for
    // "config.ipv6". The result is null if there is no such row; tests that use it unchecked count
    // on the row being there.
    [[nodiscard]] ListItem *row(const QString &field) const
    {
        auto *part = view->findChild<SettingRow *>(QStringLiteral("config.") + field);
        return part ? part->item() : nullptr;
    }

    // Clicks the middle of the row's tile and settles, so a dialog it opens can be read on return.
    // If the row is missing, the assertion leaves only this method and the calling test goes on
    // with a failure recorded.
    void tap(const QString &field)
    {
        ListItem *item = row(field);
        ASSERT_NE(item, nullptr) << field.toStdString();
        QTest::mouseClick(item->tile(), Qt::LeftButton);
        settleConfig();
    }

    // Gives the dialog of the uppermost route if it is a D. Null covers two cases, a top route
    // that is no dialog and a dialog of another type, so it does not prove that nothing is open;
    // tests that need that compare depth() with 1.
    template<typename D>
    [[nodiscard]] D *top() const
    {
        auto *route = qobject_cast<DialogRoute *>(root->topRoute());
        return route ? qobject_cast<D *>(route->dialog()) : nullptr;
    }

    // The titles as the list shows them.
    [[nodiscard]] QStringList titles() const
    {
        QStringList out;
        QLayout *column = view->list()->widget()->layout();
        for (int i = 0; i < column->count(); ++i) {
            // For a spacer widget() is null, and both casts then give null too, so spacers and
            // other widgets are passed over while the rows keep their order.
            QWidget *part = column->itemAt(i)->widget();
            if (auto *row = qobject_cast<SettingRow *>(part))
                out.append(row->item()->tile()->title());
            else if (auto *item = qobject_cast<ListItem *>(part))
                out.append(item->tile()->title());
        }
        return out;
    }

    // Returns a copy, so a value kept from before an action can be compared with the settings
    // after it.
    [[nodiscard]] PatchVozidConfig patch() { return container.read(patchVozidConfigProvider); }

    // Null if the tap opened no port dialog, so callers assert on the result before using it.
    PortDialog *openPorts()
    {
        tap(QStringLiteral("mixedPort"));
        return top<PortDialog>();
    }

    // Members go in reverse order of declaration: the override first, then the host, then this
    // window with the widgets in it. The container belongs to the base class and outlives them
    // all, including the view that was built on it.
    QWidget window;
    QtDialogHost host;
    // Holds a reference to host and so must be declared after it; the host then exists before the
    // override and is destroyed after it.
    ServiceOverride<DialogHost> useHost{host};
    ConfigView *view = nullptr;
    Navigator *root = nullptr;
};

// All three records the page writes, to show that one write leaves the rest.
struct Written {
    PatchVozidConfig patch;
    AppSettingProps app;
    NetworkProps network;
    // Compares all three records member by member, so a stray write to any field that their own
    // comparison covers fails the test.
    bool operator==(const Written &) const = default;
};

// Hands out copies: the state read before an action can be edited into the expected state without
// touching the settings.
Written writtenIn(StateContainer &c)
{
    return {c.read(patchVozidConfigProvider), c.read(appSettingProvider), c.read(networkSettingProvider)};
}

// Picks the first option whose text matches exactly. It returns right after settling, because the
// click can close the dialog and the option pointers must not be used after that.
void chooseOption(ConfigPage &p, const QString &text)
{
    auto *dialog = p.top<OptionsDialog>();
    ASSERT_NE(dialog, nullptr);
    for (OptionRow *option : dialog->rows()) {
        if (option->text() == text) {
            option->click();
            settleConfig();
            return;
        }
    }
    FAIL() << "no option " << text.toStdString();
}

// Works on the input dialog that is already on top. A refused text leaves that dialog open, so a
// second call can submit another text into it, as the test url case does.
void submitInput(ConfigPage &p, const QString &text)
{
    auto *dialog = p.top<InputDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(text);
    dialog->submit();
    settleConfig();
}

// Needs the hosts page to be open already. It adds one entry through the page's own editor and
// then leaves the page, because the settings get the map only at that point.
void addHost(ConfigPage &p, const QString &key, const QString &value)
{
    auto *page = p.root->findChild<MapInputPage *>();
    ASSERT_NE(page, nullptr);
    // Started without being waited for, since the dialog it opens is answered by the lines that
    // follow. The empty optional asks for a new entry instead of the editing of an existing one.
    detachTask(page->openEditor(std::nullopt), QStringLiteral("add host"));
    settleConfig();
    auto *add = p.top<AddDialog>();
    ASSERT_NE(add, nullptr);
    add->keyEditor()->setText(key);
    add->valueEditor()->setText(value);
    add->submit();
    settleConfig();
    p.root->maybePop(); // leaving the page hands the map back
    settleConfig();
}

// A free port on 127.0.0.1 that the port dialog takes (the system's own
// picks lie mostly above its range).
quint16 freePortInRange()
{
    // With the limits 1024 and 49151 the span is 48127, so the candidates run from 1024 to 49150
    // and the upper limit itself is left out.
    const int span = kMaxPort - kMinPort;
    const int start = int(QRandomGenerator::global()->bounded(span));
    for (int i = 0; i < span; ++i) {
        // Starts at a random place and wraps round, so each candidate comes up once at most. With
        // start 48126, i = 0 gives 49150 and i = 1 wraps to offset 0, which is 1024.
        const quint16 candidate = quint16(kMinPort + (start + i) % span);
        QTcpServer probe;
        // Candidates below 10000 are passed over without a probe. The probe closes at the end of
        // its pass, which gives the port back before the caller uses it.
        if (candidate >= 10000 && probe.listen(QHostAddress::LocalHost, candidate))
            return candidate;
    }
    // Zero means that no port was found; the caller has to check for it.
    return 0;
}

// A port field's text typed as a user types it.
void typeInto(CommonTextField *field, const QString &text)
{
    // Key clicks add to the text that is there, so the old text has to go first. The keys then
    // arrive one by one, and a check that runs on each change sees the partial numbers as well.
    field->setText(QString());
    QTest::keyClicks(field->editor(), text);
}

} // namespace

// Compares the titles in list order first, then looks up the setting rows by field name. The
// account row is in the title list only, which is why there are 15 titles and 14 entries in the
// table.
TEST(ConfigView, AFreshInstallationShowsEveryRowInOrder)
{
    ConfigPage p;
    EXPECT_EQ(p.view->scaffold()->builtAppBar()->title(), QStringLiteral("Basic configuration"));
    EXPECT_EQ(p.titles(), (QStringList{"MARIGOLD Account", "LogLevel", "UA", "Tcp keep alive interval", "Test url",
                                       "Port", "Hosts", "IPv6", "AllowLan", "Unified delay", "Append System DNS",
                                       "Find process", "TCP concurrent", "Geo Low Memory Mode", "ExternalController"}));
    // An empty optional means that the part is not checked, not that the row must lack it.
    struct Shown {
        const char *field;
        std::optional<QString> subtitle;
        std::optional<bool> on;
    };
    // Two of the switches stand for enum values: on is FindProcessMode::always for findProcessMode
    // and GeodataLoader::memconservative for geodataLoader.
    const Shown shown[] = {
        {"logLevel", QStringLiteral("error"), {}},
        {"globalUa", QStringLiteral("Default"), {}},
        {"keepAliveInterval", QStringLiteral("30 Seconds"), {}},
        {"testUrl", QString::fromLatin1(kDefaultTestUrl), {}},
        {"mixedPort", QStringLiteral("7890"), {}},
        {"hosts", QStringLiteral("Add Hosts"), {}},
        {"ipv6", {}, false},
        {"allowLan", {}, false},
        {"unifiedDelay", {}, true},
        {"appendSystemDns", {}, false},
        {"findProcessMode", {}, true},
        {"tcpConcurrent", {}, true},
        {"geodataLoader", {}, true},
        {"externalController", {}, false},
    };
    for (const Shown &s : shown) {
        ListItem *item = p.row(QString::fromLatin1(s.field));
        ASSERT_NE(item, nullptr) << s.field;
        if (s.subtitle)
            EXPECT_EQ(item->tile()->subtitle(), *s.subtitle) << s.field;
        if (s.on) {
            // A row of another kind gives no switch, and the next line would then go through a
            // null pointer.
            ASSERT_NE(item->switchControl(), nullptr) << s.field;
            EXPECT_EQ(item->switchControl()->value(), *s.on) << s.field;
        }
    }
    test::keepScreenshot(p.window.grab().toImage(), QStringLiteral("config-view.png"));
}

// Copies all three records before the action and edits the copy into the expected state. One
// comparison afterwards then covers the field that had to change and all those that had to stay.
TEST(ConfigView, EachRowWritesOnlyItsOwnField)
{
    // act runs after the row was tapped and deals with the dialog or page that opened. expect
    // turns the state from before the tap into the one that should follow.
    struct Case {
        const char *field;
        std::function<void(ConfigPage &)> act;
        std::function<void(Written &)> expect;
    };
    // A switch row has already written its value with the tap, so nothing is left to do.
    const auto tapOnly = [](ConfigPage &) {};
    // Each switch is expected to end opposite to its default, such as ipv6 from false to true and
    // unifiedDelay from true to false. testUrl lands in the app record and appendSystemDns in the
    // network record; the other rows write to the patch record.
    const Case cases[] = {
        {"logLevel", [](ConfigPage &p) { chooseOption(p, QStringLiteral("debug")); },
         [](Written &w) { w.patch.logLevel = LogLevel::debug; }},
        {"globalUa", [](ConfigPage &p) { chooseOption(p, QStringLiteral("vozid-verge/v2.4.2")); },
         [](Written &w) { w.patch.globalUa = QStringLiteral("vozid-verge/v2.4.2"); }},
        {"keepAliveInterval", [](ConfigPage &p) { submitInput(p, QStringLiteral("45")); },
         [](Written &w) { w.patch.keepAliveInterval = 45; }},
        {"testUrl", [](ConfigPage &p) { submitInput(p, QStringLiteral("http://127.0.0.1:9/check")); },
         [](Written &w) { w.app.testUrl = QStringLiteral("http://127.0.0.1:9/check"); }},
        {"hosts", [](ConfigPage &p) { addHost(p, QStringLiteral("router.lan"), QStringLiteral("192.168.1.1")); },
         [](Written &w) { w.patch.hosts.insert(QStringLiteral("router.lan"), QStringLiteral("192.168.1.1")); }},
        {"ipv6", tapOnly, [](Written &w) { w.patch.ipv6 = true; }},
        {"allowLan", tapOnly, [](Written &w) { w.patch.allowLan = true; }},
        {"unifiedDelay", tapOnly, [](Written &w) { w.patch.unifiedDelay = false; }},
        {"appendSystemDns", tapOnly, [](Written &w) { w.network.appendSystemDns = true; }},
        {"findProcessMode", tapOnly, [](Written &w) { w.patch.findProcessMode = FindProcessMode::off; }},
        {"tcpConcurrent", tapOnly, [](Written &w) { w.patch.tcpConcurrent = false; }},
        {"geodataLoader", tapOnly, [](Written &w) { w.patch.geodataLoader = GeodataLoader::standard; }},
        {"externalController", tapOnly,
         [](Written &w) { w.patch.externalController = ExternalControllerStatus::open; }},
    };
    // Each case builds its own page, so no write or open dialog carries over to the next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        ConfigPage p;
        // Fields off their defaults, so a write that put back a default would show.
        p.container.update(patchVozidConfigProvider, [](PatchVozidConfig patch) {
            patch.mixedPort = 17890;
            patch.mode = Mode::global;
            patch.dns.enable = false;
            patch.tun.enable = true;
            return patch;
        });
        p.container.update(networkSettingProvider, [](NetworkProps network) {
            network.systemProxy = false;
            return network;
        });
        settleConfig();
        // Read after the changes above, so that they belong to the state that must survive the
        // tap.
        Written expected = writtenIn(p.container);
        c.expect(expected);
        p.tap(QString::fromLatin1(c.field));
        c.act(p);
        EXPECT_EQ(writtenIn(p.container), expected);
        EXPECT_EQ(p.root->depth(), 1) << "a dialog or page stayed open";
    }
}

TEST(ConfigView, ARowFollowsItsFieldAndTheSwitchesWriteBothWays)
{
    ConfigPage p;
    // Written elsewhere (a restored backup): the open page shows it at once.
    p.container.update(patchVozidConfigProvider, [](PatchVozidConfig patch) {
        // All four values differ from those of a fresh installation, so a row that did not follow
        // the write would still show its old state.
        patch.findProcessMode = FindProcessMode::off;
        patch.geodataLoader = GeodataLoader::standard;
        patch.externalController = ExternalControllerStatus::open;
        patch.keepAliveInterval = 12;
        return patch;
    });
    settleConfig();
    EXPECT_FALSE(p.row(QStringLiteral("findProcessMode"))->switchControl()->value());
    EXPECT_FALSE(p.row(QStringLiteral("geodataLoader"))->switchControl()->value());
    EXPECT_TRUE(p.row(QStringLiteral("externalController"))->switchControl()->value());
    EXPECT_EQ(p.row(QStringLiteral("keepAliveInterval"))->tile()->subtitle(), QStringLiteral("12 Seconds"));

    // These taps go the other way from the ones in the previous test: off to on for the first two,
    // on to off for the controller. The two tests together cover both directions of these
    // switches.
    for (const char *field : {"findProcessMode", "geodataLoader", "externalController"})
        p.tap(QString::fromLatin1(field));
    EXPECT_EQ(p.patch().findProcessMode, FindProcessMode::always);
    EXPECT_EQ(p.patch().geodataLoader, GeodataLoader::memconservative);
    EXPECT_EQ(p.patch().externalController, ExternalControllerStatus::close);
}

// Both dialogs are closed with no option clicked. For the user agent the missing answer is itself
// a value, nullopt, shown as Default; for the log level it changes nothing. A change to how a
// closed options dialog reports back therefore affects the two rows differently.
TEST(ConfigView, OptionDialogsClosedWithoutAChoiceKeepTheLevelButClearTheUserAgent)
{
    ConfigPage p;
    p.container.update(patchVozidConfigProvider, [](PatchVozidConfig patch) {
        // Not the default level, which is error, so a level that was put back to its default would
        // be noticed.
        patch.logLevel = LogLevel::warning;
        patch.globalUa = QStringLiteral("VozidforWindows/0.19.23");
        return patch;
    });
    settleConfig();
    EXPECT_EQ(p.row(QStringLiteral("globalUa"))->tile()->subtitle(), QStringLiteral("VozidforWindows/0.19.23"));

    p.tap(QStringLiteral("logLevel"));
    ASSERT_NE(p.top<OptionsDialog>(), nullptr);
    p.root->maybePop();
    settleConfig();
    EXPECT_EQ(p.patch().logLevel, LogLevel::warning);

    p.tap(QStringLiteral("globalUa"));
    auto *ua = p.top<OptionsDialog>();
    ASSERT_NE(ua, nullptr);
    // Collects every selected option instead of looking at the expected one alone, so a second
    // marked row fails the test too.
    QStringList marked;
    for (OptionRow *option : ua->rows()) {
        if (option->radio()->isSelected())
            marked.append(option->text());
    }
    EXPECT_EQ(marked, QStringList{"VozidforWindows/0.19.23"});
    p.root->maybePop();
    settleConfig();
    EXPECT_EQ(p.patch().globalUa, std::nullopt);
    EXPECT_EQ(p.row(QStringLiteral("globalUa"))->tile()->subtitle(), QStringLiteral("Default"));
}

TEST(ConfigView, TheKeepAliveCheckAndWriteReadANumberAlike)
{
    ConfigPage p;
    // A copy of the row's own check and write functions, so that both can be called without a
    // dialog. If the row held another kind of delegate, std::get would throw and the test would
    // fail here.
    const InputDelegate input = std::get<InputDelegate>(p.row(QStringLiteral("keepAliveInterval"))->delegate());
    // error is empty for a text the check accepts, and stored is empty when the write must leave
    // the setting alone.
    struct Case {
        const char *text;
        std::optional<QString> error;
        std::optional<int> stored;
    };
    // The check asks for a whole number that fits an int, not for a positive one, so 0 and -5
    // pass. Blanks around the number are ignored, which makes " 60 " store 60.
    const Case cases[] = {
        {"", QStringLiteral("Interval cannot be empty"), {}},
        {"abc", QStringLiteral("Interval must be a number"), {}},
        {"1.5", QStringLiteral("Interval must be a number"), {}},
        // Past an int: refused by the check, and never stored as a wrapped number.
        {"99999999999", QStringLiteral("Interval must be a number"), {}},
        {"0", {}, 0},
        {"-5", {}, -5},
        {" 60 ", {}, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(input.validator(text), c.error);
        // Back to 30 before each write. A refused text such as "1.5" must leave that 30, while
        // "-5" must replace it; without this step the value of the case before could be mistaken
        // for either result.
        p.container.update(patchVozidConfigProvider, [](PatchVozidConfig patch) {
            patch.keepAliveInterval = 30;
            return patch;
        });
        // The write as the dialog hands it over, also for a text it would refuse.
        input.onChanged(text);
        EXPECT_EQ(p.patch().keepAliveInterval, c.stored.value_or(30));
    }

    // Through the dialog: a refused text stays in it, and its reset stores 30 at once.
    p.tap(QStringLiteral("keepAliveInterval"));
    auto *dialog = p.top<InputDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(QStringLiteral("abc"));
    dialog->submit();
    settleConfig();
    // The same pointer shows that the dialog itself stayed, not that a new one took its place.
    EXPECT_EQ(p.top<InputDialog>(), dialog);
    EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Interval must be a number"));
    p.root->maybePop();
    settleConfig();
    p.container.update(patchVozidConfigProvider, [](PatchVozidConfig patch) {
        // Away from 30, because otherwise a reset that did nothing would look like one that
        // worked.
        patch.keepAliveInterval = 75;
        return patch;
    });
    settleConfig();
    p.tap(QStringLiteral("keepAliveInterval"));
    ASSERT_NE(p.top<InputDialog>(), nullptr);
    const QList<QWidget *> buttons = p.top<InputDialog>()->actionWidgets();
    ASSERT_FALSE(buttons.isEmpty());
    // The reset button is found by its place, first among the actions. The text check below
    // catches a change in that order.
    auto *reset = qobject_cast<QAbstractButton *>(buttons.first());
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), QStringLiteral("Reset"));
    reset->click();
    settleConfig();
    EXPECT_EQ(p.patch().keepAliveInterval, 30);
}

TEST(ConfigView, TheTestUrlMustBeAnAddressAndItsResetIsTheDefault)
{
    ConfigPage p;
    const InputDelegate input = std::get<InputDelegate>(p.row(QStringLiteral("testUrl"))->delegate());
    EXPECT_EQ(input.validator(QString()), QStringLiteral("Test url cannot be empty"));
    // The first text has no scheme. The other two have one that is not accepted, although ftp,
    // tried after the loop, is.
    for (const char *refused : {"www.example.com/generate_204", "file:///etc/hosts", "ws://127.0.0.1/x"})
        EXPECT_EQ(input.validator(QString::fromLatin1(refused)), QStringLiteral("Test url must be a url")) << refused;
    EXPECT_EQ(input.validator(QStringLiteral("ftp://127.0.0.1/x")), std::nullopt);

    p.tap(QStringLiteral("testUrl"));
    // Has no scheme, so the submit is refused: the dialog stays open with the default still
    // stored, and the next submit goes into that same dialog.
    submitInput(p, QStringLiteral("127.0.0.1/generate_204"));
    EXPECT_NE(p.top<InputDialog>(), nullptr);
    EXPECT_EQ(p.container.read(appSettingProvider).testUrl, QString::fromLatin1(kDefaultTestUrl));
    submitInput(p, QStringLiteral("http://127.0.0.1/generate_204"));
    EXPECT_EQ(p.container.read(appSettingProvider).testUrl, QStringLiteral("http://127.0.0.1/generate_204"));
    // Only the value that a reset would use is checked here; the keep-alive test presses the
    // button itself.
    EXPECT_EQ(input.resetValue, QString::fromLatin1(kDefaultTestUrl));
}

// The checks run as empty, number, range, conflict, and the first that fails gives the message.
TEST(PortDialog, FieldRulesInOrder)
{
    const QString label = QStringLiteral("Socks Port");
    // Zero is in this list, yet the text "0" gets the range message, which shows that the range is
    // checked before the conflict. "abc" names no port and must not upset the comparison.
    const QStringList others{"7890", "0", " 7891 ", "abc"};
    struct Case {
        const char *text;
        std::optional<QString> error;
    };
    // "99999999999" does not fit an int and counts as no number, not as one out of range. 1023 and
    // 49152 lie just outside the limits, 1024 and 49151 are the limits themselves.
    const Case cases[] = {
        {"", QStringLiteral("Socks Port cannot be empty")},
        {"x1", QStringLiteral("Socks Port must be a number")},
        {"99999999999", QStringLiteral("Socks Port must be a number")},
        {"1023", QStringLiteral("Socks Port must be between 1024 and 49151")},
        {"49152", QStringLiteral("Socks Port must be between 1024 and 49151")},
        {"0", QStringLiteral("Socks Port must be between 1024 and 49151")},
        {"1024", {}},
        {"49151", {}},
        {"7890", QStringLiteral("Please enter a different port")},
        // Blanks around a number, and a leading zero, name the same port.
        {"7891", QStringLiteral("Please enter a different port")},
        {"07890", QStringLiteral("Please enter a different port")},
    };
    // No ConfigPage is built here to load the locale, and the messages around the label come from
    // it.
    AppLocalizations::load(kConfigEnglish);
    for (const Case &c : cases)
        EXPECT_EQ(portFieldError(QString::fromLatin1(c.text), label, others), c.error) << c.text;
}

TEST(PortDialog, TheRangeHoldsAtBothEnds)
{
    struct Case {
        const char *text;
        bool stored;
    };
    const Case cases[] = {{"1023", false}, {"49152", false}, {"1024", true}, {"49151", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ConfigPage p;
        PortDialog *dialog = p.openPorts();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->field(0)->text(), QStringLiteral("7890"));
        // While the extra fields are hidden their zeros are not held to the range, so they do not
        // stop the two valid ports from being stored.
        EXPECT_FALSE(dialog->extraBox()->isVisible());
        typeInto(dialog->field(0), QString::fromLatin1(c.text));
        QTest::keyClick(dialog->field(0)->editor(), Qt::Key_Return); // Enter submits
        settleConfig();
        // A refused text leaves the old port: "49152" keeps 7890, while "49151" gives 49151.
        const int want = c.stored ? QString::fromLatin1(c.text).toInt() : 7890;
        EXPECT_EQ(p.patch().mixedPort, want);
        EXPECT_EQ(p.top<PortDialog>() == nullptr, c.stored);
        // The dialog may be used only if it refused the text. After a stored port it has closed,
        // and the pointer must not be followed.
        if (!c.stored)
            EXPECT_EQ(dialog->field(0)->errorText(), QStringLiteral("Mixed Port must be between 1024 and 49151"));
        else
            EXPECT_EQ(p.row(QStringLiteral("mixedPort"))->tile()->subtitle(), QString::fromLatin1(c.text));
    }
}

TEST(PortDialog, AConflictCountsHiddenFieldsAndShowsUnderBothShownOnes)
{
    ConfigPage p;
    p.container.update(patchVozidConfigProvider, [](PatchVozidConfig patch) {
        // The socks field is not shown until toggleMore(), yet its 7891 takes part in the
        // comparison.
        patch.socksPort = 7891;
        return patch;
    });
    const PatchVozidConfig before = p.patch();
    PortDialog *dialog = p.openPorts();
    ASSERT_NE(dialog, nullptr);
    // The message is there as soon as the text is typed, before any submit.
    typeInto(dialog->field(0), QStringLiteral("7891"));
    EXPECT_EQ(dialog->field(0)->errorText(), QStringLiteral("Please enter a different port"));
    EXPECT_FALSE(dialog->submit());
    settleConfig();
    EXPECT_EQ(p.patch(), before);
    EXPECT_EQ(p.top<PortDialog>(), dialog);

    // Shown: the one change marks both fields.
    dialog->toggleMore();
    typeInto(dialog->field(0), QStringLiteral("7890"));
    // The 7890 typed above ended the clash with 7891, and this one makes a new clash. Field 0 is
    // not touched again, so its message has to come from the change in field 1.
    typeInto(dialog->field(1), QStringLiteral("7890"));
    EXPECT_EQ(dialog->field(0)->errorText(), QStringLiteral("Please enter a different port"));
    EXPECT_EQ(dialog->field(1)->errorText(), QStringLiteral("Please enter a different port"));
}

TEST(PortDialog, TheExtraFieldsWithTheirZerosRefuseToBeStored)
{
    ConfigPage p;
    PortDialog *dialog = p.openPorts();
    ASSERT_NE(dialog, nullptr);
    // Kept to check that the dialog grows when the fields show and returns to exactly this height
    // when they hide.
    const int collapsed = dialog->height();
    dialog->toggleMore();
    settleConfig();
    EXPECT_TRUE(dialog->isExpanded());
    EXPECT_TRUE(dialog->extraBox()->isVisible());
    EXPECT_GT(dialog->height(), collapsed);
    for (int i = 1; i < PortDialog::kFieldCount; ++i)
        EXPECT_EQ(dialog->field(i)->text(), QStringLiteral("0"));
    test::keepScreenshot(p.window.grab().toImage(), QStringLiteral("port-dialog-expanded.png"));

    // The mixed port 7890 is valid, but each extra field now shown holds 0, which is below 1024.
    EXPECT_FALSE(dialog->submit());
    settleConfig();
    // Field 0 is the mixed port and has no entry here, so the label of field i is at i - 1: field
    // 2 is "Socks Port", at index 1.
    const QStringList labels{"Port", "Socks Port", "Redir Port", "Tproxy Port"};
    for (int i = 1; i < PortDialog::kFieldCount; ++i)
        EXPECT_EQ(dialog->field(i)->errorText(), labels[i - 1] + QStringLiteral(" must be between 1024 and 49151"));
    // The page started from a default record, so equality with a new one means that the refused
    // submit wrote nothing.
    EXPECT_EQ(p.patch(), PatchVozidConfig{});
    EXPECT_EQ(p.top<PortDialog>(), dialog);

    // Hidden again, the zeros are stored as they stand.
    dialog->toggleMore();
    settleConfig();
    EXPECT_FALSE(dialog->extraBox()->isVisible());
    EXPECT_EQ(dialog->height(), collapsed);
    typeInto(dialog->field(0), QStringLiteral("7899"));
    EXPECT_TRUE(dialog->submit());
    EXPECT_EQ(p.patch().mixedPort, 7899);
    EXPECT_EQ(p.patch().socksPort, 0);
}

TEST(PortDialog, HiddenFieldsKeepWhatWasTypedAndAHiddenWordFailsTheSubmit)
{
    ConfigPage p;
    PortDialog *dialog = p.openPorts();
    ASSERT_NE(dialog, nullptr);
    dialog->toggleMore();
    typeInto(dialog->field(1), QStringLiteral("8080"));
    // A word in the socks field, hidden again by the next call, so the submit meets a text that
    // cannot be turned into a port at all.
    typeInto(dialog->field(2), QStringLiteral("socks"));
    dialog->toggleMore();
    settleConfig();
    ASSERT_FALSE(dialog->isExpanded());

    // Nothing stored, no throw, the dialog stays, and the field with its message shows.
    EXPECT_FALSE(dialog->submit());
    settleConfig();
    EXPECT_EQ(p.patch(), PatchVozidConfig{});
    EXPECT_EQ(p.top<PortDialog>(), dialog);
    EXPECT_TRUE(dialog->isExpanded());
    EXPECT_EQ(dialog->field(2)->errorText(), QStringLiteral("Socks Port must be a number"));

    typeInto(dialog->field(2), QStringLiteral("7891"));
    dialog->toggleMore();
    // The toggle above has hidden the extra fields again, so this zero is not held to the range.
    typeInto(dialog->field(3), QStringLiteral("0"));
    EXPECT_TRUE(dialog->submit());
    settleConfig();
    const PatchVozidConfig stored = p.patch();
    // Ties each field to its setting: fields 0 to 4 are mixedPort, port, socksPort, redirPort and
    // tproxyPort. The 8080 typed before the failed submit is still there and is stored now.
    EXPECT_EQ(std::tuple(stored.mixedPort, stored.port, stored.socksPort, stored.redirPort, stored.tproxyPort),
              std::tuple(7890, 8080, 7891, 0, 0));
    EXPECT_EQ(p.top<PortDialog>(), nullptr);
}

TEST(PortDialog, ResetAsksAndOnlyAConfirmationStoresTheDefaultsWhateverTheFieldsHold)
{
    ConfigPage p;
    p.container.update(patchVozidConfigProvider, [](PatchVozidConfig patch) {
        patch.mixedPort = 20000;
        patch.socksPort = 20001;
        patch.tproxyPort = 20002;
        // Not a port, so the reset must leave it on.
        patch.allowLan = true;
        return patch;
    });
    const PatchVozidConfig before = p.patch();
    PortDialog *dialog = p.openPorts();
    ASSERT_NE(dialog, nullptr);
    // A text that a submit would refuse; the reset must work without reading the fields.
    typeInto(dialog->field(0), QStringLiteral("nonsense"));

    // A PortDialog is a CommonDialog too, so top<CommonDialog>() alone would return the port
    // dialog when no question is open. The second cast rules that out.
    const auto question = [&p]() -> CommonDialog * {
        auto *top = p.top<CommonDialog>();
        return top && !qobject_cast<PortDialog *>(top) ? top : nullptr;
    };
    // Returns right after the click has settled, since the click can close the dialog and take its
    // buttons with it.
    const auto press = [](CommonDialog *d, const QString &label) {
        for (QAbstractButton *b : d->findChildren<QAbstractButton *>()) {
            if (b->text() == label) {
                b->click();
                settleConfig();
                return;
            }
        }
        FAIL() << "no button " << label.toStdString();
    };

    dialog->resetButton()->click();
    settleConfig();
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->title(), QStringLiteral("tip"));
    press(question(), QStringLiteral("Cancel"));
    EXPECT_EQ(p.patch(), before);
    EXPECT_EQ(p.top<PortDialog>(), dialog);

    dialog->resetButton()->click();
    settleConfig();
    ASSERT_NE(question(), nullptr);
    press(question(), QStringLiteral("Confirm"));
    // Starts from the edited record and puts back the ports alone: 20000 becomes 7890, 20001 and
    // 20002 become 0, and allowLan stays true.
    PatchVozidConfig expected = before;
    expected.mixedPort = 7890;
    expected.socksPort = 0;
    expected.tproxyPort = 0;
    EXPECT_EQ(p.patch(), expected);
    // Depth 1 means that the confirmation closed the question and the port dialog beneath it.
    EXPECT_EQ(p.root->depth(), 1);
}

TEST(PortDialog, ATapOutsideStoresNothing)
{
    ConfigPage p;
    PortDialog *dialog = p.openPorts();
    ASSERT_NE(dialog, nullptr);
    // 9000 would pass every check, so a tap that submitted the dialog would show in the settings.
    typeInto(dialog->field(0), QStringLiteral("9000"));
    // Sent to the route, not to the dialog in it, and close to the route's corner so that it lands
    // outside the dialog.
    QTest::mouseClick(p.root->topRoute(), Qt::LeftButton, {}, QPoint(5, 5));
    settleConfig();
    EXPECT_EQ(p.root->depth(), 1);
    EXPECT_EQ(p.patch(), PatchVozidConfig{});
}

TEST(PortDialog, TheExtraFieldsGrowFromTheTopEasedOut)
{
    EXPECT_EQ(revealedHeight(300, 0), 0);
    EXPECT_EQ(revealedHeight(300, 1), 300);
    EXPECT_EQ(revealedHeight(300, 0.5), 225); // ease-out quadratic: 1 - (1 - t)^2
    // Progress outside 0 to 1 is held at the ends. The bare formula would give 300 * (1 - 4) =
    // -900 for -1, and 300 * (1 - 1) = 0 for 2.
    EXPECT_EQ(revealedHeight(300, -1), 0);
    EXPECT_EQ(revealedHeight(300, 2), 300);
}

TEST(PortDialog, AChangedMixedPortMovesTheRunningCoresListener)
{
    ConfigPage p({.signedIn = true});
    p.connectCore();
    // Declared after the page, so it is destroyed before the container, controller and events it
    // was given.
    CoreManager manager(p.container, *p.controller, p.events);
    // Runs the calls queued for the manager so far, before the status changes below.
    QCoreApplication::sendPostedEvents(&manager, QEvent::MetaCall);
    p.container.set(initProvider, true);
    test::runTask(p.setup().updateStatus(true));
    // The old port must answer first; otherwise its silence at the end would prove nothing.
    ASSERT_TRUE(acceptsConnections(p.port));

    const quint16 next = freePortInRange();
    ASSERT_NE(next, 0);
    PortDialog *dialog = p.openPorts();
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog->field(0), QString::number(next));
    ASSERT_TRUE(dialog->submit());
    // The running core hears of it through the debounced update, not from the page.
    p.clock.advance(1s);
    // Both ports are polled, because neither the new listener nor the end of the old one need be
    // in place when advance() returns.
    EXPECT_TRUE(waitUntil([&] { return acceptsConnections(next); }));
    EXPECT_TRUE(waitUntil([&] { return !acceptsConnections(p.port); }));
    // Undoes the start above while the manager and the page still exist.
    test::runTask(p.setup().updateStatus(false));
}
