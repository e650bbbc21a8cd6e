// The configuration screens over a seeded state container: the network list,
// the TUN sheet over it and the DNS screen.

#include "gallery.h"

#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "models/config.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/view_providers.h"
#include "state/container.h"
#include "views/config/advanced_config_view.h"
#include "views/config/dns_list_view.h"
#include "views/config/network_rows.h"
#include "widgets/frame/navigator.h"

namespace marigold::gallery {

namespace {

// Made after the screen's widgets and parented to the root, so it is
// deleted after them.
class ConfigStateHolder : public QObject {
public:
    StateContainer container;
};

// The seeds must be in the container before page runs, as the page is built over them; the holder
// gets its parent only after the root exists.
Navigator *configScreen(const GalleryContext &context, const std::function<QWidget *(StateContainer &)> &page)
{
    if (!AppLocalizations::hasCurrent())
        AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
    auto *state = new ConfigStateHolder;
    StateContainer &c = state->container;
    c.seed(viewSizeProvider, QSizeF(context.size));
    PatchVozidConfig patch;
    patch.tun.enable = false;
    c.seed(patchVozidConfigProvider, patch);
    c.seed(overrideDnsProvider, true);
    auto *root = new Navigator(page(c));
    state->setParent(root);
    // Kept as a void pointer in a dynamic property so openTunSheet can get from the bare root
    // widget to the container; key and type must match there.
    root->setProperty("configState", QVariant::fromValue(static_cast<void *>(&c)));
    return root;
}

void openTunSheet(QWidget *root, const GalleryContext &)
{
    auto *c = static_cast<StateContainer *>(root->property("configState").value<void *>());
    // Finds the row by object name at any depth; the sheet is shown from that widget. With the row
    // or the container missing, nothing opens and the plain list is left.
    auto *anchor = root->findChild<QWidget *>(QStringLiteral("network.tun"));
    if (c && anchor)
        detachTask(showTunSheet(anchor, c), QStringLiteral("gallery tun sheet"));
}

const GalleryEntry kNetwork{QStringLiteral("network"), 210, [](const GalleryContext &context) {
                                return configScreen(context, &AdvancedConfigView::networkPage);
                            }};
// Same page as the network entry, with the sheet opened as a second step on the built root.
const GalleryEntry kTunSheet{
    QStringLiteral("network-tun-sheet"), 211,
    [](const GalleryContext &context) { return configScreen(context, &AdvancedConfigView::networkPage); },
    &openTunSheet};
// DnsView is made by its constructor, so a lambda adapts it to the function form that configScreen
// takes.
const GalleryEntry kDns{QStringLiteral("dns"), 212, [](const GalleryContext &context) {
                            return configScreen(context, [](StateContainer &c) { return new DnsView(c); });
                        }};

} // namespace

} // namespace marigold::gallery
