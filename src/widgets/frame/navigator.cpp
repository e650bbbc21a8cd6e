/*
 * Keeps a stack of pages and dialogs and drives each push and pop from start to end. A push links
 * the route, shows it and runs its progress to 1; a pop takes it off the stack at once, runs it
 * back to 0 and then deletes it. After each change the stack is settled, which hides what a
 * finished opaque page covers, and the focus moves to the route that is now current. Blurred
 * backdrops are pictures of the routes below, so a new size or theme queues a redraw of them.
 */
#include "widgets/frame/navigator.h"

#include "widgets/effects/blur.h"
#include "widgets/frame/pop_scope.h"
#include "widgets/theme/theme_scope.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace marigold {

namespace {

// The backdrop is blurred at half size: the same look for a quarter of the work.
constexpr double kBackdropScale = 0.5;

bool takesText(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w);
}

// A sheet or dialog puts its first text field (or the one it names) in focus, ready to type in;
// anything else takes the focus itself, so Escape and Tab start there.
void focusFirst(Route *route)
{
    if (route->opaque()) {
        route->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A dialog that names where typing starts (its focus proxy) starts there.
    if (QWidget *start = route->content() ? route->content()->focusProxy() : nullptr;
        start && start->isVisible() && start->isEnabled()) {
        start->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The focus chain is a ring through the whole window, so the walk ends as soon as it leaves
    // the route or comes back to it.
    QWidget *w = route->nextInFocusChain();
    while (w && w != route && route->isAncestorOf(w)) {
        if (takesText(w) && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
        w = w->nextInFocusChain();
    }
    route->setFocus(Qt::OtherFocusReason);
}

} // namespace

Navigator::Navigator(QWidget *home, QWidget *parent) : QWidget(parent)
{
    auto *first = new CommonDesktopRoute(home);
    first->setParent(this);
    first->_navigator = this;
    // The first page has no transition: it starts fully in, so it counts as covering from the
    // start.
    first->setProgressDirectly(1.0);
    _routes.append(first);
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        update();
        _queueBackdropRefresh(); // the blurred page was drawn in the old colours
    });
}

Navigator::~Navigator()
{
    // Waiters learn that their routes are gone before the widgets go.
    for (Route *route : std::as_const(_routes)) {
        // A route's destructor makes the same check, so a result completed here is not completed
        // again.
        if (!route->_result.isCompleted())
            route->_result.complete(std::nullopt);
    }
}

Navigator *Navigator::of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(const_cast<QWidget *>(w)))
            return navigator;
    }
    return nullptr;
}

// The order matters: the old top and the old focus are read before the new route replaces them,
// and the backdrop is drawn before the route is shown.
QCoro::Task<RouteResult> Navigator::push(Route *route)
{
    Route *below = topRoute();
    route->setParent(this);
    route->_navigator = this;
    route->_focusBefore = QApplication::focusWidget();
    route->setGeometry(rect());
    if (route->blursBackdrop())
        route->_backdrop = gaussianBlur(_renderBelow(route), tokens().backdropBlur * kBackdropScale);
    // Set before the route is shown, so that it does not appear fully in before its transition
    // starts.
    route->setProgressDirectly(0.0);
    _routes.append(route);
    route->show();
    route->raise();
    route->layoutContent();
    // During the transition the route itself holds the focus; focusFirst moves it into the content
    // at the end, when the content is visible again.
    route->setFocus(Qt::OtherFocusReason);

    // The page below moves along only under an opaque route; under a dialog it stays still.
    const bool follows = below && below->followsNextPage() && route->opaque();
    if (follows)
        below->_setFollowing(route, true);
    // Either route may be deleted before the transition ends, so the callback holds guarded
    // pointers.
    QPointer<Route> guard(route);
    QPointer<Route> belowGuard(below);
    route->_run(1.0, [this, guard, belowGuard, follows] {
        if (follows && belowGuard)
            belowGuard->_setFollowing(guard, false);
        _settle();
        // Another route may have been pushed on top in the meantime, and the focus must not be
        // taken from it.
        if (guard && guard->isCurrent())
            focusFirst(guard);
    });
    // The new route is normally still animating here, so the page below stays visible; the call in
    // the callback hides it.
    _settle();
    Q_EMIT routesChanged();
    return route->popped();
}

bool Navigator::pop(RouteResult result)
{
    if (_routes.size() <= 1)
        return false;
    // The route leaves the list before its animation runs, so topRoute(), depth() and canPop()
    // already give the new state.
    Route *route = _routes.takeLast();
    Route *below = _routes.last();
    route->_popped = true;
    // The leaving route still lies over the page below while it animates; clicks pass through it
    // to that page.
    route->setAttribute(Qt::WA_TransparentForMouseEvents);
    below->show();
    // Holds only when the push linked the two, so a page under a dialog is not set moving.
    const bool follows = below->_next == route;
    if (follows)
        below->_setFollowing(route, true);
    QPointer<QWidget> focusBefore = route->_focusBefore;
    QPointer<Route> belowGuard(below);
    below->setFocus(Qt::OtherFocusReason);
    // The route can be captured as a plain pointer because the animation that calls this is its
    // child and goes with it.
    route->_run(0.0, [route, belowGuard, follows, focusBefore] {
        if (follows && belowGuard)
            belowGuard->_setFollowing(nullptr, false);
        if (belowGuard && belowGuard->isCurrent()) {
            // The old focus widget may be deleted, hidden or outside the page below by now; then
            // the page chooses anew.
            if (focusBefore && belowGuard->isAncestorOf(focusBefore) && focusBefore->isVisible())
                focusBefore->setFocus(Qt::OtherFocusReason);
            else
                focusFirst(belowGuard);
        }
        route->hide();
        // This runs inside a signal of the route's own animation, so the route cannot be deleted
        // on the spot.
        route->deleteLater();
    });
    _settle();
    Q_EMIT routesChanged();
    // The waiter hears of it after the navigator is consistent again.
    route->_result.complete(std::move(result));
    return true;
}

