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
        shape.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
        painter.fillPath(shape, tokens().colors.surfaceContainerLow);
    }
};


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

QRectF sideSheetRect(QSizeF area, double maxWidth, double progress)
{
    const double width = std::clamp(maxWidth, 0.0, area.width());
    return {area.width() - width * progress, 0, width, area.height()};
}

QRectF bottomSheetRect(QSizeF area, double contentHeight, bool isScrollControlled, double progress)
{
    const double width = std::min(area.width(), kBottomSheetMaxWidth);
    const double limit = isScrollControlled ? area.height() : area.height() * kBottomSheetHeightFactor;
    const double height = std::clamp(contentHeight, 0.0, limit);
    return {(area.width() - width) / 2, area.height() - height * progress, width, height};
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
        painter.setOpacity(1);
    }
    painter.fillRect(rect(), barrierColor(t));
}

ModalBottomSheetRoute::ModalBottomSheetRoute(QWidget *content, bool isScrollControlled)
    : Route(new BottomSheet(content)), _isScrollControlled(isScrollControlled)
{
    this->content()->installEventFilter(this);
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
    const double p = curves::standardDecelerate().valueForProgress(std::clamp(progress(), 0.0, 1.0));
    panel->setGeometry(bottomSheetRect(size(), wanted, _isScrollControlled, p).toAlignedRect());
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
        _dragProgress = progress();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!_dragFrom || content()->height() <= 0)
            return false;
        const double moved = std::max(0.0, mouse->globalPosition().y() - *_dragFrom);
        setProgressDirectly(std::clamp(_dragProgress - moved / content()->height(), 0.0, 1.0));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!std::exchange(_dragFrom, std::nullopt))
            return false;
        if (progress() < kDragCloseProgress)
            close();
        else
            settleBack();
        return true;
    }
    default:
        return false;
    }
}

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
        if (!Navigator::of(context))
            throw NoNavigatorError();
        return BaseNavigator::push(context, provided(SheetType::page, builder, context), viewMode);
    }
    return showModalSideSheet(context, builder, props.maxWidth.value_or(kSideSheetMaxWidth), props.blur);
}

} // namespace marigold
