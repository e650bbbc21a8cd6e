/*
 * Makes up the home screen: the current tab's page, a bottom bar in the mobile view, a side rail
 * in the others, and the handling of back requests. The current page label in the container is the
 * shared state. A tap on bar or rail only writes that label; HomePageView watches it and mounts,
 * slides and drops pages, while the bars redraw from the navigation state. buildHome() nests the
 * parts, with the back scope outermost, then the side bar, then the home page.
 */
#include "views/home/home_page.h"

#include "actions/system_action.h"
#include "common/enum_traits.h"
#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "models/config.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/view_providers.h"
#include "state/container.h"
#include "views/account/mari_account_page.h"
#include "views/dashboard/dashboard_view.h"
#include "views/tools/tools_view.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/frame/navigation_bar.h"
#include "widgets/frame/navigator.h"
#include "widgets/frame/pop_scope.h"
#include "widgets/layout/host_child.h"
#include "widgets/layout/keep_scope.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/scroll_behavior.h"
#include "widgets/theme/theme_scope.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace marigold {

using namespace std::chrono_literals;

namespace {

constexpr auto kSlideDuration = 300ms;
const char *const kPageLabelProperty = "homePageLabel";

// The two bars name the same item from different keys, so the flag picks the text: railText() for
// the rail, bottomBarText() for the bottom bar.
QList<NavigationDestination> destinationsOf(const QList<NavigationItem> &items, bool rail)
{
    QList<NavigationDestination> destinations;
    for (const NavigationItem &item : items)
        destinations.append({navigationIcon(item), rail ? railText(item.label) : bottomBarText(item.label)});
    return destinations;
}

// Names the destinations for tests and assistive technology.
void nameDestinations(NavigationDestinations *destinations, const QList<NavigationItem> &items, const QString &prefix)
{
    const auto &buttons = destinations->buttons();
    // Stops at the shorter list. It has to run after setDestinations(), since the names go on the
    // buttons of the current destinations.
    for (qsizetype i = 0; i < buttons.size() && i < items.size(); ++i)
        buttons[i]->setObjectName(prefix + enumName(items[i].label));
}

// Turns a tapped index into a label and writes it to the container; the page change follows from
// the watch in HomePageView. An index outside the list is ignored.
void toPageLabel(StateContainer &container, const QList<NavigationItem> &items, int index)
{
    if (index < 0 || index >= items.size())
        return;
    const PageLabel label = items[index].label;
    container.update(currentPageLabelProvider, [label](const PageLabel &) { return label; });
}

} // namespace

QString bottomBarText(PageLabel label)
{
    return lookupKey(QString::fromLatin1(pageLabelTitleKey(label)));
}

QString railText(PageLabel label)
{
    return lookupKey(enumName(label));
}

CommonIcon navigationIcon(const NavigationItem &item)
{
    switch (item.label) {
    case PageLabel::dashboard:
        return CommonIcon::dashboard;
    case PageLabel::account:
        return CommonIcon::account;
    default:
        return CommonIcon::settings;
    }
}

// Gives the first match, or -1 when the label is not among the items; callers have to handle -1.
int firstIndexOf(const QList<NavigationItem> &items, PageLabel label)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].label == label)
            return int(i);
    return -1;
}

// The offset is in page widths, with direction 1 for a move to a higher index and -1 for a lower
// one. At direction 1 and progress 0.25 the incoming page is at 0.75 and the outgoing one at
// -0.25. The two are always exactly one width apart, so no gap or overlap shows.
double slideOffset(bool incoming, int direction, double progress)
{
    return incoming ? direction * (1 - progress) : -direction * progress;
}

// The builder keeps a reference to the container, which must outlive it. A label without a case of
// its own gets the dashboard.
HomeTabBuilder homeTabs(StateContainer &container)
{
    return [&container](PageLabel label) -> QWidget * {
        switch (label) {
        case PageLabel::account:
            return new MariAccountPage(container);
        case PageLabel::tools:
            return new ToolsView(container);
        default:
            return new DashboardView(container);
        }
    };
}

