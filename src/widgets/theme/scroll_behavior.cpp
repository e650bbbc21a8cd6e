/*
 * Gives scroll areas their drag scrolling and their own scroll bar. The apply functions put one
 * event filter on the viewport, which turns left-button drags into changes of the area's bar
 * values, and then choose which bars show. CommonScrollBar paints and drags its thumb from the
 * geometry of thumbSpan, and _valueAt turns a thumb position back into a value. The value and
 * range kept by the scroll bars are the shared state, so a hidden bar still does its part in
 * scrolling.
 */
#include "widgets/theme/scroll_behavior.h"

#include "widgets/theme/theme_scope.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace marigold {

namespace {
constexpr double kMinThumbLength = 18;

double along(const QScrollBar &bar)
{
    return bar.orientation() == Qt::Vertical ? bar.height() : bar.width();
}

// Moves the content with a drag of the mouse, trackpad or pen (touch arrives
// as mouse events too) as a finger would move it. It sees the presses that
// reach the viewport: on empty space and on content that takes no clicks.
class DragToScroll final : public QObject {
public:
    // The area is the filter's parent, so the filter is destroyed along with it.
    explicit DragToScroll(QAbstractScrollArea *area) : QObject(area), _area(area) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            // The press is only noted and passed on, so the viewport still handles it as a normal
            // press.
            _pressAt = mouse->globalPosition();
            _lastAt = _pressAt;
            _dragging = false;
            _pressed = true;
            return false;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Needs both a press seen here and the button still held, so plain hovering does not
            // scroll, nor does a move after a release that went elsewhere.
            if (!_pressed || !(mouse->buttons() & Qt::LeftButton))
                return false;
            const QPointF at = mouse->globalPosition();
            // The distance counts only until the drag has begun; after that, moving back near the
            // press point still scrolls.
            if (!_dragging && (at - _pressAt).manhattanLength() < QApplication::startDragDistance())
                return false;
            _dragging = true;
            // _lastAt still holds the press point on the first step, so the distance used up by
            // the threshold is scrolled too.
            const QPointF delta = at - _lastAt;
            _lastAt = at;
            // Subtracting makes the content follow the pointer: 12 pixels down lowers the value by
            // 12. The bar itself keeps the value within its range.
            auto scrollBy = [](QScrollBar *bar, double by) { bar->setValue(bar->value() - int(std::lround(by))); };
            // The bars are asked for on every move, so one put in after the filter was installed
            // is found as well.
            scrollBy(_area->verticalScrollBar(), delta.y());
            scrollBy(_area->horizontalScrollBar(), delta.x());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            // Read before the flags are cleared, as the return value depends on it.
            const bool dragged = _dragging;
            _pressed = _dragging = false;
            return dragged; // a drag is not a click
        }
        default:
            return false;
        }
    }

private:
    QAbstractScrollArea *_area;
    QPointF _pressAt;
    QPointF _lastAt;
    bool _pressed = false;
    bool _dragging = false;
};

void grabDrag(QAbstractScrollArea *area)
{
    // The mark on the viewport keeps a second apply on the same area from installing another
    // filter.
    if (area->viewport()->property("marigoldDragToScroll").toBool())
        return;
    area->viewport()->setProperty("marigoldDragToScroll", true);
    area->viewport()->installEventFilter(new DragToScroll(area));
}
} // namespace

ThumbSpan thumbSpan(double length, int minimum, int maximum, int pageStep, int value)
{
    // Subtracted as doubles, so extreme int limits cannot overflow.
    const double range = double(maximum) - minimum;
    // With nothing to scroll the thumb fills the bar; a negative length becomes 0.
    if (length <= 0 || range <= 0)
        return {0, std::max(0.0, length)};
    // The range plus one page is the whole content. For a bar of 200, range 0 to 300, page 100 and
    // value 150 the total is 400, the thumb 200 x 100 / 400 = 50, and its start (200 - 50) x 0.5 =
    // 75.
    const double total = range + std::max(0, pageStep);
    // On a bar shorter than 18 the lower bound drops to the bar's length, because std::clamp needs
    // its lower bound not to exceed the upper.
    const double thumb = std::clamp(length * std::max(0, pageStep) / total, std::min(kMinThumbLength, length), length);
    const double position = std::clamp((double(value) - minimum) / range, 0.0, 1.0);
    return {(length - thumb) * position, thumb};
}

bool showsScrollBar(Qt::Orientation orientation, SupportPlatform platform)
{
    // Every platform other than Android counts as a desktop here.
    const bool desktop = platform != SupportPlatform::Android;
    return desktop && orientation == Qt::Vertical;
}

