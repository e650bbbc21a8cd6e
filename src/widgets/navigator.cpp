/*
 * Keeps a stack of routes, each a full-size widget around one page or popup, and animates them in
 * and out. Navigator::push() puts a route on top and runs its progress to 1; pop() takes it off
 * the stack at once, runs the progress back to 0 and then deletes it. Each route holds its own
 * result, which popped() waits for. During a move a route may paint a picture of its content in
 * place of the live widgets, and the page below can move along with the one above.
 */
#include "widgets/navigator.h"

#include "widgets/blur.h"
#include "widgets/motion.h"
#include "widgets/pop_scope.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariantAnimation>

namespace marigold {

namespace {

// How far a page of the shared-axis transition travels.
constexpr double kSharedAxisOffset = 30;
// The backdrop is blurred at half size: the same look for a quarter of the work.
constexpr double kBackdropScale = 0.5;

// The completer is taken by value, so the coroutine's frame keeps its own and doesn't refer to a
// member of a route that may be deleted during the wait.
QCoro::Task<RouteResult> awaitResult(Completer<RouteResult> result)
{
    co_return co_await result;
}

bool takesText(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w);
}

// A sheet or dialog puts its first text field in focus, ready to type in;
// anything else takes the focus itself, so Escape and Tab start there.
void focusFirst(Route *route)
{
    if (route->opaque()) {
        route->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget *w = route->nextInFocusChain();
    // The focus chain is a ring, so the walk stops on coming back to the route or on leaving its
    // descendants.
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

Route::Route(QWidget *content) : _content(content), _animation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::StrongFocus);
    _content->setParent(this);
    _animation->setStartValue(0.0);
    _animation->setEndValue(0.0);
    // Each frame goes through here. The signal also lets the page below repaint, as it draws
    // itself from this route's progress.
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _progress = value.toDouble();
        layoutContent();
        update();
        Q_EMIT progressChanged(_progress);
    });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        _setStatus(_progress >= 1.0 ? AnimationStatus::completed : AnimationStatus::dismissed);
        // The callback is taken out before it is called, so one that starts another run doesn't
        // have its new _onDone wiped afterwards.
        if (auto done = std::exchange(_onDone, {}))
            done();
    });
}

Route::~Route()
{
    // A route deleted without being popped still answers its waiters, with no result.
    if (!_result.isCompleted())
        _result.complete(std::nullopt);
}

Route *Route::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<Route *>(const_cast<QWidget *>(w)))
            return route;
    }
    return nullptr;
}

bool Route::isFirst() const
{
    return _navigator && !_navigator->routes().isEmpty() && _navigator->routes().first() == this;
}

bool Route::isCurrent() const
{
    return _navigator && _navigator->topRoute() == this;
}

double Route::secondaryProgress() const
{
    return _next ? _next->progress() : 0.0;
}

bool Route::isAnimating() const
{
    return _animation->state() == QAbstractAnimation::Running;
}

QCoro::Task<RouteResult> Route::popped() const
{
    return awaitResult(_result);
}

bool Route::close(RouteResult result)
{
    // Only the top route may close itself. A second call while it animates out returns false, so a
    // double click doesn't pop the page below as well.
    if (!isCurrent() || _popped)
        return false;
    return _navigator->pop(std::move(result));
}

void Route::layoutContent()
{
    _content->setGeometry(rect());
}

void Route::paintBackdrop(QPainter &)
{}

void Route::paintSnapshot(QPainter &painter, const QPixmap &snapshot)
{
    painter.drawPixmap(_content->pos(), snapshot);
}

void Route::setProgressDirectly(double progress)
{
    // The callback of an interrupted run is dropped, not called.
    _onDone = {};
    _animation->stop();
    // Setting both ends makes the stopped animation's value this one, so
    // the next animation starts from here.
    _animation->setStartValue(progress);
    _animation->setEndValue(progress);
    if (_progress != progress) {
        _progress = progress;
        layoutContent();
        update();
        Q_EMIT progressChanged(_progress);
    }
    _setStatus(progress >= 1.0 ? AnimationStatus::completed : AnimationStatus::dismissed);
}

