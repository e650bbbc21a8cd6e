// The account page, its settings row and the account dialogs against the real
// account service, the stand-in core and the window's own dialog host.

#include "views/account/mari_account_page.h"

#include "account/mari_account_api.h"
#include "account/mari_account_token_store.h"
#include "actions/mari_account_action.h"
#include "l10n/app_localizations.h"
#include "net/endpoints.h"
#include "providers/account_providers.h"
#include "providers/runtime_providers.h"
#include "support/account_service_process.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/setup_harness.h"
#include "views/account/account_parts.h"
#include "views/account/mari_account_dialogs.h"
#include "views/dashboard/start_button.h"
#include "views/dialogs/qt_dialog_host.h"
#include "widgets/controls/common_button.h"
#include "widgets/controls/text_field.h"
#include "widgets/frame/navigator.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_tile.h"
#include "widgets/theme/animation.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

// A namespace of its own: the sources of one unity batch share their anonymous namespace.
namespace marigold::account_screens_test {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;

namespace {

// The URL comes in by value so the coroutine frame owns its own copy, which it can then move into
// the endpoint.
QCoro::Task<MariEndpoint> serviceAt(QString url)
{
    co_return MariEndpoint{std::move(url), std::nullopt};
}

// processEvents() does not deliver the DeferredDelete events that deleteLater() posts, so these
// are sent by hand between the two passes. The second pass handles what the deletions posted in
// turn. This does not wait for the network; answers from the service need waitUntil().
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// An ASSERT in a helper only returns from the helper: a null or disabled button is recorded as a
// failure and no click is sent, but the calling test goes on.
void click(QAbstractButton *button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

// A line edit selects its whole content when focus arrives by Tab, so the keys replace older text
// instead of adding to it. A field that already has the focus gets no new focus event and
// therefore no selection.
void type(CommonTextField *field, const QString &text)
{
    field->editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field->editor(), text);
}

// Reads the real text even where the echo mode masks it on screen. The cast is unchecked, so the
// field's editor must be a QLineEdit.
QString lineText(CommonTextField *field)
{
    return qobject_cast<QLineEdit *>(field->editor())->text();
}

// The page and a start button beside it, on the window's navigator, over a
// container whose account action talks to the real service; short messages
// land in `notices`.
struct Screens : test::SetupHarness {
    // If the service does not start, this returns early with `root`, `page` and `start` still
    // null, so `started` has to be checked before anything else is used. The providers are seeded
    // before the page and the start button are built on the container.
    Screens() : SetupHarness(Options{.signedIn = false})
    {
        setAnimationFactor(0);
        AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
        started = service.start();
        if (!started)
            return;
        trustExtraCertificate(readEndpoints(service.endpointsFile()));
        MariAccountApi::Options options;
        // A plain lambda that calls a coroutine, not a coroutine itself: the captured URL is
        // copied into serviceAt()'s frame, so the task does not depend on the lambda staying
        // alive.
        options.endpoint = [url = service.url()] { return serviceAt(url); };
        api = std::make_unique<MariAccountApi>(std::move(options));
        // The container is given raw pointers; `api` and `tokens` remain owned by this struct.
        container.seed(mariAccountApiProvider, api.get());
        container.seed(mariAccountTokenStoreProvider, &tokens);
        host.setMessageQueue([this](const QString &text, const std::optional<NotifierAction> &) { notices << text; });

        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        page = new MariAccountPage(container);
        start = new StartButton(container);
        row->addWidget(page, 1);
        row->addWidget(start, 0, Qt::AlignBottom);
        window.resize(1000, 720);
        root = new Navigator(body, &window);
        root->resize(window.size());
        host.setNavigator(root);
        window.show();
        // A widget reports hasFocus() only inside the active window, and the tests check which
        // field has the cursor.
        QApplication::setActiveWindow(&window);
        settle();
    }
    // The navigator goes first, so its pages and dialogs are destroyed while the container and the
    // dialog host they use still exist. After a failed start `root` is null and the delete does
    // nothing.
    ~Screens()
    {
        // Answers the service still owes land before the state goes.
        delete root;
        service.terminate();
        // The condition is never true, so this simply runs the event loop for the full 300 ms.
        waitUntil([] { return false; }, 300ms);
        // The animation factor is global to the process, so it is put back for the tests that run
        // after this one.
        setAnimationFactor(1);
    }

