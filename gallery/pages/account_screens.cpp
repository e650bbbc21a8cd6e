// The account page signed out and signed in, and its dialogs, over a seeded
// state container.

#include "gallery.h"

#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "models/mari_account.h"
#include "providers/account_providers.h"
#include "views/account/mari_account_dialogs.h"
#include "views/account/mari_account_page.h"
#include "widgets/controls/text_field.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/navigator.h"

namespace marigold::gallery {

namespace {

// Gives the account page four gallery entries fed from fixed data, so no real sign-in is needed to
// show a state. An AccountSeed picks the account state, and accountScreen puts it in a new
// container and builds the page over it under a Navigator. The two entries with a dialog get that
// root back in a second step, find the container through a property on the root and open the
// dialog on the top route.
enum class AccountSeed { signedOut, signedIn, signInFailed };

MariAccountState seededAccount(AccountSeed seed)
{
    MariAccountState account;
    account.initialized = true;
    if (seed == AccountSeed::signInFailed)
        account.error = QStringLiteral("Incorrect email or password");
    // Signed out and failed sign-in both leave here with email and subscription unset; the failed
    // one differs only by its error text.
    if (seed != AccountSeed::signedIn)
        return account;
    account.isLoggedIn = true;
    account.email = QStringLiteral("demo@marigold.test");
    account.lastSyncAt = QDateTime(QDate(2026, 12, 18), QTime(9, 30));
    MariSubscribe subscribe;
    subscribe.email = *account.email;
    // These are 2^29, 2^30 and 100 times 2^30, so u and d together make 1.5 percent of
    // transferEnable.
    subscribe.u = 536'870'912;
    subscribe.d = 1'073'741'824;
    subscribe.transferEnable = 107'374'182'400;
    subscribe.expiredAt = QDateTime(QDate(2027, 6, 30), QTime(12, 0)).toSecsSinceEpoch();
    subscribe.plan.name = QStringLiteral("Pro");
    account.subscribe = subscribe;
    return account;
}

constexpr auto kContainerProperty = "accountScreenContainer";

Navigator *accountScreen(AccountSeed seed)
{
    if (!AppLocalizations::hasCurrent())
        AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
    // Made without a parent because the page needs the container before the root exists; parented
    // to the root afterwards, it lives as long as the root.
    auto *state = new ContainerHolder(nullptr);
    state->container.seed(mariAccountStateProvider, seededAccount(seed));
    auto *root = new Navigator(new MariAccountPage(state->container));
    state->setParent(root);
    root->setProperty(kContainerProperty, QVariant::fromValue(quintptr(&state->container)));
    return root;
}

void openOver(QWidget *root, CommonDialog *dialog)
{
    auto *navigator = qobject_cast<Navigator *>(root);
    detachTask(showDialogRoute(navigator->topRoute(), dialog), QStringLiteral("gallery"));
}

// Works only on a root made by accountScreen: the type read here must be the quintptr stored
// there, and the reference holds only while the root lives.
StateContainer &containerOf(QWidget *root)
{
    return *reinterpret_cast<StateContainer *>(root->property(kContainerProperty).value<quintptr>());
}

const GalleryEntry kAccount{QStringLiteral("account"), 210,
                            [](const GalleryContext &) { return accountScreen(AccountSeed::signedOut); }};
const GalleryEntry kAccountSignedIn{QStringLiteral("account-signed-in"), 211,
                                    [](const GalleryContext &) { return accountScreen(AccountSeed::signedIn); }};
const GalleryEntry kAccountSignInError{
    QStringLiteral("account-sign-in-error"), 212,
    [](const GalleryContext &) { return accountScreen(AccountSeed::signInFailed); },
    [](QWidget *root, const GalleryContext &) {
        auto *dialog = new MariAccountLoginDialog(containerOf(root), QStringLiteral("demo@marigold.test"));
        dialog->passwordField()->setText(QStringLiteral("not-the-password")); // drawn masked
        openOver(root, dialog);
    }};
const GalleryEntry kAccountManage{
    QStringLiteral("account-manage"), 213,
    [](const GalleryContext &) { return accountScreen(AccountSeed::signedIn); },
    [](QWidget *root, const GalleryContext &) { openOver(root, new MariAccountManageDialog(containerOf(root))); }};

} // namespace

} // namespace marigold::gallery
