/*
 * Shows built content as a side sheet, a bottom sheet or a full page, chosen by view mode. The
 * show functions find the navigator, run the builder, wrap its widget in a SheetProvider that
 * records the chosen form, and push a route. The two sheet routes place their panel from the
 * route's progress, and the bottom one also lets a drag change that progress. Inside the content,
 * AdaptiveSheetScaffold looks up the provider just before it is first shown and builds the
 * matching bar, so it must be under the provider by then.
 */
#include "widgets/sheets.h"

#include "common/extensions.h"
#include "widgets/buttons.h"
#include "widgets/motion.h"
#include "widgets/host_child.h"
#include "widgets/scaffold.h"
#include "widgets/theme/theme_scope.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace marigold {

namespace {

constexpr int kSheetBarrierAlpha = 138; // 54 %
constexpr double kBottomSheetHeightFactor = 9.0 / 16.0;
constexpr double kHandleWidth = 28;
constexpr double kHandleHeight = 4;
constexpr double kHandleTop = 6;
constexpr double kBottomBarHeight = 48;
constexpr double kBottomBarTitleShrink = 4;
constexpr double kBottomGap = 6;
// A drag that leaves less than this much of the sheet showing closes it.
constexpr double kDragCloseProgress = 0.5;

// The scrim's own alpha is replaced, not multiplied: t of 0.5 gives 69 and t of 1 gives 138.
// Values outside 0 to 1 are clamped, which keeps the alpha valid.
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
    // An ignored press would go on to the parent widget behind the panel, so a press on an empty
    // part of the sheet stops here.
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
        // The shape reaches one radius below the widget, so the rounded bottom corners are clipped
        // away and only the top ones show.
        shape.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
        painter.fillPath(shape, tokens().colors.surfaceContainerLow);
    }
};

class DragHandle : public QWidget {
public:
    DragHandle()
    {
        setFixedSize(int(kHandleWidth), int(kHandleHeight));
        // Presses on the handle go to the widgets beneath it and, if none takes them, up to the
        // panel, where the route's event filter starts the drag.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens().colors.onSurfaceVariant);
        painter.drawRoundedRect(QRectF(rect()), kHandleHeight / 2, kHandleHeight / 2);
    }
};

QWidget *provided(SheetType type, const SheetBuilder &builder, QWidget *context)
{
    // The builder runs before the provider exists, so a lookup made inside the builder does not
    // find this one. Code that needs the form has to wait until the widget is in the tree.
    return new SheetProvider(type, builder(context));
}

} // namespace

SheetProvider::SheetProvider(SheetType type, QWidget *child, QWidget *parent) : QWidget(parent), _type(type)
{
    hostChild(this, child);
}

std::optional<SheetType> SheetProvider::of(const QWidget *widget)
{
    // The search starts at the widget itself and the nearest provider wins, so a sheet opened
    // inside another form reports its own.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *provider = qobject_cast<const SheetProvider *>(w))
            return provider->type();
    }
    return std::nullopt;
}

QRectF sideSheetRect(QSizeF area, double maxWidth, double progress)
{
    const double width = std::clamp(maxWidth, 0.0, area.width());
    // The width stays fixed and only x moves, so the panel slides in from the right without being
    // squeezed. In an area 1000 wide with a sheet of 400, x is 1000 at progress 0, 800 at 0.5 and
    // 600 at 1.
    return {area.width() - width * progress, 0, width, area.height()};
}

QRectF bottomSheetRect(QSizeF area, double contentHeight, bool isScrollControlled, double progress)
{
    const double width = std::min(area.width(), kBottomSheetMaxWidth);
    // In an area 800 high the limit is 450, or the full 800 when scroll controlled. Content of 600
    // is then cut to 450, with its top at 575 at progress 0.5 and at 350 when fully open.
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
    // toAlignedRect() rounds outwards, so a fractional position still covers the whole sheet.
    content()->setGeometry(sideSheetRect(size(), _maxWidth, p).toAlignedRect());
}