    MariAccountAction &account() { return mariAccountAction(container); }
    [[nodiscard]] const MariAccountState &state() { return container.read(mariAccountStateProvider); }
    [[nodiscard]] QString email() const { return service.value("email"); }
    [[nodiscard]] QString password() const { return service.value("password"); }
    // Counts how often the text occurs in everything the service has written to its error output
    // since it started. The number only grows, so a test either compares it with an earlier count
    // or relies on the fixture's fresh service.
    [[nodiscard]] int requests(const QString &route) const
    {
        return int(QString::fromUtf8(service.errorOutput()).count(route));
    }

    // Signs in and waits for the sync that follows.
    void signIn()
    {
        // A test may sign in more than once; from the second time on the core is already
        // connected.
        if (container.read(coreStatusProvider) != CoreStatus::connected)
            connectCore();
        // Taken before the login, because only a rise in the count proves a new sync. If an
        // earlier sign-in left it at 1, the wait below ends at 2, not at once.
        const int syncs = requests(QStringLiteral("getSubscribe"));
        ASSERT_TRUE(runTask(account().loginAndSync(email(), password())));
        // Both halves are needed: the request can show up in the service's output before its
        // answer is handled here, and isLoading alone could be false before the sync has begun.
        ASSERT_TRUE(waitUntil([&] { return requests(QStringLiteral("getSubscribe")) > syncs && !state().isLoading; }));
        settle();
    }

    // The dialog on top of the window, if it is one of that kind.
    template<typename T>
    T *dialog() const
    {
        // A route that is already popped may still be on its way out, so it counts as no dialog. A
        // top route of another kind gives null through the cast.
        Route *top = root->topRoute();
        return top && !top->isPopped() ? qobject_cast<T *>(top->content()) : nullptr;
    }
    template<typename T = QAbstractButton>
    T *find(const QString &name) const
    {
        return window.findChild<T *>(name);
    }
    // The name must exist, as a missing row is not checked for. Clicks go to the tile inside the
    // list item, which is the button.
    QAbstractButton *row(const QString &name) const { return find<ListItem>(name)->tile(); }

