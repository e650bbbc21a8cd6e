/*
 * Turns pointer and key input into reported keys and animates a thumb between equal segments.
 * _props.groupValue is the caller's choice, while _highlighted is where the thumb goes, and the
 * two may differ during a drag. Mouse events pass through _onDown(), _onUpdate() and then
 * _onEnd(), or _onTapUp() with _onCancel(); these change _highlighted and _pressed, and
 * _refreshSegments() derives each segment's animation from them. Painting works out the thumb's
 * current rectangle in _thumbFor(), which also records it as the start of the next move. Key order
 * and drawn order differ in right-to-left layouts, and _drawnIndex() converts between them.
 */
#include "widgets/menus/tab_bar.h"

#include "widgets/controls/focus_ring.h"
#include "widgets/controls/key_activation.h"
#include "widgets/effects/animation_controller.h"
#include "widgets/effects/spring.h"
#include "widgets/paint/shapes.h"
#include "widgets/theme/theme_scope.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace marigold {

namespace {

constexpr double kThumbRadius = 8;
constexpr double kControlRadius = 9;
constexpr double kPressedScale = 0.95;
constexpr double kPressedOpacity = 0.2;
constexpr double kTabLabelSize = 13;
// A press turns into a drag once it has moved this far sideways.
constexpr double kDragSlop = 2;
// The shadow under the thumb and the label of a disabled segment.
constexpr quint32 kThumbShadow = 0x0A000000;
constexpr quint32 kDisabledLabel = 0x737A7A7A;

// Critically damped: the thumb never overshoots.
const SpringSimulation &thumbSpring()
{
    // With mass 1, critical damping is 2 * sqrt(503.551), about 44.88, which is the third
    // parameter. Change stiffness and damping together. The run goes from 0 to 1, so its value
    // serves directly as an interpolation factor.
    static const SpringSimulation spring({1.0, 503.551, 44.8799}, 0, 1, 0);
    return spring;
}

QFont labelFont(bool highlighted)
{
    QFont font = tokens().text.bodyMedium.font;
    font.setPixelSize(int(std::round(kTabLabelSize * tokens().textScale)));
    font.setWeight(highlighted ? QFont::DemiBold : QFont::Medium);
    return font;
}

QRectF lerpRect(const QRectF &a, const QRectF &b, double t)
{
    // Interpolating opposite corners changes position and size together, so the thumb also adapts
    // when the target has another width.
    return {QPointF(lerp(a.left(), b.left(), t), lerp(a.top(), b.top(), t)),
            QPointF(lerp(a.right(), b.right(), t), lerp(a.bottom(), b.bottom(), t))};
}

} // namespace

// A segment's own motion: it dims while pressed away from the thumb, and
// shrinks while the thumb is dragged from it.
struct CommonTabBar::SegmentMotion {
    // Both controllers are children of the tab bar, which deletes them; this struct only points at
    // them.
    AnimationController *dim;
    AnimationController *press;
    double scaleFrom = 1.0;
    double scaleTo = 1.0;
    bool dimmed = false;

    // Opacity falls from 1 to 0.2 as dim runs from 0 to 1.
    [[nodiscard]] double opacity() const { return lerp(1.0, kPressedOpacity, curveAt(curves::ease(), dim->value())); }
    [[nodiscard]] double scale() const { return lerp(scaleFrom, scaleTo, press->value()); }
};

