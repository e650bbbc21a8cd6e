// The home shell and the dashboard over a seeded state container.

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "models/config.h"
#include "models/mari_account.h"
#include "providers/account_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "views/home/home_page.h"
#include "widgets/frame/navigator.h"

namespace marigold::gallery {

namespace {

// The defaults describe a signed-out, stopped app on the dashboard, and an entry names only what
// differs. Designated initializers must follow the order of declaration, so moving a field here
// can break the entries below.
struct Seed {
    bool signedIn = false;
    bool running = false;
    bool developer = false;
    bool showLabel = false;
    PageLabel page = PageLabel::dashboard;
};

QWidget *homeScreen(const GalleryContext &context, const Seed &seed)
{
    // Screens read their texts; a host that loaded none gets English.
    if (!AppLocalizations::hasCurrent())
        AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
    // Starts without a parent because the root can't be built until the container has been seeded;
    // the root takes it over at the end.
    auto *state = new ContainerHolder(nullptr);
    StateContainer &c = state->container;
    // All seeding happens before buildHome, so the first build already finds these values.
    c.seed(viewSizeProvider, QSizeF(context.size));
    c.seed(currentPageLabelProvider, seed.page);
    c.seed(coreStatusProvider, CoreStatus::connected);
    MariAccountState account;
    // Set in either case, so that a signed-out seed means an account state that is settled, not
    // one still waiting to be initialized.
    account.initialized = true;
    account.isLoggedIn = seed.signedIn;
    c.seed(mariAccountStateProvider, account);
    // Without a run the provider is not seeded at all and keeps its own initial value.
    if (seed.running)
        c.seed(runTimeProvider, std::optional<qint64>(90'000));
    AppSettingProps app;
    app.developerMode = seed.developer;
    app.showLabel = seed.showLabel;
    c.seed(appSettingProvider, app);
    auto *root = new Navigator(buildHome(c, homeTabs(c)));
    // The screen reads from the container, so the two must live equally long. As a child of the
    // root the holder is deleted with it, and the caller has only the root to look after.
    state->setParent(root);
    return root;
}

// Empty braces take every default of Seed. The lambda is there because an entry's build function
// gets the context alone.
const GalleryEntry kHome{QStringLiteral("home"), 200,
                         [](const GalleryContext &context) { return homeScreen(context, {}); }};
const GalleryEntry kHomeRunning{QStringLiteral("home-running"), 201, [](const GalleryContext &context) {
                                    return homeScreen(context, {.signedIn = true, .running = true, .developer = true,
                                                                .showLabel = true});
                                }};
const GalleryEntry kHomeTools{QStringLiteral("home-tools"), 202, [](const GalleryContext &context) {
                                  return homeScreen(context, {.signedIn = true, .page = PageLabel::tools});
                              }};
// Differs from the entry before it only in developer mode, so the two can be compared for what
// that setting adds to the tools page.
const GalleryEntry kHomeToolsDeveloper{
    QStringLiteral("home-tools-developer"), 203, [](const GalleryContext &context) {
        return homeScreen(context, {.signedIn = true, .developer = true, .page = PageLabel::tools});
    }};

} // namespace

} // namespace marigold::gallery
