/*
 * Builds the dashboard tab: a scrolling column of content, a start button floating over it and
 * title bar actions that follow developer mode. The public constructor creates the content widget
 * and the button first and delegates to the private one, because the base page takes both as
 * arguments while the view also keeps pointers to them. The actions widget watches the app
 * settings on its own, so the view has no part in showing or hiding them.
 */
#include "views/dashboard/dashboard_view.h"

#include "l10n/app_localizations.h"
#include "models/config.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "views/dashboard/core_status_item.h"
#include "views/dashboard/start_button.h"
#include "widgets/theme/scroll_behavior.h"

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
    // Keeps the status item in existence exactly while developer mode is on. The constructor calls
    // it once for the starting value, the settings watch after that.
    void _refresh()
    {
        const bool developer = _container.read(appSettingProvider).developerMode;
        setVisible(developer);
        // Nothing to do when the item's presence already matches the mode; without this a second
        // call with the mode on would add a second item.
        if (developer == bool(_status))
            return;
        if (!developer) {
            // Deleting the widget also takes it out of the row. The pointer has to be cleared, as
            // the next call tests it.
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

namespace {

QWidget *dashboardBody(QWidget *content)
{
    content->setObjectName(QStringLiteral("dashboardContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(dashboardMargins());
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which switches background filling on for the widget it is
    // given.
    content->setAutoFillBackground(false);
    BaseScrollBehavior::apply(scroll);
    return scroll;
}

} // namespace

DashboardView::DashboardView(StateContainer &container, QWidget *parent)
    : DashboardView(container, new QWidget, new StartButton(container), parent)
{
}

DashboardView::DashboardView(StateContainer &container, QWidget *content, StartButton *start, QWidget *parent)
    : TitledPage([] { return currentAppLocalizations().home(); }, dashboardBody(content),
                 {.actions = {new DashboardActions(container)}, .floatingActionButton = start}, parent)
    , _container(container)
    , _start(start)
    , _content(content)
{
    setObjectName(QStringLiteral("dashboardView"));
}

} // namespace marigold