void Route::_setStatus(AnimationStatus status)
{
    if (status == _status)
        return;
    _status = status;
    Q_EMIT statusChanged(status);
}

void Route::settleBack()
{
    // Runs forward from wherever the progress stands, say 0.6 after setProgressDirectly(0.6), and
    // replaces any callback still waiting.
    _run(1.0, {});
}

void Route::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBackdrop(painter);
    // While a snapshot exists the content is hidden and this picture stands in for it; otherwise
    // the content paints itself as a child widget.
    if (!_snapshot.isNull())
        paintSnapshot(painter, _snapshot);
}

void Route::resizeEvent(QResizeEvent *)
{
    layoutContent();
}

bool Route::event(QEvent *event)
{
    // The content asked for another size (a dialog that grew).
    if (event->type() == QEvent::LayoutRequest)
        layoutContent();
    return QWidget::event(event);
}

void Route::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore(); // the back button goes on to the navigator
        return;
    }
    _barrierPressed = !_content->geometry().contains(event->position().toPoint());
}

void Route::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Press and release must both fall outside the content, so dragging out of a dialog, for
    // instance while selecting text, doesn't close it. The exchange clears the mark whatever the
    // outcome.
    const bool tapped = std::exchange(_barrierPressed, false) &&
                        !_content->geometry().contains(event->position().toPoint()) && rect().contains(event->position().toPoint());
    if (tapped && barrierDismissible())
        close();
}

void Route::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && barrierDismissible() && isCurrent()) {
        close();
        return;
    }
    event->ignore();
}

void Route::_run(double target, std::function<void()> done)
{
    // The direction follows from the current progress: from 0.4, a target of 1.0 runs forward and
    // 0.0 in reverse, each with its own duration.
    const bool forward = target >= _progress;
    const auto duration = forward ? transitionDuration() : reverseTransitionDuration();
    _reversing = !forward;
    // Told before the first frame, so a route can measure what it moves from.
    _setStatus(forward ? AnimationStatus::forward : AnimationStatus::reverse);
    // Set before animateTo(), so it is in place however soon the run ends. The snapshot is
    // released before done() because focusFirst() accepts only visible text fields, and those are
    // hidden while the picture stands in.
    _onDone = [this, done = std::move(done)] {
        _snapshotOwn = false;
        _refreshSnapshot();
        if (done)
            done();
    };
    // With a scaled duration of zero there are no frames in between, so taking a picture would be
    // wasted.
    if (transitionsAsSnapshot() && scaledDuration(duration).count() > 0) {
        _snapshotOwn = true;
        _refreshSnapshot();
    }
    animateTo(*_animation, target, duration);
}

// Ties this page to the one above it. While `moving` is true this page is drawn as a picture;
// false keeps the link but brings the live content back, and a null `next` cuts the link. pop()
// relies on the link that push() leaves behind.
void Route::_setFollowing(Route *next, bool moving)
{
    if (next != _next) {
        if (_next)
            disconnect(_next, &Route::progressChanged, this, nullptr);
        _next = next;
        if (next)
            connect(next, &Route::progressChanged, this, qOverload<>(&QWidget::update));
    }
    const bool animated = moving && next && scaledDuration(next->transitionDuration()).count() > 0;
    _snapshotFollowing = animated;
    _refreshSnapshot();
}

void Route::_refreshSnapshot()
{
    // Two reasons can hold the picture at once, this route's own run and the movement of the page
    // above; the content returns when both are gone.
    const bool want = _snapshotOwn || _snapshotFollowing;
    if (want == !_snapshot.isNull())
        return;
    if (want) {
        // Laid out first so the picture has the current size, and grabbed before the content is
        // hidden.
        layoutContent();
        _snapshot = _content->grab();
        _content->hide();
    } else {
        _snapshot = QPixmap();
        _content->show();
    }
    update();
}

std::chrono::milliseconds CommonRoute::transitionDuration() const
{
    return tokens().durations.transition;
}

