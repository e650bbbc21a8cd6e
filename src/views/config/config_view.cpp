#include "views/config/config_view.h"

#include "l10n/app_localizations.h"
#include "views/config/general/general_items.h"
#include "widgets/lists/list_section.h"

#include <QScrollArea>

namespace marigold {

ConfigView::ConfigView(StateContainer &container, QWidget *parent)
    : ConfigView(generateListView(generalItems(container)), parent)
{
}

// Each row rebuilds itself on a change of its field or of the language, so
// the page never rebuilds the list.
ConfigView::ConfigView(QScrollArea *list, QWidget *parent)
    : TitledPage([] { return currentAppLocalizations().basicConfig(); }, list, {}, parent), _list(list)
{
    setObjectName(QStringLiteral("configView"));
    _list->setObjectName(QStringLiteral("configList"));
}

} // namespace marigold
