#include "views/account/mari_account_page.h"

#include "l10n/app_localizations.h"
#include "providers/runtime_providers.h"
#include "state/container.h"

namespace marigold {

MariAccountPage::MariAccountPage(StateContainer &container, QWidget *parent)
    : TitledPage([] { return currentAppLocalizations().account(); }, new QWidget, {}, parent), _container(container)
{
    setObjectName(QStringLiteral("mariAccountPage"));
}

QCoro::Task<bool> showMariAccountLoginDialog(StateContainer *container, QPointer<QWidget> context,
                                             std::optional<QString> initialEmail)
{
    Q_UNUSED(initialEmail);
    if (context)
        container->update(currentPageLabelProvider, [](const PageLabel &) { return PageLabel::account; });
    co_return false;
}

} // namespace marigold
