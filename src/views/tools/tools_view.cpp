#include "views/tools/tools_view.h"

#include "l10n/app_localizations.h"
#include "widgets/frame/app_bar.h"
#include "widgets/frame/scaffold.h"

#include <QEvent>
#include <QVBoxLayout>

namespace marigold {

ToolsView::ToolsView(StateContainer &container, QWidget *parent) : QWidget(parent), _container(container)
{
    setObjectName(QStringLiteral("toolsView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommonScaffold(new QWidget, {.title = currentAppLocalizations().tools()}));
}

void ToolsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    if (auto *scaffold = findChild<CommonScaffold *>(); scaffold && scaffold->builtAppBar())
        scaffold->builtAppBar()->setTitle(currentAppLocalizations().tools());
}

} // namespace marigold