    bool started = false;
    test::AccountServiceProcess service;
    std::unique_ptr<MariAccountApi> api;
    // `home` belongs to the base class, which is constructed before this member, so its path can
    // be used here.
    MariAccountTokenStore tokens{std::make_shared<test::FakeCredentialStore>(), home.path() + QStringLiteral("/.token")};
    QtDialogHost host;
    // Declared after `host` because it refers to it; members are destroyed in reverse order, so
    // the override ends before the host does.
    ServiceOverride<DialogHost> useHost{host};
    QStringList notices;
    QWidget window;
    Navigator *root = nullptr;
    MariAccountPage *page = nullptr;
    StartButton *start = nullptr;
};

// The usage is split unevenly, and the download takes the remainder so that the sum is exact: 5
// gives u = 1 and d = 4. Code that showed only one of the two, or doubled one, would give a wrong
// total.
MariSubscribe subscribeOf(qint64 used, qint64 quota, qint64 expiredAt = 0, QString plan = {})
{
    MariSubscribe s;
    s.u = used / 3;
    s.d = used - s.u;
    s.transferEnable = quota;
    s.expiredAt = expiredAt;
    s.plan.name = std::move(plan);
    return s;
}

} // namespace

TEST(AccountTexts, FiguresAndTheSubtitleLeaveOutWhatSaysNothing)
{
    AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
    EXPECT_EQ(accountTrafficText(std::nullopt), "-");
    // Without a quota the usage is left out too, even though 1.5 GB has been used.
    EXPECT_EQ(accountTrafficText(subscribeOf(1'610'612'736, 0)), "-");
    // The units are binary: 1,610,612,736 is 1.5 × 1024³ and 107,374,182,400 is 100 × 1024³. The
    // ".0" of a whole number is dropped.
    EXPECT_EQ(accountTrafficText(subscribeOf(1'610'612'736, 107'374'182'400)), "1.5GB / 100GB");
    EXPECT_EQ(accountExpireText(std::nullopt), "No expiration");
    EXPECT_EQ(accountExpireText(subscribeOf(0, 0, 0)), "No expiration");
    const qint64 newYear = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    // The expected day is worked out in local time, so the test holds in any time zone: west of
    // UTC, midnight UTC on 1 January 2025 still falls on 31 December 2024.
    EXPECT_EQ(accountExpireText(subscribeOf(0, 0, newYear)),
              QDateTime::fromSecsSinceEpoch(newYear).date().toString(Qt::ISODate));
    EXPECT_EQ(accountPlanText(subscribeOf(0, 0, 0, QStringLiteral("  Pro "))), "Pro");
    EXPECT_EQ(accountPlanText(subscribeOf(0, 0, 0, QStringLiteral("  "))), "-");
    EXPECT_EQ(accountDateText(std::nullopt), "-");

    // Left at its defaults: until `initialized` is set, the subtitle speaks of restoring and not
    // of being signed out.
    MariAccountState restoring;
    MariAccountState signedOut;
    signedOut.initialized = true;
    MariAccountState bare = signedOut;
    bare.isLoggedIn = true;
    // No e-mail, no plan name and no quota: each part of the subtitle drops out, which leaves the
    // plain "Signed in" even though 5 bytes are used.
    bare.subscribe = subscribeOf(5, 0);
    MariAccountState full = bare;
    full.email = QStringLiteral("demo@marigold.test");
    full.subscribe = subscribeOf(1'610'612'736, 107'374'182'400, 0, QStringLiteral("Pro"));
    // Copied from `full` so that the quota is the only difference; the traffic part must vanish
    // together with its separator.
    MariAccountState noQuota = full;
    noQuota.subscribe->transferEnable = 0;
    struct Case {
        const char *name;
        MariAccountState state;
        const char *subtitle;
    };
    for (const Case &c : {Case{"restoring", restoring, "Restoring sign-in"},
                          Case{"signed out", signedOut, "Not signed in"},
                          Case{"nothing known", bare, "Signed in"},
                          Case{"everything", full, "demo@marigold.test · Pro · 1.5GB / 100GB"},
                          Case{"no quota", noQuota, "demo@marigold.test · Pro"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(accountSubtitle(c.state), QString::fromUtf8(c.subtitle));
    }
}

// Runs without the account service: each step writes a state straight into the provider and then
// settles, so the page and the settings row show exactly that state. The later steps change one
// copy of the state and set it again.
TEST(AccountPage, ShowsTheFiguresAndWaitsWhileRestoringOrRefreshing)
{
    test::SetupHarness h{test::SetupHarness::Options{.signedIn = false}};
    setAnimationFactor(0);
    AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
    MariAccountPage page(h.container);
    MariAccountSettingItem item(h.container);
    page.resize(600, 900);
    page.show();
    settle();

    // Restoring: the placeholder's button waits, the row says so.
    h.container.set(mariAccountStateProvider, MariAccountState{});
    settle();
    CommonButton *signIn = page.placeholder()->signInButton();
    EXPECT_TRUE(page.placeholder()->isVisible());
    EXPECT_FALSE(signIn->isEnabled());
    EXPECT_TRUE(signIn->isBusy());
    EXPECT_EQ(signIn->text(), "Restoring sign-in");
    EXPECT_EQ(item.tile()->subtitle(), "Restoring sign-in");

    MariAccountState account;
    account.initialized = true;
    account.isLoggedIn = true;
    account.email = QStringLiteral("demo@marigold.test");
    account.subscribe = subscribeOf(1'610'612'736, 107'374'182'400, 0, QStringLiteral("Pro"));
    account.error = QStringLiteral("Subscription sync failed");
    h.container.set(mariAccountStateProvider, account);
    settle();
    ASSERT_TRUE(page.accountList()->isVisible());
    // Rows are found by position in child order: 0 is the summary, 2 the traffic, 3 the expiry and
    // 4 the last sync. A row inserted among them shifts these numbers. A row without a subtitle
    // reads as an empty string.
    auto subtitleOf = [&](int index) {
        const QList<ListItem *> rows = page.accountList()->findChildren<ListItem *>();
        return rows.at(index)->tile()->subtitle().value_or(QString());
    };
    EXPECT_EQ(subtitleOf(0), "demo@marigold.test · Pro · 1.5GB / 100GB");
    EXPECT_EQ(subtitleOf(2), "1.5GB / 100GB");
    EXPECT_EQ(subtitleOf(3), "No expiration");
    EXPECT_EQ(subtitleOf(4), "-") << "never synced";
    auto *error = page.findChild<AccountErrorRow *>(QStringLiteral("accountError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Subscription sync failed");
    test::keepScreenshot(page.grab().toImage(), QStringLiteral("account-signed-in-error.png"));

    // A quota of 0 reads "-", and the summary leaves the traffic out.
    account.subscribe->transferEnable = 0;
    account.error.reset();
    h.container.set(mariAccountStateProvider, account);
    settle();
    EXPECT_EQ(subtitleOf(2), "-");
    EXPECT_EQ(subtitleOf(0), "demo@marigold.test · Pro");
    EXPECT_FALSE(error->isVisible());

    // While a sync runs the service rows take no taps and the refresh row spins.
    account.isLoading = true;
    h.container.set(mariAccountStateProvider, account);
    settle();
    auto *refresh = page.findChild<ListItem *>(QStringLiteral("accountRefresh"));
    EXPECT_EQ(refresh->tile()->title(), "Refreshing");
    // The idle row ends in an icon view; while loading, another widget has to take its place. With
    // a QByteArray on one side the class names are compared as text, not as pointers.
    EXPECT_NE(refresh->tile()->trailing()->metaObject()->className(), QByteArray("marigold::CommonIconView"));
    for (const char *name : {"accountRefresh", "accountChangePassword", "accountLogout"})
        EXPECT_FALSE(page.findChild<ListItem *>(QString::fromUtf8(name))->tile()->isEnabled()) << name;
    EXPECT_TRUE(item.tile()->isEnabled()) << "the settings row stays tappable";
    page.hide();
    setAnimationFactor(1);
}

// Each test gets its own service process and container, so request counts start from zero and can
// be compared with exact numbers.
class AccountScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        s = std::make_unique<Screens>();
        // A fatal failure here keeps the test body from running, which matters because the widget
        // pointers are null when the start failed. TearDown() still runs.
        ASSERT_TRUE(s->started) << s->service.errorOutput().toStdString();
        // Ends the restoring phase. The credential store is new, so the tests begin signed out.
        runTask(s->account().restoreSession());
        settle();
    }
    void TearDown() override { s.reset(); }

    std::unique_ptr<Screens> s;
};

TEST_F(AccountScreens, SignInThroughTheDialogChecksTheFieldsAndStaysOpenOnAWrongPassword)
{
    ASSERT_EQ(s->start->text(), "Sign in to start");
    s->connectCore();
    test::keepScreenshot(s->window.grab().toImage(), QStringLiteral("account-signed-out.png"));

    // The start button leads to the sign-in.
    click(s->start);
    auto *login = s->dialog<MariAccountLoginDialog>();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->emailField()->editor()->hasFocus()) << "nothing given: typing starts at the e-mail";
    auto *password = qobject_cast<QLineEdit *>(login->passwordField()->editor());
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // Nothing is sent while a field is wrong.
    click(login->submitButton());
    EXPECT_EQ(login->emailField()->errorText(), "Please enter your email");
    EXPECT_EQ(login->passwordField()->errorText(), "Please enter your password");
    type(login->emailField(), QStringLiteral("nobody"));
    type(login->passwordField(), QStringLiteral("wrong-password"));
    // The password is filled in now, so the malformed address alone has to hold the request back.
    click(login->submitButton());
    EXPECT_EQ(login->emailField()->errorText(), "Email format is invalid");
    EXPECT_EQ(s->requests(QStringLiteral("auth/login")), 0);

    // A wrong password: the service's message, and the dialog keeps what was typed.
    login->emailField()->setText(QStringLiteral("  ") + s->email() + QStringLiteral(" "));
    // Return in the password field must submit just as the button does.
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return s->requests(QStringLiteral("auth/login")) == 1 && !s->state().isLoading; }));
    settle();
    // The same pointer, so the dialog stayed open and was not closed and replaced by a new one.
    ASSERT_EQ(s->dialog<MariAccountLoginDialog>(), login);
    EXPECT_FALSE(login->errorLabel()->isHidden());
    EXPECT_FALSE(login->errorLabel()->text().isEmpty());
    EXPECT_EQ(login->errorLabel()->text(), s->state().error.value_or(QString()));
    // The spaces around the address are still there: trimming applies to what is sent, not to what
    // the field shows.
    EXPECT_EQ(login->emailField()->text(), QStringLiteral("  ") + s->email() + QStringLiteral(" "));
    EXPECT_EQ(lineText(login->passwordField()), "wrong-password");
    EXPECT_TRUE(login->submitButton()->isEnabled());
    EXPECT_FALSE(s->notices.join(u'|').contains(QStringLiteral("wrong-password")));
    test::keepScreenshot(s->window.grab().toImage(), QStringLiteral("account-sign-in-error.png"));

    // The right one, with the e-mail trimmed: signed in, the dialog gone.
    login->passwordField()->setText(s->password());
    // Turns null by itself when the dialog is destroyed, so the deletion can be checked without
    // touching `login` again.
    QPointer<MariAccountLoginDialog> gone(login);
    click(login->submitButton());
    ASSERT_TRUE(waitUntil([&] { return s->state().isLoggedIn && s->dialog<MariAccountLoginDialog>() == nullptr; }));
    EXPECT_EQ(s->state().email, s->email());
    // The dialog stops being the top one as soon as its route is popped, while the widget lives
    // until its deferred deletion. Each try calls settle() because that delivers it.
    ASSERT_TRUE(waitUntil([&] { settle(); return gone.isNull(); })) << "the dialog and its fields are gone";
    // Being signed in is not yet being synced: `lastSyncAt` is filled in by the sync that follows
    // the login.
    ASSERT_TRUE(waitUntil([&] { return s->state().lastSyncAt.has_value() && !s->state().isLoading; }));
    settle();
    EXPECT_TRUE(s->page->accountList()->isVisible());
    EXPECT_EQ(s->start->text(), "Enable Proxy");
    for (const QString &line : std::as_const(s->logLines))
        EXPECT_FALSE(line.contains(s->password())) << line.toStdString();
    test::keepScreenshot(s->window.grab().toImage(), QStringLiteral("account-signed-in.png"));
}

TEST_F(AccountScreens, AGivenEmailPutsTheCursorInThePasswordAndCancelAnswersFalse)
{
    // The optional tells "no answer yet" from an answer of false. It is shared with the coroutine
    // so that it outlives a test that returns early while the dialog is still open.
    auto answer = std::make_shared<std::optional<bool>>();
    auto watch = [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
        *out = co_await std::move(task);
    };
    // The task is detached because the dialog answers only after the test has clicked in it;
    // waiting for the result here would never get to that click.
    detachTask(watch(showMariAccountLoginDialog(&s->container, QPointer<QWidget>(s->page), s->email()), answer),
               QStringLiteral("test"));
    settle();
    auto *login = s->dialog<MariAccountLoginDialog>();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->emailField()->text(), s->email());
    EXPECT_TRUE(login->passwordField()->editor()->hasFocus());
    EXPECT_TRUE(lineText(login->passwordField()).isEmpty());
    click(login->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    EXPECT_EQ(*answer, false);
    EXPECT_EQ(s->requests(QStringLiteral("auth/login")), 0);
}

TEST_F(AccountScreens, ChangePasswordRefusesAMismatchStaysThroughEscapeAndARejectionThenSignsInAgain)
{
    s->signIn();
    click(s->row(QStringLiteral("accountChangePassword")));
    auto *change = s->dialog<MariAccountChangePasswordDialog>();
    ASSERT_NE(change, nullptr);

    // A confirmation that differs by a trailing space is refused here.
    type(change->oldPasswordField(), QStringLiteral("wrong-old-password"));
    type(change->newPasswordField(), QStringLiteral("a-new-password"));
    // Passwords are compared exactly, without the trimming that the e-mail gets.
    type(change->confirmField(), QStringLiteral("a-new-password "));
    click(change->submitButton());
    EXPECT_EQ(change->confirmField()->errorText(), "New passwords do not match");
    EXPECT_EQ(s->requests(QStringLiteral("changePassword")), 0);

    // Neither Escape nor a back request closes it.
    QTest::keyClick(change->confirmField()->editor(), Qt::Key_Escape);
    // maybePop() asks the route, which may refuse; this dialog does.
    s->root->maybePop();
    settle();
    ASSERT_EQ(s->dialog<MariAccountChangePasswordDialog>(), change);

    // A wrong current password: the service's message, the fields as they were.
    change->confirmField()->setText(QStringLiteral("a-new-password"));
    click(change->submitButton());
    // Exactly one request: the mismatch above sent none, so this one comes from the second submit.
    ASSERT_TRUE(waitUntil([&] { return s->requests(QStringLiteral("changePassword")) == 1 && !s->state().isLoading; }));
    settle();
    ASSERT_EQ(s->dialog<MariAccountChangePasswordDialog>(), change);
    EXPECT_EQ(change->errorLabel()->text(), "The old password is wrong");
    EXPECT_FALSE(change->errorLabel()->isHidden());
    EXPECT_TRUE(change->submitButton()->isEnabled());
    EXPECT_EQ(lineText(change->oldPasswordField()), "wrong-old-password");
    EXPECT_EQ(lineText(change->newPasswordField()), "a-new-password");
    EXPECT_EQ(lineText(change->confirmField()), "a-new-password");
    EXPECT_TRUE(s->state().isLoggedIn);

    // The right one: changed, signed out, told so, and asked to sign in again.
    change->oldPasswordField()->setText(s->password());
    click(change->submitButton());
    MariAccountLoginDialog *login = nullptr;
    // Several steps lie between the submit and the new dialog, so each try settles and looks
    // again. `login` is set by the try that succeeds.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        login = s->dialog<MariAccountLoginDialog>();
        return login != nullptr;
    }));
    EXPECT_TRUE(s->notices.contains(QStringLiteral("Password changed. Please sign in again.")));
    EXPECT_FALSE(s->state().isLoggedIn);
    EXPECT_EQ(login->emailField()->text(), s->email());
    EXPECT_TRUE(login->passwordField()->editor()->hasFocus());
    EXPECT_TRUE(lineText(login->passwordField()).isEmpty()) << "no password is carried over";
    EXPECT_EQ(s->start->text(), "Sign in to start");

    type(login->passwordField(), QStringLiteral("a-new-password"));
    click(login->submitButton());
    // Signing in with the new password shows that the service itself took the change, not only the
    // local state.
    ASSERT_TRUE(waitUntil([&] { return s->state().isLoggedIn; })) << "the new password signs in";
}

