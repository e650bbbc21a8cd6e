/*
 * Passes ConfigList a builder that makes both sections when called, reading the texts in the
 * language current at that call. The builder keeps the container's address, so the container must
 * stay alive as long as the builder may run.
 */
#include "views/config/network_list_view.h"

#include "l10n/app_localizations.h"
#include "views/config/network_rows.h"
#include "widgets/lists/list_section.h"

namespace marigold {

NetworkListView::NetworkListView(StateContainer &container, QWidget *parent)
    : ConfigList(
        [c = &container] {
            const AppLocalizations t = currentAppLocalizations();
            QList<QWidget *> parts =
                generateSection({systemProxyItem(*c), bypassDomainItem(*c)}, {.isFirst = true, .title = t.system()});
            parts += generateSection({tunItem(*c), autoSetSystemDnsItem(*c), tunStackItem(*c)}, {.title = t.options()});
            return parts;
        },
        parent)
{
    setObjectName(QStringLiteral("networkList"));
}

} // namespace marigold