// Combines a page's own arrival with its displacement by the next page. At progress 0 it sits 30
// to the right and is transparent; at 1 it rests at 0, fully opaque; once the next page is in, it
// is at -30 and transparent again. The old page has faded out by 0.3, exactly where the new one
// starts to appear, so the two don't show through each other.
SharedAxisFrame sharedAxisFrame(double progress, double secondaryProgress)
{
    SharedAxisFrame f;
    f.dx = kSharedAxisOffset * (1 - curves::fastOutSlowIn().valueForProgress(std::clamp(progress, 0.0, 1.0)));
    f.opacity = intervalOf(progress, 0.3, 1.0, curves::easeOut());
    f.dx -= kSharedAxisOffset * curves::fastOutSlowIn().valueForProgress(std::clamp(secondaryProgress, 0.0, 1.0));
    f.opacity *= 1 - intervalOf(secondaryProgress, 0.0, 0.3, curves::easeIn());
    return f;
}

void CommonRoute::paintSnapshot(QPainter &painter, const QPixmap &snapshot)
{
    const SharedAxisFrame f = sharedAxisFrame(progress(), secondaryProgress());
    painter.setOpacity(f.opacity);
    painter.drawPixmap(QPointF(content()->x() + f.dx, content()->y()), snapshot);
}

std::chrono::milliseconds CommonDesktopRoute::transitionDuration() const
{
    return tokens().durations.toggle;
}

void CommonDesktopRoute::paintSnapshot(QPainter &painter, const QPixmap &snapshot)
{
    painter.setOpacity(std::clamp(progress(), 0.0, 1.0));
    painter.drawPixmap(content()->pos(), snapshot);
}

Navigator::Navigator(QWidget *home, QWidget *parent) : QWidget(parent)
{
    auto *first = new CommonDesktopRoute(home);
    first->setParent(this);
    first->_navigator = this;
    // The home page is in place at once, without a transition. pop() refuses to remove the last
    // route, so the stack keeps at least this one.
    first->setProgressDirectly(1.0);
    _routes.append(first);
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
}

