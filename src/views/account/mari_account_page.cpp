#include "views/account/mari_account_page.h"

#include "l10n/app_localizations.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "widgets/frame/app_bar.h"
#include "widgets/frame/scaffold.h"

#include <QEvent>
#include <QVBoxLayout>

namespace marigold {

MariAccountPage::MariAccountPage(StateContainer &container, QWidget *parent) : QWidget(parent), _container(container)
{
    setObjectName(QStringLiteral("mariAccountPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommonScaffold(new QWidget, {.title = currentAppLocalizations().account()}));
}

void MariAccountPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    if (auto *scaffold = findChild<CommonScaffold *>(); scaffold && scaffold->builtAppBar())
        scaffold->builtAppBar()->setTitle(currentAppLocalizations().account());
}

QCoro::Task<bool> showMariAccountLoginDialog(StateContainer &container, QPointer<QWidget> context,
                                             std::optional<QString> initialEmail)
{
    Q_UNUSED(initialEmail);
    if (context)
        container.update(currentPageLabelProvider, [](const PageLabel &) { return PageLabel::account; });
    co_return false;
}

} // namespace marigold
