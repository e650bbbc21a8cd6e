/*
 * Opens secondary content as a bottom sheet, a side sheet or a page, chosen by the view mode. The
 * show functions build the content, wrap it in a provider that tells its form, and push a route
 * whose result they return. Each sheet route turns its progress into a panel rectangle and a
 * barrier through free functions that hold no state. A bottom sheet can also be dragged: its event
 * filter then drives the progress, and the release decides between popping and settling back.
 */
#include "widgets/frame/sheets.h"

#include "common/extensions.h"
#include "widgets/effects/motion.h"
#include "widgets/frame/navigator.h"
#include "widgets/layout/host_child.h"
#include "widgets/theme/theme_scope.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace marigold {

namespace {

constexpr int kSheetBarrierAlpha = 138; // 54 %
constexpr double kBottomSheetHeightFactor = 9.0 / 16.0;
// A drag that leaves less than this much of the sheet showing closes it.
constexpr double kDragCloseProgress = 0.5;
// A release faster than this (px/s) is a fling: it closes or keeps the sheet
// by its direction alone.
constexpr double kSheetFlingVelocity = 700;
// The pointer's speed is taken over this last stretch of a drag.
constexpr qint64 kDragVelocityWindowMs = 100;

// Replaces the scrim's own alpha: t = 0.5 gives 69, and values outside 0 to 1 are held at the
// ends.
QColor barrierColor(double t)
{
    QColor c = tokens().colors.scrim;
    c.setAlpha(int(std::lround(kSheetBarrierAlpha * std::clamp(t, 0.0, 1.0))));
    return c;
}

// The side sheet's panel: a plain surface, square corners, no shadow.
class SideSheet : public QWidget {
public:
    explicit SideSheet(QWidget *child)
    {
        setObjectName(QStringLiteral("SideSheet"));
        hostChild(this, child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), tokens().colors.surface);
    }
    // An ignored press would go on to the route behind the panel, where a tap counts as one on the
    // barrier.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

// The bottom sheet's panel: the low container tone with rounded top corners.
class BottomSheet : public QWidget {
public:
    explicit BottomSheet(QWidget *child)
    {
        setObjectName(QStringLiteral("BottomSheet"));
        hostChild(this, child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double r = tokens().radii.extraLarge;
        QPainterPath shape;
        // The shape reaches r below the widget, so its lower rounded corners are cut off and the
        // bottom edge stays square. With r = 28 and a 300 px panel it is 328 high.
        shape.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
        painter.fillPath(shape, tokens().colors.surfaceContainerLow);
    }
};


// The builder runs before the provider exists, so a form looked up from the context inside it is
// that of the opener's surroundings, not of the new sheet.
QWidget *provided(SheetType type, const SheetBuilder &builder, QWidget *context)
{
    return new SheetProvider(type, builder(context));
}

} // namespace

SheetProvider::SheetProvider(SheetType type, QWidget *child, QWidget *parent) : QWidget(parent), _type(type)
{
    hostChild(this, child);
}

std::optional<SheetType> SheetProvider::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *provider = qobject_cast<const SheetProvider *>(w))
            return provider->type();
    }
    return std::nullopt;
}

// The panel keeps its full width and only moves; the rest hangs over the right edge. In a 1000 px
// area with a 360 px limit, progress 0.25 puts its left edge at 910.
QRectF sideSheetRect(QSizeF area, double maxWidth, double progress)
{
    const double width = std::clamp(maxWidth, 0.0, area.width());
    return {area.width() - width * progress, 0, width, area.height()};
}

// For an 800 x 900 area and content 700 high, the sheet is 640 wide at x 80 and 506.25 high, or
// 700 when scroll-controlled. A negative content height counts as 0.
QRectF bottomSheetRect(QSizeF area, double contentHeight, bool isScrollControlled, double progress)
{
    const double width = std::min(area.width(), kBottomSheetMaxWidth);
    const double limit = isScrollControlled ? area.height() : area.height() * kBottomSheetHeightFactor;
    const double height = std::clamp(contentHeight, 0.0, limit);
    return {(area.width() - width) / 2, area.height() - height * progress, width, height};
}

