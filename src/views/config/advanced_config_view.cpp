/*
 * Lists the advanced settings as rows that each open a page. Network and DNS open real views,
 * while the other three open a page with only a title. The rows come from a function given to
 * ConfigList, which calls it again to get them in a new language.
 */
#include "views/config/advanced_config_view.h"

#include "l10n/app_localizations.h"
#include "views/config/config_rows.h"
#include "views/config/dns_list_view.h"
#include "views/config/network_list_view.h"
#include "widgets/lists/list_section.h"

namespace marigold {

namespace {

QList<QWidget *> advancedRows(StateContainer &container)
{
    const AppLocalizations t = currentAppLocalizations();
    // The page builders outlive this call and keep this pointer, so the container must outlive the
    // rows.
    StateContainer *c = &container;
    // Wraps a title in a page builder. The title is copied and stays a function, so an open page
    // can follow a language change, whereas the row texts below are plain strings fixed until the
    // list is refilled.
    const auto later = [](TitledPage::Title title) { return [title](QWidget *) { return placeholderPage(title); }; };
    const QList<QWidget *> rows{
        namedRow(pageRow(container, t.network(), t.networkDesc(),
                         [c](QWidget *) { return AdvancedConfigView::networkPage(*c); }),
                 QStringLiteral("advanced.network")),
        namedRow(pageRow(container, t.onDemand(), t.onDemandDesc(),
                         later([] { return currentAppLocalizations().onDemand(); })),
                 QStringLiteral("advanced.onDemand")),
        namedRow(pageRow(container, QStringLiteral("DNS"), t.dnsDesc(), [c](QWidget *) { return new DnsView(*c); }),
                 QStringLiteral("advanced.dns")),
        namedRow(pageRow(container, t.addedRules(), t.controlGlobalAddedRules(),
                         later([] { return currentAppLocalizations().addedRules(); })),
                 QStringLiteral("advanced.addedRules")),
        namedRow(pageRow(container, t.script(), t.overrideScript(),
                         later([] { return currentAppLocalizations().script(); })),
                 QStringLiteral("advanced.script")),
    };
    return generateSection(rows);
}

} // namespace

AdvancedConfigView::AdvancedConfigView(StateContainer &container, QWidget *parent)
    : TitledPage([] { return currentAppLocalizations().advancedConfig(); },
                 new ConfigList([c = &container] { return advancedRows(*c); }), {}, parent)
{
    setObjectName(QStringLiteral("advancedConfigView"));
}

QWidget *AdvancedConfigView::networkPage(StateContainer &container)
{
    // TitledPage gets the title as a function for the same reason.
    auto *page = new TitledPage([] { return currentAppLocalizations().network(); }, new NetworkListView(container));
    page->setObjectName(QStringLiteral("networkPage"));
    return page;
}

} // namespace marigold