// --- page area -------------------------------------------------------------

HomePageView::HomePageView(StateContainer &container, HomeTabBuilder builder, QWidget *parent)
    : QWidget(parent), _container(container), _builder(std::move(builder)), _slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("homePageView"));
    _items = container.read(currentNavigationItemsStateProvider).value;
    _mobile = container.read(isMobileViewProvider);
    // A label missing from the items gives -1, which is raised to 0, the first tab.
    _current = std::max(0, firstIndexOf(_items, container.read(currentPageLabelProvider)));
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _progress = value.toDouble();
        _place();
    });
    connect(_slide, &QVariantAnimation::finished, this, [this] { _settle(); });

    container.watchWith(this, currentPageLabelProvider, [this](const PageLabel &prev, const PageLabel &next) {
        if (prev != next)
            _toPage(next, false);
    });
    container.watchWith(this, currentNavigationItemsStateProvider,
                        [this](const NavigationItemsState &prev, const NavigationItemsState &next) {
                            _items = next.value;
                            // Only a changed number of items looks up the current label's index
                            // again, and then without a slide.
                            if (prev.value.size() != next.value.size())
                                _toPage(_container.read(currentPageLabelProvider), true);
                        });
    // The two views mount pages differently, with a navigator around each page only in the wide
    // one, so a switch has to build the mounted pages anew.
    container.watchWith(this, isMobileViewProvider, [this](const bool &, const bool &mobile) {
        if (mobile == _mobile)
            return;
        _mobile = mobile;
        _rebuild();
    });
    _rebuild();
}

HomePageView::~HomePageView()
{
    // The animation is a child object and is destroyed only after this class's own members; once
    // stopped, it can no longer call _place() on them.
    _slide->stop();
}

// The guarded scope decides. If the tab is not mounted, the label is unknown or the scope has been
// deleted, the result is null and the stored page pointer is not used.
QWidget *HomePageView::pageOf(PageLabel label) const
{
    const int index = firstIndexOf(_items, label);
    const QPointer<KeepScope> scope = _mounted.value(index);
    return scope ? _pages.value(index) : nullptr;
}

bool HomePageView::isSliding() const
{
    return _slide->state() == QAbstractAnimation::Running;
}

void HomePageView::resizeEvent(QResizeEvent *)
{
    _place();
}

// Does nothing for an unknown label or the page already current. Otherwise it mounts the target
// and either settles at once or slides, which needs the mobile view and the user's setting.
void HomePageView::_toPage(PageLabel label, bool noAnimation)
{
    const int index = firstIndexOf(_items, label);
    if (index < 0 || index == _current)
        return;
    const bool animate = !noAnimation && _mobile && _container.read(appSettingProvider).isAnimateToPage;
    // Stopping does not emit finished, so an interrupted slide is not settled here. If a slide
    // from 0 to 1 is cut short by a move to 2, then _from becomes 1 and _current 2; page 0 is
    // hidden by _place() and stays mounted until the next _settle().
    _slide->stop();
    _from = _current;
    _current = index;
    _mount(index);
    if (!animate) {
        _settle();
        return;
    }
    // Puts the new page just outside the view before the first tick; with the old progress of 1 it
    // would flash up at its final place.
    _progress = 0;
    _place();
    // A zero duration (animations off) settles before this returns.
    animateFromTo(*_slide, 0.0, 1.0, kSlideDuration);
}

// Returns the scope already mounted at the index, or builds page and scope and records both. An
// index outside the items gives null.
KeepScope *HomePageView::_mount(int index)
{
    if (KeepScope *scope = _mounted.value(index))
        return scope;
    if (index < 0 || index >= _items.size())
        return nullptr;
    const NavigationItem &item = _items[index];
    QWidget *page = _builder(item.label);
    page->setProperty(kPageLabelProperty, QVariant::fromValue(int(item.label)));
    QWidget *content = page;
    // In the wide view each page gets a navigator of its own, so pages opened from a tab can stay
    // inside it. _pages still records the page itself, which is what pageOf() hands out.
    if (!_mobile) {
        auto *navigator = new Navigator(page);
        navigator->setObjectName(QStringLiteral("tabNavigator.") + enumName(item.label));
        content = navigator;
    }
    auto *scope = new KeepScope(content, item.keep, this);
    _mounted.insert(index, scope);
    _pages.insert(index, page);
    scope->show();
    return scope;
}