// Both branches meet at the release point, so the sheet does not jump there. Released at 0.6,
// progress 0.3 shows 0.3, and progress 0.8 shows 0.6 plus 0.4 times the curve at its halfway
// point. A release point of 1 makes the whole range straight and also avoids dividing by zero.
double bottomSheetShown(double progress, std::optional<double> releasedAt)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    if (!releasedAt)
        return curves::standardDecelerate().valueForProgress(p);
    const double from = std::clamp(*releasedAt, 0.0, 1.0);
    if (p <= from || from >= 1)
        return p;
    return from + (1 - from) * curves::standardDecelerate().valueForProgress((p - from) / (1 - from));
}

double dragVelocity(const QList<DragSample> &samples)
{
    if (samples.size() < 2)
        return 0;
    const DragSample &last = samples.last();
    qsizetype first = samples.size() - 1;
    // Walks back from the newest sample while the one before is still inside the window. Samples
    // at 0, 60 and 120 ms with y 100, 130 and 190 use only the last two: 60 px in 60 ms, or 1000
    // px/s. After a longer rest just the newest is left, and the speed is 0.
    while (first > 0 && last.ms - samples[first - 1].ms <= kDragVelocityWindowMs)
        --first;
    const qint64 elapsed = last.ms - samples[first].ms;
    return elapsed > 0 ? (last.y - samples[first].y) * 1000.0 / double(elapsed) : 0.0;
}

bool bottomSheetReleaseCloses(double shown, double velocity)
{
    // Both limits are exclusive: exactly 700 px/s is no fling, and a slow release at exactly one
    // half keeps the sheet.
    if (std::abs(velocity) > kSheetFlingVelocity)
        return velocity > 0;
    return shown < kDragCloseProgress;
}

ModalSideSheetRoute::ModalSideSheetRoute(QWidget *content, double maxWidth, bool blur)
    : Route(new SideSheet(content)), _maxWidth(maxWidth), _blur(blur)
{}

std::chrono::milliseconds ModalSideSheetRoute::transitionDuration() const
{
    return tokens().durations.transition;
}

std::chrono::milliseconds ModalSideSheetRoute::reverseTransitionDuration() const
{
    return tokens().durations.toggle;
}

void ModalSideSheetRoute::layoutContent()
{
    const double p = curves::standardDecelerate().valueForProgress(std::clamp(progress(), 0.0, 1.0));
    content()->setGeometry(sideSheetRect(size(), _maxWidth, p).toAlignedRect());
}

void ModalSideSheetRoute::paintBackdrop(QPainter &painter)
{
    const double t = curves::ease().valueForProgress(std::clamp(progress(), 0.0, 1.0));
    if (!backdrop().isNull()) {
        painter.setOpacity(t);
        painter.drawImage(rect(), backdrop());
        // The barrier colour already carries t in its alpha; without this reset it would be
        // applied twice.
        painter.setOpacity(1);
    }
    painter.fillRect(rect(), barrierColor(t));
}

ModalBottomSheetRoute::ModalBottomSheetRoute(QWidget *content, bool isScrollControlled)
    : Route(new BottomSheet(content)), _isScrollControlled(isScrollControlled)
{
    this->content()->installEventFilter(this);
    // Once back in place, the next opening or closing runs its curve again.
    connect(this, &Route::statusChanged, this, [this](AnimationStatus status) {
        // During a drag the release point must stay at 1, even if the route reports completed, or
        // the curve would come back under the pointer.
        if (status == AnimationStatus::completed && !_dragFrom)
            _releasedAt.reset();
    });
}

std::chrono::milliseconds ModalBottomSheetRoute::transitionDuration() const
{
    return tokens().durations.transition;
}

std::chrono::milliseconds ModalBottomSheetRoute::reverseTransitionDuration() const
{
    return tokens().durations.toggle;
}

void ModalBottomSheetRoute::layoutContent()
{
    QWidget *panel = content();
    const int width = int(std::min<double>(this->width(), kBottomSheetMaxWidth));
    const double wanted = panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
    const QRectF r = bottomSheetRect(size(), wanted, _isScrollControlled, _shown());
    // Rounded, not widened: a sheet at a whole pixel offset stays as high as it is.
    panel->setGeometry(QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height())));
}

