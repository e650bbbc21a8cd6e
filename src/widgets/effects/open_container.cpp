/*
 * Moves a row into a full page and back. OpenContainer wraps the built row in a tappable surface
 * inside a Hideable; each opening builds a page, pushes an OpenContainerRoute and waits for its
 * result. The route reacts to status changes: it measures and photographs the row when a run
 * starts, then hides or restores the row when the run ends. Painting derives the surface's
 * rectangle and the page's opacity from the route's progress, using the measured rectangle, the
 * curve and a schedule that depends on direction.
 */
#include "widgets/effects/open_container.h"

#include "common/timing.h"
#include "widgets/accessibility/kit_button.h"
#include "widgets/frame/navigator.h"
#include "widgets/layout/hideable.h"
#include "widgets/layout/host_child.h"
#include "widgets/theme/theme_scope.h"

#include <QAbstractButton>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace marigold {

namespace {

// The row's picture stays fully opaque; it disappears because the page's picture fades in over it.
const FlippableTweenSequence &closedOpacitySchedule()
{
    static const FlippableTweenSequence schedule({{1.0, 1.0, 1.0}});
    return schedule;
}

// The page shows nothing for the first fifth, fades in over the next fifth
// and stays.
const FlippableTweenSequence &openOpacitySchedule()
{
    // At t = 0.3 the second segment applies, (0.3 - 0.2) / 0.2 = 0.5 of the way through, so the
    // opacity is 0.5.
    static const FlippableTweenSequence schedule({{0.0, 0.0, 0.2}, {0.0, 1.0, 0.2}, {1.0, 1.0, 0.6}});
    return schedule;
}

QRectF lerpGeometry(const QRectF &a, const QRectF &b, double t)
{
    return {QPointF(lerp(a.left(), b.left(), t), lerp(a.top(), b.top(), t)),
            QSizeF(lerp(a.width(), b.width(), t), lerp(a.height(), b.height(), t))};
}

// An empty status compares unequal to both values, so a route that has had no status yet counts as
// not running.
bool running(std::optional<AnimationStatus> s)
{
    return s == AnimationStatus::forward || s == AnimationStatus::reverse;
}

// The closed child's pressable body: a tap anywhere that no control inside
// takes opens the container.
class TapSurface : public KitButton {
public:
    explicit TapSurface(QWidget *child)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        hostChild(this, child);
    }
    [[nodiscard]] QSize sizeHint() const override { return layout()->sizeHint(); }
    [[nodiscard]] QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // The surface draws nothing itself; what is seen is the child.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

FlippableTweenSequence::FlippableTweenSequence(QList<Segment> segments) : _segments(std::move(segments)) {}

double FlippableTweenSequence::valueAt(double t) const
{
    if (_segments.isEmpty())
        return 0;
    double total = 0;
    for (const Segment &s : _segments)
        total += s.weight;
    t = std::clamp(t, 0.0, 1.0);
    double start = 0;
    for (const Segment &s : _segments) {
        // Weights are divided by their total, so they need not add up to 1.
        const double end = start + s.weight / total;
        // The last segment is taken even when rounding leaves its end slightly below t = 1.
        if (t <= end || &s == &_segments.constLast()) {
            // A segment of no width has nothing to interpolate over and yields its end value,
            // which also avoids dividing by zero.
            const double local = end > start ? std::clamp((t - start) / (end - start), 0.0, 1.0) : 1.0;
            return lerp(s.begin, s.end, local);
        }
        start = end;
    }
    return _segments.constLast().end;
}

const FlippableTweenSequence &FlippableTweenSequence::flipped() const
{
    if (!_flipped) {
        QList<Segment> segments = _segments;
        // Only the weights are reversed. The page's schedule becomes 0.6, 0.2, 0.2: progress
        // falling from 1 keeps the page opaque down to 0.8, fades it out by 0.6 and leaves it
        // invisible for the rest.
        for (qsizetype i = 0; i < segments.size(); ++i)
            segments[i].weight = _segments[_segments.size() - 1 - i].weight;
        _flipped = std::make_shared<FlippableTweenSequence>(std::move(segments));
    }
    return *_flipped;
}

// With progress p falling from 1, the flipped curve gives 1 - f(1 - p), so the shrink spends its
// time over the distance just as the growth did.
OpenContainerRoute::OpenContainerRoute(QWidget *page, Hideable *hideable)
    : Route(page)
    , _hideable(hideable)
    , _curve(curves::fastOutSlowIn(), flippedCurve(curves::fastOutSlowIn()))
{
    connect(this, &Route::statusChanged, this, &OpenContainerRoute::_onStatus);
}

OpenContainerRoute::~OpenContainerRoute()
{
    // Gone without the reverse run (the navigator went): the row comes back.
    if (_hideable && !_hideable->isChildVisible()) {
        QPointer<Hideable> hideable = _hideable;
        // Queued so that the row is restored from the event loop and not in the middle of this
        // destructor; the guarded pointer covers a Hideable that dies before the call runs.
        QMetaObject::invokeMethod(
            hideable,
            [hideable] {
                if (!hideable)
                    return;
                hideable->setPlaceholderSize(std::nullopt);
                hideable->setChildVisible(true);
            },
            Qt::QueuedConnection);
    }
}

bool OpenContainerRoute::interrupted() const
{
    // Moving straight from one running status to another means that no completed or dismissed came
    // between them.
    return running(_lastStatus) && running(_status);
}

const FlippableTweenSequence &OpenContainerRoute::_schedule(const FlippableTweenSequence &plain) const
{
    // A reverse that interrupts the opening stays on the plain schedule to avoid a jump: at
    // progress 0.3 the page's opacity is 0.5 there, but 0 on the flipped one.
    return _status == AnimationStatus::reverse && !interrupted() ? plain.flipped() : plain;
}

QRectF OpenContainerRoute::surfaceRect() const
{
    return lerpGeometry(_begin, QRectF(rect()), _curve.transform(progress()));
}

double OpenContainerRoute::closedOpacity() const
{
    return _schedule(closedOpacitySchedule()).valueAt(progress());
}

double OpenContainerRoute::openOpacity() const
{
    return _schedule(openOpacitySchedule()).valueAt(progress());
}

void OpenContainerRoute::_measure()
{
    Navigator *nav = navigator();
    // Returning early keeps the previous rectangle and picture, so a closing run can still shrink
    // to where the row was last measured.
    if (!nav || !_hideable)
        return;
    QWidget *row = _hideable->child();
    const QPoint at = nav->mapFromGlobal(row->mapToGlobal(QPoint(0, 0)));
    _begin = QRectF(at, QSizeF(row->size()));
    _closedPicture = _hideable->grabChild();
    _hideable->setPlaceholderSize(row->size());
    update();
}

void OpenContainerRoute::_onStatus(AnimationStatus status)
{
    // The old status must be saved before it is overwritten, since interrupted() compares the two.
    _lastStatus = _status;
    _status = status;
    _curve.setStatus(status);
    switch (status) {
    case AnimationStatus::forward:
        _measure();
        break;
    case AnimationStatus::reverse: {
        // The row may have moved while the page was open: measure it again
        // once the pending layouts have run.
        QPointer<OpenContainerRoute> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                // The status is checked again because the run may have ended or turned by now; a
                // late measurement would set the placeholder size that the resting states clear.
                if (self && self->status() == AnimationStatus::reverse)
                    self->_measure();
            },
            Qt::QueuedConnection);
        break;
    }
    case AnimationStatus::completed:
    case AnimationStatus::dismissed:
        if (_hideable) {
            _hideable->setPlaceholderSize(std::nullopt);
            // The row stays hidden while the page rests open and returns once the page is
            // dismissed.
            _hideable->setChildVisible(status == AnimationStatus::dismissed);
        }
        break;
    }
}

