#include "views/tools/tools_view.h"

#include "l10n/app_localizations.h"

namespace marigold {

ToolsView::ToolsView(StateContainer &container, QWidget *parent)
    : TitledPage([] { return currentAppLocalizations().tools(); }, new QWidget, {}, parent), _container(container)
{
    setObjectName(QStringLiteral("toolsView"));
}

} // namespace marigold
