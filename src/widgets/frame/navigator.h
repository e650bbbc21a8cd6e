#pragma once

// The navigator that stacks routes, the first page at the bottom.

#include "widgets/frame/route.h"

namespace marigold {

// A stack of routes filling this widget; the first page is given and stays.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *home, QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator a widget is shown in (the widget itself when it is one).
    [[nodiscard]] static Navigator *of(const QWidget *context);

    // Shows the route over the current one; completes when it is popped.
    QCoro::Task<RouteResult> push(Route *route);
    // Closes the current route with the result. The first page stays: false.
    bool pop(RouteResult result = std::nullopt);
    // A back request: a pop scope on the current route answers it, else the
    // route is popped. False when there is nothing to go back from.
    bool maybePop();

    [[nodiscard]] bool canPop() const { return _routes.size() > 1; }
    [[nodiscard]] int depth() const { return int(_routes.size()); }
    [[nodiscard]] Route *topRoute() const { return _routes.isEmpty() ? nullptr : _routes.last(); }
    [[nodiscard]] const QList<Route *> &routes() const { return _routes; }

Q_SIGNALS:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _settle();
    void _queueBackdropRefresh();
    void _refreshBackdrops();
    [[nodiscard]] QImage _renderBelow(const Route *route) const;

    QList<Route *> _routes;
    bool _backdropRefreshQueued = false;
};

// Which page transition a push uses.
enum class PageTransition { slide, fade };
[[nodiscard]] PageTransition pageTransitionFor(ViewMode viewMode);

struct BaseNavigator {
    // Opens the page over the current one on the navigator of `context`. The
    // transition follows the view mode at this moment and stays with the page.
    static QCoro::Task<RouteResult> push(QWidget *context, QWidget *page, ViewMode viewMode);
};

// Closes the route that `context` is shown in with the result, when that
// route is the current one.
bool safeNestedPop(const QWidget *context, RouteResult result = std::nullopt);

} // namespace marigold