void ModalBottomSheetRoute::paintBackdrop(QPainter &painter)
{
    painter.fillRect(rect(), barrierColor(curves::ease().valueForProgress(std::clamp(progress(), 0.0, 1.0))));
}

bool ModalBottomSheetRoute::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != content() || isPopped())
        return false;
    // Presses that no part of the content took drag the sheet.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        _dragFrom = mouse->globalPosition().y();
        // Takes the share on screen, not the raw progress, so a sheet caught while its opening
        // curve runs does not jump at the first move.
        _dragShown = _shown();
        _dragSamples = {{qint64(mouse->timestamp()), *_dragFrom}};
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!_dragFrom || content()->height() <= 0)
            return false;
        const double y = mouse->globalPosition().y();
        _dragSamples.append({qint64(mouse->timestamp()), y});
        // Only the last stretch tells the speed; older samples go.
        while (_dragSamples.size() > 2 && _dragSamples.last().ms - _dragSamples[1].ms > kDragVelocityWindowMs)
            _dragSamples.removeFirst();
        // The sheet follows the pointer pixel for pixel: no curve while held.
        _releasedAt = 1.0;
        // Dragging down lowers the progress by the share of the panel's height: from 0.8, 100 px
        // on a 400 px panel gives 0.55. The release point is set first, so the shown share equals
        // this progress.
        setProgressDirectly(std::clamp(_dragShown - (y - *_dragFrom) / content()->height(), 0.0, 1.0));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // Cleared before settling back, because the status handler forgets the release point only
        // when no drag is held.
        if (!std::exchange(_dragFrom, std::nullopt))
            return false;
        if (_dragSamples.size() < 2) {
            _dragSamples.clear();
            return true; // pressed and let go without a move: nothing was dragged
        }
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The release counts as a sample too, so a pointer held still before letting go does not
        // fling the sheet.
        _dragSamples.append({qint64(mouse->timestamp()), mouse->globalPosition().y()});
        const double velocity = dragVelocity(std::exchange(_dragSamples, {}));
        // Replaces the 1 used while held before either animation starts: closing then runs
        // straight down from here, and settling back follows the rest of the curve.
        _releasedAt = progress();
        if (bottomSheetReleaseCloses(progress(), velocity))
            pop();
        else
            settleBack();
        return true;
    }
    default:
        return false;
    }
}

// Not a coroutine itself: a missing navigator throws at the call, not when the task is awaited,
// and before the builder has made any widget.
QCoro::Task<RouteResult> showModalSideSheet(QWidget *context, const SheetBuilder &builder, double maxWidth, bool blur)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        throw NoNavigatorError();
    auto *route = new ModalSideSheetRoute(provided(SheetType::sideSheet, builder, context), maxWidth, blur);
    return navigator->push(route);
}

QCoro::Task<RouteResult> showSheet(QWidget *context, const SheetBuilder &builder, ViewMode viewMode, SheetProps props)
{
    // The wider views ignore the sheet props and use the default width limit with a blur.
    if (viewMode != ViewMode::mobile)
        return showModalSideSheet(context, builder, kSideSheetMaxWidth, true);
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        throw NoNavigatorError();
    auto *route = new ModalBottomSheetRoute(provided(SheetType::bottomSheet, builder, context), props.isScrollControlled);
    return navigator->push(route);
}

QCoro::Task<RouteResult> showExtend(QWidget *context, const SheetBuilder &builder, ViewMode viewMode, ExtendProps props)
{
    if (viewMode == ViewMode::mobile || props.forcePage) {
        // Checked here so that the content is not built when there is nowhere to push it.
        if (!Navigator::of(context))
            throw NoNavigatorError();
        return BaseNavigator::push(context, provided(SheetType::page, builder, context), viewMode);
    }
    return showModalSideSheet(context, builder, props.maxWidth.value_or(kSideSheetMaxWidth), props.blur);
}

} // namespace marigold