CommonScrollBar::CommonScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent)
{
    // QScrollBar marks itself as painting all its pixels. This one paints only the thumb, so the
    // mark is taken off and Qt refreshes the background behind it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    // The colours are read at paint time, so a repaint is enough to follow a theme change.
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
}

QSize CommonScrollBar::sizeHint() const
{
    // A scroll area shows an "as needed" bar only when its hint is not empty,
    // so the hint has a length too: room for the shortest thumb.
    const int thickness = int(std::ceil(tokens().scrollBar.thickness)) + 2;
    const int length = int(std::ceil(2 * kMinThumbLength));
    return orientation() == Qt::Vertical ? QSize(thickness, length) : QSize(length, thickness);
}

QRectF CommonScrollBar::thumbRect() const
{
    // The thumb keeps one pixel from the right or bottom edge. With a thickness of 6 the hint is 8
    // wide, and the thumb starts at 8 - 6 - 1 = 1.
    const ScrollBarTokens &t = tokens().scrollBar;
    const ThumbSpan span = thumbSpan(along(*this), minimum(), maximum(), pageStep(), value());
    if (orientation() == Qt::Vertical)
        return {width() - t.thickness - 1, span.start, t.thickness, span.length};
    return {span.start, height() - t.thickness - 1, span.length, t.thickness};
}

void CommonScrollBar::paintEvent(QPaintEvent *)
{
    if (maximum() <= minimum())
        return;
    const ScrollBarTokens &t = tokens().scrollBar;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Tests whether an offset is present, not its size: a drag held at the thumb's very start has
    // offset 0 and still counts as active.
    painter.setBrush(_hovered || _dragOffset ? t.thumbActive : t.thumb);
    painter.drawRoundedRect(thumbRect(), t.radius, t.radius);
}

// The inverse of thumbSpan: on a bar of 200 with a thumb of 50 the travel is 150, so a start of 75
// in a range of 0 to 300 gives 150. Starts beyond either end are clamped, and a thumb that fills
// the bar gives the minimum, which avoids a division by zero.
double CommonScrollBar::_valueAt(double thumbStart) const
{
    const ThumbSpan span = thumbSpan(along(*this), minimum(), maximum(), pageStep(), value());
    const double travel = along(*this) - span.length;
    if (travel <= 0)
        return minimum();
    return minimum() + std::clamp(thumbStart / travel, 0.0, 1.0) * (double(maximum()) - minimum());
}

void CommonScrollBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QScrollBar::mousePressEvent(event);
    const QRectF thumb = thumbRect();
    const double pos = orientation() == Qt::Vertical ? event->position().y() : event->position().x();
    const double start = orientation() == Qt::Vertical ? thumb.top() : thumb.left();
    const double length = orientation() == Qt::Vertical ? thumb.height() : thumb.width();
    // A press beside the thumb centres it there, then drags from the middle.
    _dragOffset = pos >= start && pos <= start + length ? pos - start : length / 2;
    setSliderDown(true);
    setValue(int(std::lround(_valueAt(pos - *_dragOffset))));
    update();
    event->accept();
}

void CommonScrollBar::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking also delivers moves with no button down; only a left press on the bar sets
    // the offset.
    if (!_dragOffset)
        return;
    const double pos = orientation() == Qt::Vertical ? event->position().y() : event->position().x();
    setValue(int(std::lround(_valueAt(pos - *_dragOffset))));
    event->accept();
}

void CommonScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_dragOffset)
        return QScrollBar::mouseReleaseEvent(event);
    _dragOffset.reset();
    setSliderDown(false);
    update();
    event->accept();
}

void CommonScrollBar::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QScrollBar::enterEvent(event);
}

void CommonScrollBar::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QScrollBar::leaveEvent(event);
}

void BaseScrollBehavior::apply(QAbstractScrollArea *area, SupportPlatform platform)
{
    grabDrag(area);
    if (showsScrollBar(Qt::Vertical, platform)) {
        // The area deletes its former vertical bar here, so connections made to that bar are lost:
        // apply this before connecting to it.
        area->setVerticalScrollBar(new CommonScrollBar(Qt::Vertical, area));
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    if (!showsScrollBar(Qt::Horizontal, platform))
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void HiddenBarScrollBehavior::apply(QAbstractScrollArea *area)
{
    // The bars are switched off but not removed, so the drag filter can go on moving their values.
    grabDrag(area);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

} // namespace marigold