Navigator::~Navigator()
{
    // Waiters learn that their routes are gone before the widgets go.
    for (Route *route : std::as_const(_routes)) {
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

QCoro::Task<RouteResult> Navigator::push(Route *route)
{
    Route *below = topRoute();
    route->setParent(this);
    route->_navigator = this;
    // Remembered before the focus moves to the new route, so that pop() can give it back.
    route->_focusBefore = QApplication::focusWidget();
    route->setGeometry(rect());
    // Rendered before the route joins the stack, so the picture holds just what lies below. The
    // blur is scaled with the image: a strength of 20 becomes 10 at half size.
    if (route->blursBackdrop())
        route->_backdrop = gaussianBlur(_renderBelow(route), tokens().backdropBlur * kBackdropScale);
    route->setProgressDirectly(0.0);
    _routes.append(route);
    route->show();
    route->raise();
    route->layoutContent();
    route->setFocus(Qt::OtherFocusReason);

    // The page below moves along only for an opaque page; under a dialog it stays still.
    const bool follows = below && below->followsNextPage() && route->opaque();
    if (follows)
        below->_setFollowing(route, true);
    // Guarded pointers, because either route may be gone by the time the animation ends.
    QPointer<Route> guard(route);
    QPointer<Route> belowGuard(below);
    route->_run(1.0, [this, guard, belowGuard, follows] {
        if (follows && belowGuard)
            belowGuard->_setFollowing(guard, false);
        // Now that the run is over, an opaque route hides the pages below it; the call after
        // _run() still shows them while the route is moving.
        _settle();
        // If another route was pushed meanwhile, the focus stays with that one.
        if (guard && guard->isCurrent())
            focusFirst(guard);
    });
    _settle();
    Q_EMIT routesChanged();
    return route->popped();
}

bool Navigator::pop(RouteResult result)
{
    if (_routes.size() <= 1)
        return false;
    // Off the stack before the animation starts, so the page below is current at once and a
    // further pop() acts on that page.
    Route *route = _routes.takeLast();
    Route *below = _routes.last();
    route->_popped = true;
    // Clicks during the exit go through to the page below.
    route->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The page may have been hidden by _settle() while it was covered.
    below->show();
    const bool follows = below->_next == route;
    if (follows)
        below->_setFollowing(route, true);
    QPointer<QWidget> focusBefore = route->_focusBefore;
    QPointer<Route> belowGuard(below);
    below->setFocus(Qt::OtherFocusReason);
    // The plain pointer is enough here: the callback is stored in the route itself and can't
    // outlive it.
    route->_run(0.0, [route, belowGuard, follows, focusBefore] {
        if (follows && belowGuard)
            belowGuard->_setFollowing(nullptr, false);
        if (belowGuard && belowGuard->isCurrent()) {
            // The old focus widget gets the focus back if it still exists, lies inside the page
            // below and is visible; otherwise the page picks its own starting point.
            if (focusBefore && belowGuard->isAncestorOf(focusBefore) && focusBefore->isVisible())
                focusBefore->setFocus(Qt::OtherFocusReason);
            else
                focusFirst(belowGuard);
        }
        route->hide();
        // Deferred because this runs inside a signal of the route's own animation, which an
        // immediate delete would destroy in mid-call.
        route->deleteLater();
    });
    // The leaving route is no longer in the list, so this doesn't hide it and it stays visible
    // until its callback runs.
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
    for (CommonPopScope *scope : top->findChildren<CommonPopScope *>()) {
        // Skips scopes that belong to routes of a navigator nested inside the top page.
        if (Route::of(scope) == top)
            scopes.append(scope);
    }
    if (!scopes.isEmpty()) {
        for (CommonPopScope *scope : std::as_const(scopes))
            scope->handleBackRequest();
        // True means the request was handled, not that a page was popped; what follows is left to
        // the scopes.
        return true;
    }
    if (!top->opaque() && !top->barrierDismissible())
        return true; // a dialog that only its buttons close
    return pop();
}

// Walks from the top down and shows routes until an opaque one at rest covers the remainder. With
// home, a settled page and a dialog, the dialog and the page are shown and home is hidden; while
// the page is still moving, home shows too.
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
    // An 800 by 600 window at a pixel ratio of 2 gives a scale of 1 and an image of 800 by 600
    // pixels.
    QImage image((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(tokens().colors.surface);
    QPainter painter(&image);
    painter.scale(scale, scale);
    for (Route *below : _routes) {
        if (below == route)
            break;
        if (below->isVisible())
            below->render(&painter, below->pos(), QRegion(), QWidget::DrawChildren);
    }
    return image;
}

void Navigator::_refreshBackdrops()
{
    _backdropRefreshQueued = false;
    // Goes from the bottom up, so a lower route's backdrop is fresh before a route above it is
    // rendered from it.
    for (Route *route : std::as_const(_routes)) {
        if (route->blursBackdrop()) {
            route->_backdrop = gaussianBlur(_renderBelow(route), tokens().backdropBlur * kBackdropScale);
            route->update();
        }
    }
}

void Navigator::resizeEvent(QResizeEvent *)
{
    // Goes through the child widgets rather than the stack, so that routes still animating out are
    // resized too.
    for (QObject *child : children()) {
        if (auto *route = qobject_cast<Route *>(child))
            route->setGeometry(rect());
    }
    const bool anyBlur = std::any_of(_routes.cbegin(), _routes.cend(), [](Route *r) { return r->blursBackdrop(); });
    // Several resizes before the event loop comes round share one refresh.
    if (anyBlur && !_backdropRefreshQueued) {
        // After the pages below have laid themselves out at the new size.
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
    // Arrives here because the routes ignore mouse buttons other than the left one.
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
        // The page is taken over even on failure, so the caller mustn't use it after the
        // exception. As this function isn't itself a coroutine, the exception leaves the call
        // directly and not through the task.
        delete page;
        throw NoNavigatorError();
    }
    Route *route = pageTransitionFor(viewMode) == PageTransition::slide ? static_cast<Route *>(new CommonRoute(page))
                                                                         : new CommonDesktopRoute(page);
    return navigator->push(route);
}

bool safeNestedPop(const QWidget *context, RouteResult result)
{
    // Finds the innermost route around `context`, so within nested navigators the inner page is
    // closed. Returns false if there is no route or it isn't the top one.
    Route *route = Route::of(context);
    return route && route->close(std::move(result));
}

} // namespace marigold