// Deletes the mounted tabs, those marked to be kept as well, and mounts only the current one. The
// others are built again when they are next visited.
void HomePageView::_rebuild()
{
    _slide->stop();
    for (const QPointer<KeepScope> &scope : std::as_const(_mounted))
        delete scope.data();
    _mounted.clear();
    _pages.clear();
    _from = _current;
    _mount(_current);
    _settle();
}

// Ends a slide or a direct change: with _from equal to _current, _place() treats the view as at
// rest. Of the other pages, those marked keep are hidden and stay mounted, the rest are removed.
void HomePageView::_settle()
{
    _progress = 1;
    _from = _current;
    for (auto it = _mounted.begin(); it != _mounted.end();) {
        KeepScope *scope = it.value();
        if (it.key() == _current || !scope) {
            ++it;
            continue;
        }
        if (scope->keep()) {
            scope->hide();
            ++it;
            continue;
        }
        // Both records go before the scope does, so that a return to this tab builds a new page
        // and does not find one about to be deleted. Deletion waits for the event loop, because
        // the change may have been started from inside that page; hiding takes effect now.
        _pages.remove(it.key());
        it = _mounted.erase(it);
        scope->deleteLater();
        scope->hide();
    }
    _place();
}

// Sets position and visibility of the mounted scopes from _from, _current and _progress. At a
// width of 400, moving from 0 to 1 at progress 0.25, the new page sits at x = 300 and the old one
// at -100. At rest only the current page shows, at 0.
void HomePageView::_place()
{
    const bool sliding = _from != _current;
    for (auto it = _mounted.cbegin(); it != _mounted.cend(); ++it) {
        KeepScope *scope = it.value();
        if (!scope)
            continue;
        const bool shown = it.key() == _current || (sliding && it.key() == _from);
        if (!shown) {
            if (scope->isVisible())
                scope->hide();
            continue;
        }
        const int direction = _current > _from ? 1 : -1;
        const double offset = sliding ? slideOffset(it.key() == _current, direction, _progress) : 0;
        scope->setGeometry(QRect(int(std::lround(offset * width())), 0, width(), height()));
        if (!scope->isVisible())
            scope->show();
    }
}

// --- home page -------------------------------------------------------------

HomePage::HomePage(StateContainer &container, HomeTabBuilder builder, QWidget *parent)
    : QWidget(parent), _container(container)
{
    setObjectName(QStringLiteral("homePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _view = new HomePageView(container, std::move(builder));
    column->addWidget(_view, 1);
    _bar = new NavigationDestinations(NavigationStyle::bar);
    _bar->setObjectName(QStringLiteral("homeBottomBar"));
    _bar->setAccessibleName(QStringLiteral("Navigation"));
    column->addWidget(_bar);
    connect(_bar, &NavigationDestinations::destinationSelected, this, [this](int index) {
        // The items are read at the moment of the tap, so the index is looked up in the current
        // list.
        toPageLabel(_container, _container.read(navigationStateProvider).navigationItems, index);
    });
    container.watchWith(this, navigationStateProvider, [this](const NavigationState &, const NavigationState &) {
        _refresh();
    });
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
    _refresh();
}

void HomePage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), tokens().colors.surface);
}

void HomePage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _refresh();
}

void HomePage::_refresh()
{
    const NavigationState state = _container.read(navigationStateProvider);
    const bool mobile = state.viewMode == ViewMode::mobile;
    _bar->setVisible(mobile);
    // Outside the mobile view the hidden bar is left as it was; the change of view back to mobile
    // runs this method again and fills it.
    if (!mobile)
        return;
    // Destinations come first: the names need their buttons, and the selected index counts within
    // them.
    _bar->setDestinations(destinationsOf(state.navigationItems, false));
    nameDestinations(_bar, state.navigationItems, QStringLiteral("bottomBar."));
    _bar->setSelectedIndex(state.currentIndex);
}

