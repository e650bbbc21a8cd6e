/*
 * Carries one page or dialog through its transition and hands its result to whoever waits for it.
 * One animation drives the progress, and each step lays out, repaints and signals. During a
 * transition the content can be replaced by a picture of itself, either for the route's own
 * movement or to follow the page above, and paintSnapshot draws that picture. _run starts a
 * movement and calls back at its end; the navigator uses this to settle its stack, move the focus
 * and delete popped routes.
 */
#include "widgets/frame/route.h"

#include "widgets/effects/motion.h"
#include "widgets/frame/navigator.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace marigold {

namespace {

// How far a page of the shared-axis transition travels.
constexpr double kSharedAxisOffset = 30;

// Takes the completer by value, so the waiting coroutine holds its own copy and does not reach
// into a route that may be deleted first.
QCoro::Task<RouteResult> awaitResult(Completer<RouteResult> result)
{
    co_return co_await result;
}

} // namespace

Route::Route(QWidget *content) : _content(content), _animation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::StrongFocus);
    _content->setParent(this);
    _animation->setStartValue(0.0);
    _animation->setEndValue(0.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _progress = value.toDouble();
        layoutContent();
        update();
        Q_EMIT progressChanged(_progress);
    });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        _setStatus(_progress >= 1.0 ? AnimationStatus::completed : AnimationStatus::dismissed);
        // The callback is taken out before it is called, so it may start another run and set a new
        // one.
        if (auto done = std::exchange(_onDone, {}))
            done();
    });
}

Route::~Route()
{
    // A route deleted without a pop still answers, with no result, so its waiters do not hang.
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

Navigator *Route::navigator() const
{
    return _navigator;
}

bool Route::isFirst() const
{
    return _navigator && !_navigator->routes().isEmpty() && _navigator->routes().first() == this;
}

bool Route::isCurrent() const
{
    return _navigator && _navigator->topRoute() == this;
}

// How far the page above has come in; stays 0 until _setFollowing links one.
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

bool Route::pop(RouteResult result)
{
    // Refuses a route that is covered by another, already popped or in no navigator. Past this
    // check _navigator is set.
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
    // The callback of a run in progress is dropped, not called.
    _onDone = {};
    _animation->stop();
    // Setting both ends makes the stopped animation's value this one, so
    // the next animation starts from here.
    _animation->setStartValue(progress);
    _animation->setEndValue(progress);
    // The animation may already have reported the value through valueChanged; then the layout and
    // the signal are not repeated.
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

// Runs to fully in from wherever the progress stands, for example from 0.6 to 1.
void Route::settleBack()
{
    _run(1.0, {});
}

void Route::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBackdrop(painter);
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
    // Only remembers where the press began; the release decides whether it was a tap on the
    // barrier.
    _barrierPressed = !_content->geometry().contains(event->position().toPoint());
}

void Route::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Both press and release must lie outside the content, and the release inside the route. A
    // drag that starts in the content and ends outside it does not close a dialog.
    const bool tapped = std::exchange(_barrierPressed, false) &&
                        !_content->geometry().contains(event->position().toPoint()) && rect().contains(event->position().toPoint());
    if (tapped && barrierDismissible())
        pop();
}

void Route::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && barrierDismissible() && isCurrent()) {
        pop();
        return;
    }
    event->ignore();
}

void Route::_run(double target, std::function<void()> done)
{
    // Compares with the present progress: a pop at 0.4 runs in reverse from 0.4 and takes the
    // reverse duration.
    const bool forward = target >= _progress;
    const auto duration = forward ? transitionDuration() : reverseTransitionDuration();
    _reversing = !forward;
    // Told before the first frame, so a route can measure what it moves from.
    _setStatus(forward ? AnimationStatus::forward : AnimationStatus::reverse);
    // Replaces the callback of a run still in progress: when a pop interrupts a push, the ending
    // of the push is dropped and that of the pop takes over.
    _onDone = [this, done = std::move(done)] {
        _snapshotOwn = false;
        // The content is shown again before done runs, since the navigator gives the focus only to
        // visible widgets.
        _refreshSnapshot();
        if (done)
            done();
    };
    // With a duration of zero there are no frames to draw, so the picture is not taken.
    if (transitionsAsSnapshot() && scaledDuration(duration).count() > 0) {
        _snapshotOwn = true;
        _refreshSnapshot();
    }
    animateTo(*_animation, target, duration);
}

// Links this route to the page above, so that it repaints with that page's progress. The link
// outlasts the push with moving false, and pop() finds it there to run the same movement
// backwards.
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
    // Two reasons share one picture. It stays until neither needs it, so the end of one movement
    // does not bring the content back in the middle of the other.
    const bool want = _snapshotOwn || _snapshotFollowing;
    // The picture already matches what is wanted; one in use is not taken again.
    if (want == !_snapshot.isNull())
        return;
    if (want) {
        // The order matters: the content gets its current size, is grabbed, and only then is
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

// Adds the page's own entrance to its exit under the next page. At progress 0 it lies 30 to the
// right, at 1 in place, and once the next page is fully in, 30 to the left. It fades in over the
// last 70% of its entrance and out over the first 30% of its exit.
SharedAxisFrame sharedAxisFrame(double progress, double secondaryProgress)
{
    SharedAxisFrame f;
    // The curves take 0 to 1 only, so progress outside that range is clamped.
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

// Fades in place and does not use secondaryProgress(), so the page above has no effect on it.
void CommonDesktopRoute::paintSnapshot(QPainter &painter, const QPixmap &snapshot)
{
    painter.setOpacity(std::clamp(progress(), 0.0, 1.0));
    painter.drawPixmap(content()->pos(), snapshot);
}

} // namespace marigold