void OpenContainerRoute::paintBackdrop(QPainter &painter)
{
    if (!showsSnapshot() && progress() >= 1.0)
        painter.fillRect(rect(), tokens().colors.surface);
}

void OpenContainerRoute::paintSnapshot(QPainter &painter, const QPixmap &snapshot)
{
    const QRectF surface = surfaceRect();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRect(surface);
    painter.fillPath(shape, tokens().colors.surface);
    painter.setClipPath(shape);
    // The width test also protects the division below.
    if (!_closedPicture.isNull() && _begin.width() > 0) {
        painter.save();
        painter.setOpacity(closedOpacity());
        painter.translate(surface.topLeft());
        // One factor from the widths serves both axes, so the picture keeps its proportions: a 400
        // wide row on an 800 wide surface is drawn at 2. What exceeds the surface's height is
        // clipped.
        const double scale = surface.width() / _begin.width();
        painter.scale(scale, scale);
        painter.drawPixmap(QPointF(0, 0), _closedPicture);
        painter.restore();
    }
    painter.setOpacity(openOpacity());
    // The page's picture is not scaled; the growing clip uncovers more of it.
    painter.drawPixmap(surface.topLeft(), snapshot);
}

OpenContainer::OpenContainer(const ClosedBuilder &closedBuilder, OpenBuilder openBuilder,
                             std::function<void(RouteResult)> onClosed, QWidget *parent)
    : QWidget(parent)
    , _openBuilder(std::move(openBuilder))
    , _onClosed(std::move(onClosed))
{
    // The action captures `this` and is also given to the builder, so a control that keeps it must
    // not call it after the container is gone.
    auto open = [this] { detachTask(openContainer(), QStringLiteral("open container")); };
    auto *surface = new TapSurface(closedBuilder(open));
    _hideable = new Hideable(surface);
    hostChild(this, _hideable);
    connect(surface, &QAbstractButton::clicked, this, open);
}

QCoro::Task<> OpenContainer::openContainer()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        throw NoNavigatorError();
    // The page needs its close action before the route exists, so the action shares a slot that is
    // filled once the route is made. Closing while the slot is empty, or after the route has been
    // deleted, does nothing.
    auto route = std::make_shared<QPointer<Route>>();
    QWidget *page = _openBuilder([route](RouteResult result) {
        if (*route)
            (*route)->pop(std::move(result));
    });
    auto *created = new OpenContainerRoute(page, _hideable);
    *route = created;
    // The container may be destroyed while the page is open. The guard is taken before suspending,
    // and is asked before `_onClosed`, a member, is touched.
    const LifeGuard life = _life.guard();
    const RouteResult result = co_await navigator->push(created);
    if (life.alive() && _onClosed)
        _onClosed(result);
}

} // namespace marigold
