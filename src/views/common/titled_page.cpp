/*
 * Wraps a body in a scaffold whose title comes from a function, called at construction and again
 * on a language change.
 */
#include "views/common/titled_page.h"

#include "widgets/frame/app_bar.h"

#include <QEvent>
#include <QVBoxLayout>

namespace marigold {

TitledPage::TitledPage(Title title, QWidget *body, ScaffoldProps props, QWidget *parent)
    : QWidget(parent), _title(std::move(title))
{
    // Calls the member, because the `title` parameter has already been moved from.
    props.title = _title();
    _scaffold = new CommonScaffold(body, std::move(props));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);
}

void TitledPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // The bar may be null, and then there is no title to renew.
    if (CommonAppBar *bar = _scaffold->builtAppBar())
        bar->setTitle(_title());
}

QWidget *placeholderPage(TitledPage::Title title)
{
    auto *page = new TitledPage(std::move(title), new QWidget);
    page->setObjectName(QStringLiteral("placeholderPage"));
    return page;
}

} // namespace marigold
