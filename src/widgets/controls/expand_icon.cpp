/*
 * Turns a chevron by rotating the painter, driven by a controller value between 0 and 1.
 * setExpanded flips the flag at once and runs the controller forward or back; each value change
 * repaints, and paintEvent takes its angle from turns().
 */
#include "widgets/controls/expand_icon.h"

#include "widgets/effects/animation_controller.h"
#include "widgets/effects/motion.h"
#include "widgets/paint/icons.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>

namespace marigold {

namespace {
constexpr int kExpandIconSize = 24;
}

CommonExpandIcon::CommonExpandIcon(bool expanded, QWidget *parent)
    : QWidget(parent)
    , _expanded(expanded)
    , _controller(new AnimationController(tokens().durations.toggle, this, expanded ? 1 : 0))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(_controller, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    followThemeChanges(this);
}

void CommonExpandIcon::setExpanded(bool expanded)
{
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    // The duration comes from the theme, so it is read again before each run in case it changed
    // since construction.
    _controller->setDuration(tokens().durations.toggle);
    if (expanded)
        _controller->forward();
    else
        _controller->reverse();
}

double CommonExpandIcon::turns() const
{
    // The eased value is scaled to half a turn: at 1 it gives 0.5, which paintEvent makes 0.5 *
    // 360 = 180 degrees.
    return 0.5 * curveAt(curves::fastOutSlowIn(), _controller->value());
}

bool CommonExpandIcon::isAnimating() const
{
    return _controller->isAnimating();
}

void CommonExpandIcon::setColor(std::optional<QColor> color)
{
    _color = std::move(color);
    update();
}

QSize CommonExpandIcon::sizeHint() const
{
    return {kExpandIconSize, kExpandIconSize};
}

void CommonExpandIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF box = rect();
    // Rotation acts about the painter's origin, so the centre is moved there and back; otherwise
    // the icon would swing about the top-left corner.
    painter.translate(box.center());
    painter.rotate(turns() * 360.0);
    painter.translate(-box.center());
    paintIcon(painter, box, CommonIcon::expandMore, _color.value_or(tokens().colors.onSurfaceVariant));
}

} // namespace marigold