// --- side bar --------------------------------------------------------------

AppSidebarContainer::AppSidebarContainer(StateContainer &container, QWidget *child, QWidget *parent)
    : QWidget(parent), _container(container), _child(child)
{
    setObjectName(QStringLiteral("appSidebarContainer"));
    // The child becomes a direct child without a layout; _layout() places it and the side bar by
    // hand. show() is needed because a change of parent hides a widget.
    _child->setParent(this);
    _child->show();
    _side = new QWidget(this);
    _side->setObjectName(QStringLiteral("homeSideBar"));
    auto *column = new QVBoxLayout(_side);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    _rail = new NavigationDestinations(NavigationStyle::rail);
    _rail->setObjectName(QStringLiteral("homeRail"));
    _rail->setAccessibleName(QStringLiteral("Navigation"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(_rail);
    _rail->setAutoFillBackground(false); // the side bar's colour shows through
    BaseScrollBehavior::apply(scroll);
    column->addWidget(scroll, 1);
    auto *menu = new CommonIconButton(CommonIcon::menu);
    menu->setObjectName(QStringLiteral("homeRailMenu"));
    _menu = menu;
    column->addWidget(menu, 0, Qt::AlignHCenter);

    connect(_rail, &NavigationDestinations::destinationSelected, this, [this](int index) {
        toPageLabel(_container, _container.read(navigationStateProvider).navigationItems, index);
    });
    connect(menu, &QAbstractButton::clicked, this, [this] {
        // Writes a copy of the settings with the flag turned over. The rail is not touched here;
        // the settings watch below sees the change and refreshes it.
        _container.update(appSettingProvider, [](const AppSettingProps &props) {
            AppSettingProps next = props;
            next.showLabel = !props.showLabel;
            return next;
        });
    });
    container.watchWith(this, navigationStateProvider, [this](const NavigationState &, const NavigationState &) {
        _refresh();
    });
    container.watchWith(this, appSettingProvider, [this](const AppSettingProps &prev, const AppSettingProps &next) {
        if (prev.showLabel != next.showLabel)
            _refresh();
    });
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
    _refresh();
}

void AppSidebarContainer::resizeEvent(QResizeEvent *)
{
    _layout();
}

void AppSidebarContainer::paintEvent(QPaintEvent *)
{
    if (_mobile)
        return;
    QPainter painter(this);
    // Only the strip under the side bar is filled. The side bar's own widgets leave their
    // background open, so this colour is what shows behind them.
    painter.fillRect(_side->geometry(), tokens().colors.surfaceContainer);
}

void AppSidebarContainer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _refresh();
}

void AppSidebarContainer::_refresh()
{
    const NavigationState state = _container.read(navigationStateProvider);
    _mobile = state.viewMode == ViewMode::mobile;
    _side->setVisible(!_mobile);
    _menu->setAccessibleName(railText(PageLabel::tools) + QStringLiteral(" labels"));
    if (!_mobile) {
        _rail->setDestinations(destinationsOf(state.navigationItems, true));
        nameDestinations(_rail, state.navigationItems, QStringLiteral("rail."));
        _rail->setSelectedIndex(state.currentIndex);
        _rail->setLabelsVisible(_container.read(appSettingProvider).showLabel);
        // Labels change the rail's width, so the hint is read after they are set, and _layout()
        // below then uses the new fixed width.
        _side->setFixedWidth(_rail->sizeHint().width());
    }
    _layout();
    update();
}

// Gives the side bar its width at the left and the child the rest; in the mobile view the child
// gets everything. At a width of 1000 with a side bar of 80, the child starts at 80 and is 920
// wide.
void AppSidebarContainer::_layout()
{
    const int side = _mobile ? 0 : _side->width();
    if (!_mobile)
        _side->setGeometry(0, 0, side, height());
    _child->setGeometry(side, 0, width() - side, height());
    if (!_mobile && !_recordQueued) {
        // After the frame, as the content's width is known by then.
        _recordQueued = true;
        QMetaObject::invokeMethod(this, [this] { _recordSideWidth(); }, Qt::QueuedConnection);
    }
}

void AppSidebarContainer::_recordSideWidth()
{
    // Cleared before the early return; otherwise a switch to the mobile view with a call pending
    // would block all later recordings.
    _recordQueued = false;
    if (_mobile)
        return; // the narrow view keeps the last width
    const double sideWidth = width() - _child->width();
    _container.update(sideWidthProvider, [sideWidth](const double &) { return sideWidth; });
}

// --- back requests ---------------------------------------------------------

HomeBackScopeContainer::HomeBackScopeContainer(StateContainer &container, HomePage *home, QWidget *child,
                                               QWidget *parent)
    : QWidget(parent), _container(container), _home(home)
{
    setObjectName(QStringLiteral("homeBackScope"));
    auto *scope = new CommonPopScope(child, [this](QWidget *) -> QCoro::Task<bool> {
        // A back request first closes a page opened inside the current tab. Only at the tab's root
        // is it passed to the system action.
        Navigator *navigator = _tabNavigator();
        if (navigator && navigator->canPop()) {
            navigator->maybePop();
            co_return false;
        }
        // Nothing of this widget is touched after the wait.
        co_await systemAction(_container).handleBackOrExit();
        co_return false; // the home route itself never goes
    });
    hostChild(this, scope);
    // Installed on the application because the back button and keys arrive at whichever widget is
    // under the pointer or has focus. The destructor has to take it off again.
    qApp->installEventFilter(this);
}

HomeBackScopeContainer::~HomeBackScopeContainer()
{
    qApp->removeEventFilter(this);
}

// Starts from the current tab's page, so in the wide view it finds that tab's own navigator. When
// the page is not mounted it starts from this widget. The result can be the root navigator, which
// is why _escape() compares the two.
Navigator *HomeBackScopeContainer::_tabNavigator() const
{
    QWidget *context = nullptr;
    if (_home)
        context = _home->pageView()->pageOf(_container.read(currentPageLabelProvider));
    return Navigator::of(context ? context : const_cast<HomeBackScopeContainer *>(this));
}

void HomeBackScopeContainer::back()
{
    if (Navigator *root = Navigator::of(this))
        root->maybePop();
}

// Returns true when Escape was used up. A page opened over home is closed first, then one opened
// inside the tab.
bool HomeBackScopeContainer::_escape()
{
    Navigator *root = Navigator::of(this);
    if (!root)
        return false;
    Route *top = root->topRoute();
    // Sheets and dialogs answer Escape themselves.
    if (!top || !top->opaque())
        return false;
    if (!top->isFirst()) {
        root->maybePop();
        return true;
    }
    Navigator *tab = _tabNavigator();
    // When both are the same navigator, its first route is on top here, so there is no tab page to
    // close.
    if (tab && tab != root && tab->canPop()) {
        tab->maybePop();
        return true;
    }
    return false; // a tab's root: Escape must not hide or quit the window
}

// Runs for each event of the application, so the cheap test of the type comes first. Returning
// true stops the event from reaching its widget.
bool HomeBackScopeContainer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // The native window object gets the same input as well; counting only widgets keeps one press
    // from going back twice. Other top-level windows are left alone.
    if (!widget || widget->window() != window())
        return false;
    if (type == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() != Qt::BackButton)
            return false;
        back();
        return true;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    // The modifiers must match exactly, so Ctrl+Alt+Left goes through to the widget.
    if (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier) {
        back();
        return true;
    }
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
        return _escape();
    return false;
}

// The side bar takes home as its child, and the back scope takes the side bar. The returned widget
// is the outermost one, and the caller has to give it a parent or delete it.
QWidget *buildHome(StateContainer &container, HomeTabBuilder builder)
{
    auto *home = new HomePage(container, std::move(builder));
    auto *sidebar = new AppSidebarContainer(container, home);
    return new HomeBackScopeContainer(container, home, sidebar);
}

} // namespace marigold