void ModalSideSheetRoute::paintBackdrop(QPainter &painter)
{
    const double t = curves::ease().valueForProgress(std::clamp(progress(), 0.0, 1.0));
    // The backdrop image fades in with the same eased value as the barrier. The opacity has to
    // return to 1 before the barrier is filled, or the barrier would be faded twice.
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
    // The parameter hides the method of the same name, hence `this->`. The filter belongs on the
    // BottomSheet panel that wraps the content, because presses the content ignores end up there.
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
    // The width is settled first because content that wraps needs it to tell its height. It
    // follows the same cap as bottomSheetRect().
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
    // Once the route is popped, a drag must no longer change the progress of the closing sheet.
    if (watched != content() || isPopped())
        return false;
    // Presses that no part of the content took drag the sheet.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Global coordinates are needed because the panel moves during the drag, which would shift
        // local ones. Starting from the current progress keeps a sheet caught while still opening
        // from jumping.
        _dragFrom = mouse->globalPosition().y();
        _dragProgress = progress();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!_dragFrom || content()->height() <= 0)
            return false;
        // Upward movement counts as 0, so a drag cannot open the sheet beyond where it began. On a
        // sheet 400 high at progress 1, moving down 100 gives 0.75 and moving down 240 gives 0.4.
        const double moved = std::max(0.0, mouse->globalPosition().y() - *_dragFrom);
        setProgressDirectly(std::clamp(_dragProgress - moved / content()->height(), 0.0, 1.0));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // Taking the start point ends the drag, and a release with no drag behind it is left
        // alone. Below 0.5 the sheet closes; at exactly 0.5 it settles back.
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
    // The navigator is checked before the builder runs, so nothing has been built when this
    // throws. This is not a coroutine itself, so the exception comes at the call and not when the
    // task is awaited.
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        throw NoNavigatorError();
    auto *route = new ModalSideSheetRoute(provided(SheetType::sideSheet, builder, context), maxWidth, blur);
    return navigator->push(route);
}

QCoro::Task<RouteResult> showSheet(QWidget *context, const SheetBuilder &builder, ViewMode viewMode, SheetProps props)
{
    // Outside the mobile view the props are not used: the side sheet takes the standard width and
    // asks for blur.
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
    // `forcePage` gives a page in any view mode. The width and blur props matter only for the side
    // sheet below.
    if (viewMode == ViewMode::mobile || props.forcePage) {
        if (!Navigator::of(context))
            throw NoNavigatorError();
        return BaseNavigator::push(context, provided(SheetType::page, builder, context), viewMode);
    }
    return showModalSideSheet(context, builder, props.maxWidth.value_or(kSideSheetMaxWidth), props.blur);
}

AdaptiveSheetScaffold::AdaptiveSheetScaffold(const QString &title, QWidget *body, QWidget *parent)
    : QWidget(parent), _title(title), _body(body)
{
    // The body gets its parent at once, but its place in a layout waits for _build().
    _body->setParent(this);
}

SheetType AdaptiveSheetScaffold::sheetType()
{
    // Asking for the type builds the scaffold if needed. Asked before the scaffold is under its
    // provider, it settles on the page form for good.
    _build();
    return *_type;
}

bool AdaptiveSheetScaffold::event(QEvent *event)
{
    // The form is read once, when the scaffold is first about to be shown
    // (by then it sits under its provider).
    if (event->type() == QEvent::Polish)
        _build();
    return QWidget::event(event);
}

void AdaptiveSheetScaffold::_build()
{
    // A set type doubles as the mark that the layout exists; a second run would add another set of
    // bars.
    if (_type)
        return;
    _type = SheetProvider::of(this).value_or(SheetType::page);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (*_type != SheetType::bottomSheet) {
        // A page relies on the bar's automatic back button, while a side sheet turns that off and
        // puts a close button among the actions.
        const bool page = *_type == SheetType::page;
        QList<QWidget *> actions;
        if (!page) {
            auto *close = new CommonIconButton(CommonIcon::close);
            close->setObjectName(QStringLiteral("closeButton"));
            connect(close, &QAbstractButton::clicked, this, [this] { safeNestedPop(this); });
            _close = close;
            actions.append(close);
        }
        auto *bar = new CommonAppBar({.title = _title, .centerTitle = true, .automaticLeading = page, .actions = actions});
        // The scaffold recognises this bar as a CommonAppBar, so it is tinted when the body
        // scrolls.
        _scaffold = new CommonScaffold(_body, {.appBar = bar}, this);
        column->addWidget(_scaffold);
        return;
    }

    auto *handle = new DragHandle;
    handle->setObjectName(QStringLiteral("dragHandle"));
    column->addSpacing(int(kHandleTop));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *close = new CommonIconButton(CommonIcon::close, IconButtonStyle::filledTonal);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QAbstractButton::clicked, this, [this] { safeNestedPop(this); });
    _close = close;
    TextStyle titleStyle = tokens().text.titleLarge;
    // A title of 22 pixels becomes 18 for the lower bar. The floor of 1 is there because
    // setPixelSize() needs a value above zero.
    titleStyle.font.setPixelSize(std::max(1, titleStyle.font.pixelSize() - int(kBottomBarTitleShrink)));
    // The bar paints no fill, so the panel's tone and rounded corners show through.
    auto *bar = new CommonAppBar({.title = _title,
                                  .centerTitle = true,
                                  .automaticLeading = false,
                                  .actions = {close},
                                  .height = kBottomBarHeight,
                                  .titleStyle = titleStyle,
                                  .transparent = true});
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(4, 0, 4, 0);
    barRow->addWidget(bar);
    column->addLayout(barRow);
    column->addSpacing(int(kBottomGap));
    // The stretch gives the body all the remaining height. The spacing of 6, the handle of 4, the
    // bar of 48 and the gap of 6 place it 64 pixels below the top.
    column->addWidget(_body, 1);
}

} // namespace marigold
