// The basic configuration page and its port dialog over a seeded state container.

#include "gallery.h"

#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "models/config.h"
#include "models/mari_account.h"
#include "models/patch_vozid_config.h"
#include "providers/account_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/view_providers.h"
#include "state/container.h"
#include "views/config/config_view.h"
#include "views/config/general/port_dialog.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/navigator.h"

namespace marigold::gallery {

namespace {

// Keeps the container until the screen is gone: made after the screen's
// widgets, it is deleted after them.
class ConfigScreenState : public QObject {
public:
    explicit ConfigScreenState(QObject *owner) : QObject(owner)
    {
        setObjectName(QStringLiteral("basicConfigScreenState"));
    }
    StateContainer container;
};

QWidget *basicConfigScreen(const GalleryContext &context)
{
    if (!AppLocalizations::hasCurrent())
        AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
    auto *state = new ConfigScreenState(nullptr);
    StateContainer &c = state->container;
    c.seed(viewSizeProvider, QSizeF(context.size));
    MariAccountState account;
    account.initialized = true;
    account.isLoggedIn = true;
    account.email = QStringLiteral("ada@example.com");
    c.seed(mariAccountStateProvider, account);
    PatchVozidConfig patch;
    patch.logLevel = LogLevel::info;
    patch.globalUa = QStringLiteral("vozid-verge/v2.4.2");
    patch.socksPort = 7891;
    c.seed(patchVozidConfigProvider, patch);
    auto *root = new Navigator(new ConfigView(c));
    state->setParent(root);
    return root;
}

void openPorts(QWidget *root, const GalleryContext &)
{
    auto *navigator = qobject_cast<Navigator *>(root);
    auto *state = dynamic_cast<ConfigScreenState *>(
        root->findChild<QObject *>(QStringLiteral("basicConfigScreenState"), Qt::FindDirectChildrenOnly));
    auto *dialog = new PortDialog(state->container);
    // Opened with the extra fields shown, so it is laid out at its full height at once.
    dialog->toggleMore();
    detachTask(showDialogRoute(navigator->topRoute(), dialog), QStringLiteral("gallery"));
}

const GalleryEntry kBasicConfig{QStringLiteral("config"), 205, &basicConfigScreen};
const GalleryEntry kBasicConfigPorts{QStringLiteral("config-ports"), 206, &basicConfigScreen, &openPorts};

} // namespace

} // namespace marigold::gallery
