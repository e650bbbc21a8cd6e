/*
 * Paints a spinning star whose point count swells and shrinks, driven by two repeating animations
 * that run between the show and hide events. An animation tick only asks for a repaint; paintEvent
 * then reads the current turn and point count and builds the star anew. One function settles the
 * side for painting, the size hint and height-for-width, which differ just in the bounds they pass
 * to it.
 */
#include "widgets/controls/circle_loading.h"

#include "widgets/effects/animation_controller.h"
#include "widgets/effects/motion.h"
#include "widgets/paint/star_shape.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace marigold {

namespace {
constexpr double kUnbounded = 32;
constexpr std::chrono::milliseconds kTurn{3000};
constexpr std::chrono::milliseconds kPointsCycle{1000};
} // namespace

double circleLoadingExtent(std::optional<double> size, std::optional<double> maxWidth, std::optional<double> maxHeight)
{
    // A given size wins over the bounds and is not clamped to them: size 50 in a box 30 wide stays
    // 50.
    if (size)
        return *size;
    if (maxWidth && maxHeight)
        return std::min(*maxWidth, *maxHeight);
    if (maxWidth)
        return *maxWidth;
    if (maxHeight)
        return *maxHeight;
    return kUnbounded;
}

double circleLoadingPoints(double t)
{
    return lerp(3, 9, curveAt(curves::easeInOut(), t));
}

CommonCircleLoading::CommonCircleLoading(std::optional<double> size, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _rotation(new AnimationController(kTurn, this))
    , _points(new AnimationController(kPointsCycle, this))
{
    QSizePolicy policy(_size ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                       _size ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    policy.setHeightForWidth(!_size);
    setSizePolicy(policy);
    // Clicks go through to what lies beneath, such as a button that shows this as its spinner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(_rotation, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(_points, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    followThemeChanges(this);
}

double CommonCircleLoading::extent() const
{
    // Laid out, the widget's own box is the bound it was given.
    return circleLoadingExtent(_size, double(width()), double(height()));
}

double CommonCircleLoading::turns() const
{
    return _rotation->value();
}

double CommonCircleLoading::points() const
{
    return circleLoadingPoints(_points->value());
}

QSize CommonCircleLoading::sizeHint() const
{
    // No bounds are passed, so without a size this comes to 32 by 32.
    const int side = int(std::lround(circleLoadingExtent(_size, std::nullopt, std::nullopt)));
    return {side, side};
}

int CommonCircleLoading::heightForWidth(int width) const
{
    return int(std::lround(circleLoadingExtent(_size, double(width), std::nullopt)));
}

void CommonCircleLoading::showEvent(QShowEvent *)
{
    // A full turn looks the same as none, so the rotation can start over without a jump; the point
    // count has to run back down instead.
    _rotation->repeat();
    _points->repeat(true);
}

void CommonCircleLoading::hideEvent(QHideEvent *)
{
    // Nothing spins unseen.
    _rotation->stop();
    _points->stop();
}

void CommonCircleLoading::paintEvent(QPaintEvent *)
{
    const double side = extent();
    // Centres the square: unsized at 100 by 40, the side is 40 and the box starts at x 30, y 0.
    const QRectF box(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    painter.rotate(turns() * 360);
    painter.translate(-box.center());
    const StarShape star{.points = points(),
                         .innerRadiusRatio = 0.8,
                         .pointRounding = 0.5,
                         .valleyRounding = 0.1,
                         .rotation = 0,
                         .squash = 0.5};
    painter.fillPath(starPath(star, box), tokens().colors.primary);
}

} // namespace marigold
