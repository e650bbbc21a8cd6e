// The about page and the developer screen over a seeded state container.

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "models/config.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "views/about/about_view.h"
#include "views/developer/developer_view.h"
#include "widgets/frame/navigator.h"

namespace marigold::gallery {

namespace {

// Made after the page's widgets and deleted after them.
class ToolsStateHolder : public QObject {
public:
    explicit ToolsStateHolder(QObject *owner) : QObject(owner) {}
    StateContainer container;
};

// make is handed the container by reference, so the page it returns depends on the state holder
// living at least as long as the page.
template<typename MakePage>
QWidget *toolsScreen(MakePage make)
{
    // Loads English only when no localization is current, so one that was chosen earlier stays in
    // place.
    if (!AppLocalizations::hasCurrent())
        AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
    // No owner yet: the page needs the container first, and the root that will own the holder is
    // built around that page.
    auto *state = new ToolsStateHolder(nullptr);
    AppSettingProps app;
    app.developerMode = true;
    state->container.seed(appSettingProvider, app);
    auto *root = new Navigator(make(state->container));
    // From here the root deletes the holder. Joining it after the page is built puts it behind the
    // page in the root's child order.
    state->setParent(root);
    return root;
}

const GalleryEntry kAbout{QStringLiteral("about"), 210, [](const GalleryContext &) {
                              return toolsScreen([](StateContainer &c) { return new AboutView(c); });
                          }};
const GalleryEntry kDeveloper{QStringLiteral("developer"), 211, [](const GalleryContext &) {
                                  return toolsScreen([](StateContainer &c) { return new DeveloperView(c, true); });
                              }};

} // namespace

} // namespace marigold::gallery
