#include "views/dashboard/dashboard_view.h"

#include "l10n/app_localizations.h"
#include "models/config.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "views/dashboard/core_status_item.h"
#include "views/dashboard/start_button.h"
#include "widgets/frame/app_bar.h"
#include "widgets/frame/scaffold.h"
#include "widgets/theme/scroll_behavior.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace marigold {

QMargins dashboardMargins()
{
    return {16, 16, 16, 88};
}

namespace {

// The title bar's actions: only in developer mode.
class DashboardActions : public QWidget {
public:
    explicit DashboardActions(StateContainer &container) : _container(container)
    {
        setObjectName(QStringLiteral("dashboardActions"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        container.watchWith(this, appSettingProvider, [this](const AppSettingProps &prev, const AppSettingProps &next) {
            if (prev.developerMode != next.developerMode)
                _refresh();
        });
        _refresh();
    }

private:
    void _refresh()
    {
        const bool developer = _container.read(appSettingProvider).developerMode;
        setVisible(developer);
        if (developer == bool(_status))
            return;
        if (!developer) {
            delete _status;
            _status = nullptr;
        } else {
            _status = new CoreStatusItem(_container);
            layout()->addWidget(_status);
        }
    }

    StateContainer &_container;
    CoreStatusItem *_status = nullptr;
};

} // namespace

DashboardView::DashboardView(StateContainer &container, QWidget *parent) : QWidget(parent), _container(container)
{
    setObjectName(QStringLiteral("dashboardView"));
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("dashboardContent"));
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(dashboardMargins());
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(_content);
    scroll->viewport()->setAutoFillBackground(false);
    _content->setAutoFillBackground(false);
    BaseScrollBehavior::apply(scroll);

    _start = new StartButton(container);
    _scaffold = new CommonScaffold(scroll, {.title = currentAppLocalizations().home(),
                                            .actions = {new DashboardActions(container)},
                                            .floatingActionButton = _start});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);
}

void DashboardView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        if (CommonAppBar *bar = _scaffold->builtAppBar())
            bar->setTitle(currentAppLocalizations().home());
    }
}

} // namespace marigold
