/*
 * Shows a CommonDialog as a route above the page. The dialog's finished signal pops the route with
 * the result, and showDialogRoute returns the task that the navigator's push gives for it. The
 * layout centres the dialog, while the two paint methods derive barrier, fade and scale from
 * progress().
 */
#include "widgets/frame/dialog_route.h"

#include "widgets/effects/motion.h"
#include "widgets/frame/common_dialog.h"
#include "widgets/frame/navigator.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace marigold {

namespace {

constexpr int kBarrierAlpha = 97;         // 38 %
constexpr double kScaleFrom = 0.8;

} // namespace

DialogRoute::DialogRoute(CommonDialog *dialog, DialogRouteOptions options) : Route(dialog), _options(options)
{
    connect(dialog, &CommonDialog::finished, this, [this](const RouteResult &result) { pop(result); });
}

CommonDialog *DialogRoute::dialog() const
{
    // The cast holds because the constructor accepts only a CommonDialog and hands it to Route as
    // the content.
    return static_cast<CommonDialog *>(content());
}

std::chrono::milliseconds DialogRoute::transitionDuration() const
{
    return tokens().durations.enter;
}

std::chrono::milliseconds DialogRoute::reverseTransitionDuration() const
{
    return tokens().durations.exit;
}

void DialogRoute::layoutContent()
{
    CommonDialog *d = dialog();
    // Must come before sizeHint, which is computed from the view size.
    d->setViewSize(size());
    const QSize hint = d->sizeHint();
    d->setGeometry(QRect((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height()));
}

void DialogRoute::paintBackdrop(QPainter &painter)
{
    const double t = std::clamp(progress(), 0.0, 1.0);
    if (!backdrop().isNull()) {
        painter.setOpacity(t);
        painter.drawImage(rect(), backdrop());
        // Back to full opacity, or the barrier would fade twice: through the painter and through
        // its own alpha.
        painter.setOpacity(1);
    }
    QColor barrier = tokens().colors.scrim;
    barrier.setAlpha(int(std::lround(kBarrierAlpha * t)));
    painter.fillRect(rect(), barrier);
}

void DialogRoute::paintSnapshot(QPainter &painter, const QPixmap &snapshot)
{
    const double p = std::clamp(progress(), 0.0, 1.0);
    // In: fade over the first 30 % while growing from 80 %; out: fade only.
    const double opacity = isReversing() ? p : std::min(1.0, p / 0.3);
    // Only the growth follows the curve; the fade is linear. At p = 0.15 the opacity is 0.5, at
    // 0.3 it is full, and the scale reaches 1 at p = 1.
    const double scale = isReversing() ? 1.0 : kScaleFrom + (1 - kScaleFrom) * curves::fastOutSlowIn().valueForProgress(p);
    const QRectF box = dialog()->geometry();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    // Moving the origin to the centre and back makes the dialog grow around its middle, not from
    // the route's top left corner.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.center());
    painter.drawPixmap(box.topLeft(), snapshot);
    painter.restore();
}

QCoro::Task<RouteResult> showDialogRoute(QWidget *context, CommonDialog *dialog, DialogRouteOptions options)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        // No route takes the dialog over in this case, so it is deleted here and the caller must
        // not use it afterwards. This is a plain function, not a coroutine, so the exception
        // leaves the call itself rather than the awaited task.
        delete dialog;
        throw NoNavigatorError();
    }
    return navigator->push(new DialogRoute(dialog, options));
}

} // namespace marigold
