#pragma once

// The home shell that fills the main window: the three tabs (dashboard,
// account, tools), a bottom bar up to 600 wide and a rail on the left above,
// one page stack per tab outside the narrow view, and the back request.

#include "models/enums.h"
#include "models/view_state.h"
#include "widgets/paint/icons.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace marigold {

class KeepScope;
class Navigator;
class NavigationDestinations;
class StateContainer;

// Texts and icons of the tabs: the bottom bar takes the page title, the rail
// the label's own name.
[[nodiscard]] QString bottomBarText(PageLabel label);
[[nodiscard]] QString railText(PageLabel label);
[[nodiscard]] CommonIcon navigationIcon(const NavigationItem &item);
// The first item with the label; -1 when none has it.
[[nodiscard]] int firstIndexOf(const QList<NavigationItem> &items, PageLabel label);
// Where a page of the slide between two tabs lies, as a share of the width:
// the incoming or the outgoing page, `direction` +1 toward a later tab,
// `progress` from 0 to 1.
[[nodiscard]] double slideOffset(bool incoming, int direction, double progress);

// Makes the page of a tab.
using HomeTabBuilder = std::function<QWidget *(PageLabel label)>;
// The application's own pages: DashboardView, MariAccountPage, ToolsView.
[[nodiscard]] HomeTabBuilder homeTabs(StateContainer &container);

// The page area: one page per current item, made when first shown. Only
// pages whose item keeps them survive being left; outside the narrow view
// each page stands in a navigator of its own, so what it opens stays in
// its tab.
class HomePageView : public QWidget {
    Q_OBJECT
public:
    HomePageView(StateContainer &container, HomeTabBuilder builder, QWidget *parent = nullptr);
    ~HomePageView() override;

    [[nodiscard]] int currentIndex() const { return _current; }
    // The page of the label while it exists, else null.
    [[nodiscard]] QWidget *pageOf(PageLabel label) const;
    [[nodiscard]] bool isSliding() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _toPage(PageLabel label, bool noAnimation);
    KeepScope *_mount(int index);
    void _rebuild();
    void _settle();
    void _place();

    StateContainer &_container;
    HomeTabBuilder _builder;
    QList<NavigationItem> _items;
    bool _mobile = true;
    int _current = 0;
    int _from = 0;
    double _progress = 1;
    QMap<int, QPointer<KeepScope>> _mounted;
    QMap<int, QWidget *> _pages;
    QVariantAnimation *_slide;
};

// The surface behind the pages, the bottom bar in the narrow view, and the
// page area.
class HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(StateContainer &container, HomeTabBuilder builder, QWidget *parent = nullptr);

    [[nodiscard]] HomePageView *pageView() const { return _view; }
    [[nodiscard]] NavigationDestinations *bottomBar() const { return _bar; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refresh();

    StateContainer &_container;
    HomePageView *_view;
    NavigationDestinations *_bar;
};

// Outside the narrow view: the side bar (rail and the label switch) left of
// the content, and the width it takes published for the screens.
class AppSidebarContainer : public QWidget {
    Q_OBJECT
public:
    AppSidebarContainer(StateContainer &container, QWidget *child, QWidget *parent = nullptr);

    [[nodiscard]] NavigationDestinations *rail() const { return _rail; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refresh();
    void _layout();
    void _recordSideWidth();

    StateContainer &_container;
    QWidget *_child;
    QWidget *_side;
    NavigationDestinations *_rail;
    QWidget *_menu;
    bool _mobile = true;
    bool _recordQueued = false;
};

// Catches back requests (the mouse's Back button, Alt+Left, and Escape where
// something can be closed) for the whole window: a dialog, sheet or pushed
// page closes first; on a tab's root the back-or-exit handling runs.
class HomeBackScopeContainer : public QWidget {
    Q_OBJECT
public:
    HomeBackScopeContainer(StateContainer &container, HomePage *home, QWidget *child, QWidget *parent = nullptr);
    ~HomeBackScopeContainer() override;

    // One back request, as the mouse's Back button sends it.
    void back();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The navigator of the shown tab (the window's own in the narrow view).
    [[nodiscard]] Navigator *_tabNavigator() const;
    [[nodiscard]] bool _escape();

    StateContainer &_container;
    QPointer<HomePage> _home;
};

// The whole home, from outside in: back scope, side bar, home page.
[[nodiscard]] QWidget *buildHome(StateContainer &container, HomeTabBuilder builder);

} // namespace marigold