// _props must stay declared before _highlighted: members are initialised in declaration order, and
// _highlighted reads the value already moved into _props.
CommonTabBar::CommonTabBar(CommonTabBarProps props, QWidget *parent)
    : QWidget(parent)
    , _props(std::move(props))
    , _highlighted(_props.groupValue)
    , _ring(new FocusRing(this))
    , _thumbController(new AnimationController(std::chrono::milliseconds(412), this))
    , _thumbScaleController(new AnimationController(std::chrono::milliseconds(412), this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tab focus only: a click works the control without taking the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    // One motion per child at the same index. _refreshSegments() and paintEvent() index both lists
    // together, so code that changes the children must rebuild _segments too.
    for (qsizetype i = 0; i < _props.children.size(); ++i) {
        auto motion = std::make_shared<SegmentMotion>();
        motion->dim = new AnimationController(std::chrono::milliseconds(470), this);
        // Starting at 1 means finished, so scale() returns scaleTo from the first paint.
        motion->press = new AnimationController(std::chrono::milliseconds(470), this, 1);
        connect(motion->dim, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        connect(motion->press, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        _segments.append(motion);
    }
    connect(_thumbController, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(_thumbScaleController, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

CommonTabBar::~CommonTabBar() = default;

double CommonTabBar::thumbScale() const
{
    return lerp(_scaleFrom, _scaleTo, _thumbScaleController->value());
}

// True from the press on an enabled highlighted segment, before any movement, until _onEnd() or
// _onCancel() clears _startedOnHighlighted.
bool CommonTabBar::_isThumbDragging() const
{
    return _startedOnHighlighted.value_or(false) && !_startedOnDisabled;
}

bool CommonTabBar::_isDisabled(const QVariant &key) const
{
    return _props.disabledChildren.contains(key);
}

int CommonTabBar::_indexOf(const QVariant &key) const
{
    // An invalid key stands for none and matches no segment, not even one whose own key was left
    // unset.
    if (!key.isValid())
        return -1;
    for (qsizetype i = 0; i < _props.children.size(); ++i) {
        if (_props.children[i].key == key)
            return int(i);
    }
    return -1;
}

// The mapping is its own inverse, so it serves both directions: with three segments drawn right to
// left, 0 becomes 2 and 2 becomes 0.
int CommonTabBar::_drawnIndex(int keyIndex) const
{
    return layoutDirection() == Qt::RightToLeft ? int(_props.children.size()) - 1 - keyIndex : keyIndex;
}

QList<QSizeF> CommonTabBar::_labelSizes() const
{
    // Measured at the highlighted weight, so a label never changes its width.
    const QFontMetricsF metrics(labelFont(true));
    QList<QSizeF> sizes;
    for (const TabSegment &segment : _props.children)
        sizes.append(QSizeF(metrics.horizontalAdvance(segment.label), metrics.height()));
    return sizes;
}

SegmentedLayout CommonTabBar::currentLayout() const
{
    // The control fills the width it is given, as under tight constraints.
    return width() > 0 ? segmentedLayout(_labelSizes(), width(), width()) : segmentedLayout(_labelSizes());
}

QSize CommonTabBar::sizeHint() const
{
    // The hint uses the natural layout, whatever the current width; only currentLayout() stretches
    // the segments.
    const SegmentedLayout natural = segmentedLayout(_labelSizes());
    return {int(std::ceil(natural.width())), int(std::ceil(natural.height))};
}

QVariant CommonTabBar::segmentForXPosition(double x) const
{
    if (_props.children.isEmpty())
        return {};
    // The layout answers with a drawn index, which has to be mirrored back before it can index the
    // children.
    const int index = _drawnIndex(currentLayout().closestSegmentIndex(x));
    return _props.children[index].key;
}

QRectF CommonTabBar::segmentRect(const QVariant &key) const
{
    const int index = _indexOf(key);
    return index < 0 ? QRectF() : currentLayout().segmentRect(_drawnIndex(index));
}

// Only reports the key. The thumb moves once the caller answers with setGroupValue().
void CommonTabBar::pressSegment(const QVariant &key)
{
    if (_indexOf(key) >= 0 && !_isDisabled(key))
        _report(key);
}

void CommonTabBar::_announce(const QVariant &key, bool focus)
{
    const int index = _indexOf(key);
    if (index < 0)
        return;
    if (focus) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
        return;
    }
    QAccessible::State changed;
    // The event names which state changed, not its new value, so the same event suits both the
    // segment that lost the selection and the one that gained it.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

void CommonTabBar::setGroupValue(const QVariant &value)
{
    // The new value is stored before the announcements, so a listener that asks for groupValue()
    // in response already sees it.
    const QVariant previous = std::exchange(_props.groupValue, value);
    if (previous != value) {
        _announce(previous, false);
        _announce(value, false);
    }
    // During a thumb drag the value is stored but the thumb stays with the pointer; _onEnd() later
    // compares against the stored value.
    if (_isThumbDragging() || _highlighted == value)
        return;
    // Dropping the tween makes _thumbFor() begin a new one from the last drawn rectangle, with the
    // whole spring run ahead of it.
    _tween.reset();
    _highlighted = value;
    _thumbController->animateWith(thumbSpring());
    _refreshSegments();
    update();
}

void CommonTabBar::_report(const QVariant &key)
{
    if (_props.onValueChanged)
        _props.onValueChanged(key);
}

void CommonTabBar::_onDown(double x)
{
    const QVariant key = segmentForXPosition(x);
    // Both flags must be set before the calls below, because _isThumbDragging() and the segment
    // scales depend on them.
    _startedOnHighlighted = key == _highlighted;
    _startedOnDisabled = _isDisabled(key);
    if (_startedOnDisabled)
        return;
    _onPressedChangedByGesture(key);
    if (_isThumbDragging())
        _playThumbScaleAnimation(false);
}

void CommonTabBar::_onUpdate(QPointF local)
{
    if (_startedOnDisabled)
        return;
    const QVariant key = segmentForXPosition(local.x());
    // Over a disabled segment nothing changes: a dragged thumb stays on the last enabled segment
    // it reached.
    if (_isDisabled(key))
        return;
    if (_isThumbDragging()) {
        _onPressedChangedByGesture(key);
        _onHighlightChangedByGesture(key);
    } else {
        // Straying too far clears the pressed key and ends the dimming; coming back within range
        // presses the segment under the pointer again.
        _onPressedChangedByGesture(hasDraggedTooFar(size(), local) ? QVariant() : key);
    }
}

void CommonTabBar::_onEnd()
{
    if (_isThumbDragging()) {
        _playThumbScaleAnimation(true);
        // Dragging away and back to the chosen segment reports nothing.
        if (_highlighted != _props.groupValue)
            _report(_highlighted);
    } else if (_pressed.isValid()) {
        // A drag that began away from the thumb chooses the segment still pressed at release. The
        // highlight moves first, so the thumb sets off without waiting for the caller.
        _onHighlightChangedByGesture(_pressed);
        if (_highlighted != _props.groupValue)
            _report(_highlighted);
    }
    _onPressedChangedByGesture({});
    // Cleared only after the report, so a setGroupValue() made from inside onValueChanged during a
    // thumb drag still counts as part of the drag.
    _startedOnHighlighted.reset();
    _refreshSegments();
}

void CommonTabBar::_onCancel()
{
    if (_isThumbDragging())
        _playThumbScaleAnimation(true);
    _onPressedChangedByGesture({});
    _startedOnHighlighted.reset();
    _refreshSegments();
}

void CommonTabBar::_onTapUp(double x)
{
    // A tap on the thumb has nothing to choose; _onCancel() then grows the thumb back.
    if (_isThumbDragging())
        return;
    const QVariant key = segmentForXPosition(x);
    _onPressedChangedByGesture({});
    if (key == _props.groupValue)
        return;
    if (!_isDisabled(key))
        _report(key);
}

void CommonTabBar::_onHighlightChangedByGesture(const QVariant &key)
{
    if (key == _highlighted)
        return;
    _highlighted = key;
    _thumbController->animateWith(thumbSpring());
    _tween.reset();
    _refreshSegments();
    update();
}

void CommonTabBar::_onPressedChangedByGesture(const QVariant &key)
{
    if (key == _pressed)
        return;
    _pressed = key;
    _refreshSegments();
    update();
}

void CommonTabBar::_playThumbScaleAnimation(bool expand)
{
    // The present scale must be read before _scaleTo changes, or the thumb would jump. Released
    // halfway through shrinking, it grows from 0.975 instead of 0.95.
    _scaleFrom = thumbScale();
    _scaleTo = expand ? 1.0 : kPressedScale;
    _thumbScaleController->animateWith(thumbSpring());
}

// Compares each segment's wanted state with its current animation target and starts an animation
// only on a difference, so repeated calls don't restart a running one.
void CommonTabBar::_refreshSegments()
{
    for (qsizetype i = 0; i < _props.children.size(); ++i) {
        SegmentMotion &motion = *_segments[i];
        const QVariant &key = _props.children[i].key;
        const bool enabled = !_isDisabled(key);
        const bool pressed = key == _pressed && _pressed.isValid();
        const bool highlighted = key == _highlighted && _highlighted.isValid();
        const bool dimmed = pressed && !highlighted && enabled;
        if (dimmed != motion.dimmed) {
            motion.dimmed = dimmed;
            motion.dim->animateTo(dimmed ? 1 : 0);
        }
        // The label shrinks only while the thumb is held on it, to the same 0.95 as the thumb.
        const double scale = pressed && highlighted && enabled && _isThumbDragging() ? kPressedScale : 1.0;
        if (scale != motion.scaleTo) {
            // The order matters: scale() still needs the old scaleTo to give the value now on
            // screen.
            motion.scaleFrom = motion.scale();
            motion.scaleTo = scale;
            motion.press->animateWith(thumbSpring());
        }
    }
}

// Has side effects: it updates _tween and _lastThumb, so each call counts as a drawn frame. With
// no highlighted segment it forgets the last rectangle, and the next thumb appears at its target
// instead of sliding in.
std::optional<QRectF> CommonTabBar::_thumbFor(const SegmentedLayout &layout)
{
    const int index = _indexOf(_highlighted);
    if (index < 0 || layout.count == 0) {
        _lastThumb.reset();
        return std::nullopt;
    }
    const QRectF target = thumbTarget(layout, _drawnIndex(index));
    const double v = _thumbController->value();
    // At rest the thumb sits right on the target, so a resize or a direction change moves it
    // without animation.
    if (!_thumbController->isAnimating()) {
        _tween.reset();
    } else if (!_tween || _tween->end != target) {
        // A move that is retargeted continues from where the thumb is drawn,
        // in the rest of the run.
        const QRectF begin = _lastThumb ? moveThumbRectInBound(layout, *_lastThumb) : target;
        // A missing tween means a fresh run from 0. An existing one with another end means the
        // layout changed mid-run, so the new tween starts at the present controller value.
        _tween = ThumbTween{begin, target, _tween ? v : 0.0};
    }
    QRectF rect = target;
    if (_tween) {
        const double span = 1.0 - _tween->from;
        // Rescales the rest of the run to 0..1: for a tween begun at 0.4, a value of 0.7 gives
        // (0.7 - 0.4) / 0.6 = 0.5. A tween begun at 1 has no run left and goes straight to its
        // end.
        const double t = span > 0 ? std::clamp((v - _tween->from) / span, 0.0, 1.0) : 1.0;
        rect = lerpRect(_tween->begin, _tween->end, t);
    }
    _lastThumb = rect;
    return rect;
}

void CommonTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip covers everything painted below, including the thumb's shadow and the focus ring.
    painter.setClipPath(roundedSuperellipse(QRectF(rect()), kControlRadius));
    const SegmentedLayout layout = currentLayout();
    const auto count = int(_props.children.size());

    if (const std::optional<QRectF> thumb = _thumbFor(layout)) {
        const int drawn = _drawnIndex(_indexOf(_highlighted));
        // A lone segment is both first and last and counts as leftmost.
        const SegmentLocation location = drawn == 0           ? SegmentLocation::leftmost
                                         : drawn == count - 1 ? SegmentLocation::rightmost
                                                              : SegmentLocation::inbetween;
        const QRectF scaled = scaledThumb(*thumb, thumbScale(), location);
        // The shadow is the thumb's shape grown by half a pixel on each side, with the radius
        // grown to match.
        painter.fillPath(roundedSuperellipse(scaled.adjusted(-0.5, -0.5, 0.5, 0.5), kThumbRadius + 0.5),
                         colorOf(kThumbShadow));
        painter.fillPath(roundedSuperellipse(scaled, kThumbRadius), _props.thumbColor.value_or(tokens().colors.surface));
    }

    for (int i = 0; i < count; ++i) {
        const TabSegment &segment = _props.children[i];
        const SegmentMotion &motion = *_segments[i];
        const bool highlighted = segment.key == _highlighted && _highlighted.isValid();
        const int drawn = _drawnIndex(i);
        const QRectF box = layout.segmentRect(drawn);
        // The press scale keeps the outer edge of an end segment in place.
        const QPointF origin = drawn == 0           ? QPointF(box.left(), box.center().y())
                               : drawn == count - 1 ? QPointF(box.right(), box.center().y())
                                                    : box.center();
        painter.save();
        painter.setOpacity(motion.opacity());
        painter.translate(origin);
        painter.scale(motion.scale(), motion.scale());
        painter.translate(-origin);
        painter.setFont(labelFont(highlighted));
        painter.setPen(_isDisabled(segment.key) ? colorOf(kDisabledLabel) : tokens().colors.onSurface);
        painter.drawText(box, Qt::AlignCenter, segment.label);
        painter.restore();
        // Drawn after restore(), so the ring keeps full opacity and size while the label dims or
        // shrinks.
        if (segment.key == _focused && _focused.isValid())
            _ring->paint(painter, roundedSuperellipse(box, kThumbRadius));
    }
}

QVariant CommonTabBar::_enabledNeighbour(int from, int step) const
{
    const auto count = int(_props.children.size());
    for (int i = 1; i <= count; ++i) {
        // Adding count before the second modulo keeps the index from going negative: from 0 with
        // step -1 and three segments, -1 becomes 2. The loop's last step returns to the starting
        // segment, so a lone enabled segment is its own neighbour, and an invalid key means no
        // segment is enabled.
        const int index = ((from + step * i) % count + count) % count;
        if (!_isDisabled(_props.children[index].key))
            return _props.children[index].key;
    }
    return {};
}

void CommonTabBar::focusInEvent(QFocusEvent *event)
{
    // The keyboard starts on the chosen segment.
    if (_indexOf(_focused) < 0 || _isDisabled(_focused)) {
        const int chosen = _indexOf(_props.groupValue);
        // If the chosen segment is missing or disabled, the first enabled one is taken. With none
        // enabled _focused stays invalid and keyPressEvent() passes keys on to the base class.
        _focused = chosen >= 0 && !_isDisabled(_props.groupValue) ? _props.groupValue : _enabledNeighbour(-1, 1);
    }
    QWidget::focusInEvent(event);
}

void CommonTabBar::keyPressEvent(QKeyEvent *event)
{
    const int current = _indexOf(_focused);
    if (current < 0 || _props.children.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (isActivationKey(*event)) {
        // Activating the chosen segment reports nothing, yet the key is still consumed.
        if (_focused != _props.groupValue)
            _report(_focused);
        return;
    }
    // Left and right go the way the segments are drawn.
    const int forward = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    const auto count = int(_props.children.size());
    QVariant next;
    switch (event->key()) {
    case Qt::Key_Right:
        next = _enabledNeighbour(current, forward);
        break;
    case Qt::Key_Left:
        next = _enabledNeighbour(current, -forward);
        break;
    case Qt::Key_Down:
        next = _enabledNeighbour(current, 1);
        break;
    case Qt::Key_Up:
        next = _enabledNeighbour(current, -1);
        break;
    case Qt::Key_Home:
        next = _enabledNeighbour(-1, 1);
        break;
    case Qt::Key_End:
        // Starting one past the end and stepping back tries the last segment first.
        next = _enabledNeighbour(count, -1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (next.isValid() && next != _focused) {
        _focused = next;
        _announce(_focused, true);
        update();
    }
}

void CommonTabBar::mousePressEvent(QMouseEvent *event)
{
    // A press during a running thumb drag is ignored, so it can't overwrite the drag's starting
    // state.
    if (event->button() != Qt::LeftButton || _isThumbDragging())
        return;
    _down = true;
    _dragging = false;
    _downAt = event->position();
    _onDown(event->position().x());
}

void CommonTabBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!_down)
        return;
    // Only sideways movement counts: exactly 2 px is still a tap. Once dragging, the distance is
    // no longer checked, so returning to the start doesn't turn the gesture back into a tap.
    if (!_dragging && std::abs(event->position().x() - _downAt.x()) <= kDragSlop)
        return;
    _dragging = true;
    _onUpdate(event->position());
}

void CommonTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_down)
        return;
    _down = false;
    if (_dragging) {
        _onEnd();
        return;
    }
    // A tap wins over the drag that never started.
    _onTapUp(event->position().x());
    // Must follow _onTapUp(), which still needs the flags from the press; this call then clears
    // them.
    _onCancel();
}

void CommonTabBar::changeEvent(QEvent *event)
{
    // Segment positions are worked out from the layout direction on each paint, so a repaint is
    // enough to mirror them.
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace marigold