TEST_F(AccountScreens, SignOutFromThePageSaysSoWhileTheManageDialogOnlyCloses)
{
    s->signIn();
    MariAccountSettingItem item(s->container);
    // Putting the row inside the page places it in the real window, and since setParent() hides a
    // widget it has to be shown again. The row is a local declared after the fixture's objects, so
    // it is destroyed first and leaves the page before the page deletes its children.
    item.setParent(s->page);
    item.show();
    settle();

    // The manage dialog: the figures, a refresh that says it worked, a sign-out that just closes.
    click(item.tile());
    auto *manage = s->dialog<MariAccountManageDialog>();
    ASSERT_NE(manage, nullptr);
    // Lines go by position: 0 is the e-mail and 4 the last sync.
    EXPECT_EQ(manage->lines().at(0)->value(), s->email());
    EXPECT_EQ(manage->lines().at(4)->value(), accountDateText(s->state().lastSyncAt));
    click(manage->findChild<QAbstractButton *>(QStringLiteral("manageRefresh")));
    ASSERT_TRUE(waitUntil([&] { return s->notices.contains(QStringLiteral("Sync successful")); }));
    settle();
    ASSERT_EQ(s->dialog<MariAccountManageDialog>(), manage) << "a refresh keeps it open";
    click(manage->findChild<QAbstractButton *>(QStringLiteral("manageLogout")));
    ASSERT_TRUE(waitUntil([&] { return !s->state().isLoggedIn; }));
    settle();
    EXPECT_EQ(s->dialog<MariAccountManageDialog>(), nullptr);
    // This also gives the wait at the end its meaning: as the message has not appeared so far,
    // only the sign-out from the page can produce it.
    EXPECT_FALSE(s->notices.contains(QStringLiteral("Signed out")));

    // Signed out, the row opens the sign-in instead.
    click(item.tile());
    ASSERT_NE(s->dialog<MariAccountLoginDialog>(), nullptr);
    // Closes the dialog so that the page is on top again for the clicks below.
    click(s->dialog<MariAccountLoginDialog>()->cancelButton());

    // From the page's own row: told so, and the start button asks for a sign-in.
    s->signIn();
    ASSERT_EQ(s->start->text(), "Enable Proxy");
    click(s->row(QStringLiteral("accountLogout")));
    ASSERT_TRUE(waitUntil([&] { return s->notices.contains(QStringLiteral("Signed out")); }));
    settle();
    EXPECT_EQ(s->start->text(), "Sign in to start");
    EXPECT_TRUE(s->page->placeholder()->isVisible());
}

} // namespace marigold::account_screens_test