bool Navigator::maybePop()
{
    Route *top = topRoute();
    if (!top)
        return false;
    QList<CommonPopScope *> scopes;
    // The search also finds scopes inside nested navigators. Their nearest route is another one,
    // so they are left out.
    for (CommonPopScope *scope : top->findChildren<CommonPopScope *>()) {
        if (Route::of(scope) == top)
            scopes.append(scope);
    }
    if (!scopes.isEmpty()) {
        for (CommonPopScope *scope : std::as_const(scopes))
            scope->handleBackRequest();
        // The scopes may answer later, so true means the request was taken, not that the route has
        // closed.
        return true;
    }
    if (!top->opaque() && !top->barrierDismissible())
        return true; // a dialog that only its buttons close
    return pop();
}

// Walks from the top down and hides everything under the first opaque route that is fully in and
// at rest. With a dialog over page B over page A, the dialog and B are shown and A is hidden.
void Navigator::_settle()
{
    bool covered = false;
    for (auto it = _routes.crbegin(); it != _routes.crend(); ++it) {
        Route *route = *it;
        if (covered)
            route->hide();
        else
            route->show();
        if (route->opaque() && !route->isAnimating() && route->progress() >= 1.0)
            covered = true;
    }
}

QImage Navigator::_renderBelow(const Route *route) const
{
    // Drawn at a reduced size: the blur hides the detail anyway.
    const qreal scale = devicePixelRatioF() * kBackdropScale;
    QImage image((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the routes are rendered without their own
    // background, so the surface colour is laid down first.
    image.fill(tokens().colors.surface);
    QPainter painter(&image);
    painter.scale(scale, scale);
    for (Route *below : _routes) {
        // During a push the route is not in the list yet, so the loop runs to its end; during a
        // refresh it stops here, before the route itself.
        if (below == route)
            break;
        if (below->isVisible())
            below->render(&painter, below->pos(), QRegion(), QWidget::DrawChildren);
    }
    return image;
}

void Navigator::_refreshBackdrops()
{
    // Cleared first, so a request made while the backdrops are redrawn can queue another round.
    _backdropRefreshQueued = false;
    for (Route *route : std::as_const(_routes)) {
        if (route->blursBackdrop()) {
            route->_backdrop = gaussianBlur(_renderBelow(route), tokens().backdropBlur * kBackdropScale);
            route->update();
        }
    }
}

void Navigator::resizeEvent(QResizeEvent *)
{
    // Goes through the children, not _routes: a popped route that is still animating out has left
    // the list but must keep the right size.
    for (QObject *child : children()) {
        if (auto *route = qobject_cast<Route *>(child))
            route->setGeometry(rect());
    }
    _queueBackdropRefresh();
}

void Navigator::_queueBackdropRefresh()
{
    // A run of resize events queues a single refresh, since the flag stays set until that refresh
    // starts.
    const bool anyBlur = std::any_of(_routes.cbegin(), _routes.cend(), [](Route *r) { return r->blursBackdrop(); });
    if (anyBlur && !_backdropRefreshQueued) {
        // After the pages below have laid themselves out (a new size, a new theme).
        _backdropRefreshQueued = true;
        QMetaObject::invokeMethod(this, &Navigator::_refreshBackdrops, Qt::QueuedConnection);
    }
}

void Navigator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), tokens().colors.surface);
}

void Navigator::mouseReleaseEvent(QMouseEvent *event)
{
    // Routes ignore buttons other than the left one, so a release of the back button over a page
    // arrives here.
    if (event->button() == Qt::BackButton) {
        maybePop();
        return;
    }
    event->ignore();
}

PageTransition pageTransitionFor(ViewMode viewMode)
{
    return viewMode == ViewMode::mobile ? PageTransition::slide : PageTransition::fade;
}

QCoro::Task<RouteResult> BaseNavigator::push(QWidget *context, QWidget *page, ViewMode viewMode)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        // The page was handed over with the call, so it is deleted when there is nowhere to show
        // it. This is not a coroutine itself: the exception is thrown at the call, not at the
        // await.
        delete page;
        throw NoNavigatorError();
    }
    Route *route = pageTransitionFor(viewMode) == PageTransition::slide ? static_cast<Route *>(new CommonRoute(page))
                                                                         : new CommonDesktopRoute(page);
    return navigator->push(route);
}

// Takes the nearest route, so inside a nested navigator the inner route closes. False for a
// context outside any route.
bool safeNestedPop(const QWidget *context, RouteResult result)
{
    Route *route = Route::of(context);
    return route && route->pop(std::move(result));
}

} // namespace marigold
