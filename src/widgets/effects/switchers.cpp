/*
 * Swaps one child widget for another with a transition. setChild marks the current Entry as
 * leaving and appends or revives an entry for the new child. The entry's controllers then drive
 * _apply, which turns their values into a PaintFrame for the widget. Once a leaving entry has
 * played to its end, _remove deletes its widget and the entry itself. All of this relies on the
 * order of _entries: the current one is last and not leaving. The boxes at the end only choose
 * curves, a mode and a frame function.
 */
#include "widgets/effects/switchers.h"

#include "widgets/effects/animation_controller.h"
#include "widgets/effects/motion.h"
#include "widgets/layout/layout_helpers.h"
#include "widgets/theme/theme_scope.h"

#include <QEvent>

#include <algorithm>

namespace marigold {

namespace {

double clampUnit(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Given to Style as a function and called in _makeEntry, so a changed token reaches the entries
// made after the change.
std::chrono::milliseconds transitionDuration()
{
    return tokens().durations.transition;
}

} // namespace

PaintFrame fadeFrame(double value)
{
    return {.opacity = clampUnit(value)};
}

// Only the opacity is clamped: a back curve can leave the range 0 to 1, and the scale gets that
// value as it is. At 0.5 the opacity is 0.5 and the scale 0.7.
PaintFrame fadeScaleFrame(double value)
{
    return {.opacity = clampUnit(value), .scale = lerp(0.4, 1.0, value)};
}

PaintFrame fadeRotationScaleFrame(double value)
{
    // Turns from 0.8 to 1.0 of a full turn: -72 degrees up to upright.
    return {.opacity = lerp(0.6, 1.0, clampUnit(value)), .scale = std::max(0.0, value), .rotation = -72.0 * (1.0 - value)};
}

PaintFrame fadeThroughFrame(double in, double out)
{
    constexpr double kSplit = 0.35;
    constexpr double kGrowFrom = 0.92;
    const double shown = intervalOf(in, kSplit, 1.0, curves::easeOut());
    const double grown = intervalOf(in, kSplit, 1.0, curves::legacyDecelerate());
    const double gone = intervalOf(out, 0.0, kSplit, curves::easeIn());
    // A settled child has `in` at 1 and `out` at 0, which gives full opacity. The product lets a
    // child that leaves while still coming in fade from the opacity it has.
    return {.opacity = shown * (1.0 - gone), .scale = lerp(kGrowFrom, 1.0, grown)};
}

struct AnimatedSwitcher::Entry {
    Entry(QWidget *w, QVariant k, const Style &style)
        : widget(w)
        , key(std::move(k))
        , kind(w->metaObject()->className())
        , curve(*style.curveIn, *style.curveOut)
    {}

    QPointer<QWidget> widget;
    QVariant key;
    // Kept apart from the widget, so the entry can still be matched after the widget itself has
    // been destroyed.
    QByteArray kind;
    AnimationController *in = nullptr;
    // Stays null in reverse mode, so test it or the mode before use.
    AnimationController *out = nullptr;
    CurvedProgress curve;
    bool leaving = false;
};

AnimatedSwitcher::AnimatedSwitcher(Style style, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , _style(std::move(style))
    , _alignment(alignment)
{}

AnimatedSwitcher::~AnimatedSwitcher()
{
    // Only the entries are freed here; the widgets and controllers have the switcher as parent and
    // go with it.
    qDeleteAll(_entries);
}

void AnimatedSwitcher::setChild(QWidget *child, const QVariant &key)
{
    Entry *current = _entries.isEmpty() || _entries.last()->leaving ? nullptr : _entries.last();
    // The same widget again changes nothing, even under another key: the entry keeps its old one.
    if (current && current->widget == child)
        return;
    if (current && child && current->kind == child->metaObject()->className() && current->key == key) {
        // The same child in a new form: no transition.
        if (QWidget *old = current->widget) {
            old->hide();
            old->deleteLater();
        }
        current->widget = child;
        child->setParent(this);
        _apply(*current);
        child->show();
        _layout();
        updateGeometry();
        return;
    }
    if (current)
        _leave(*current);
    // The old child just plays out. As the last entry is now leaving, child() returns null from
    // here on.
    if (!child) {
        updateGeometry();
        return;
    }
    const QByteArray kind = child->metaObject()->className();
    // The entry that has just been told to leave cannot match, because an equal kind and key
    // returned above. A match comes from an earlier change.
    auto revived = std::find_if(_entries.begin(), _entries.end(),
                                [&](Entry *e) { return e->leaving && e->kind == kind && e->key == key; });
    Entry *entry = nullptr;
    if (revived != _entries.end()) {
        entry = *revived;
        // Moved to the end, because the last entry is the one taken as current.
        _entries.erase(revived);
        _entries.append(entry);
        if (entry->widget != child) {
            if (QWidget *old = entry->widget) {
                old->hide();
                old->deleteLater();
            }
            entry->widget = child;
            child->setParent(this);
        }
        // Cleared before the controller turns round, as the status handlers remove an entry that
        // ends while it is marked leaving.
        entry->leaving = false;
        if (_style.outMode == OutMode::reverse)
            entry->in->forward();
        else
            entry->out->reverse();
    } else {
        entry = _makeEntry(child, key);
        // The size is tested after the append, so a child set once all earlier ones have been
        // removed also appears without a transition.
        _entries.append(entry);
        // The first child is simply there.
        if (_entries.size() == 1)
            entry->in->setValue(1.0);
        else
            entry->in->forward();
    }
    // The frame is set before show(), so the child is not seen for a moment at full size and
    // opacity. For a revived child this also lets the pointer in again.
    _apply(*entry);
    child->show();
    child->raise();
    _layout();
    updateGeometry();
}

QWidget *AnimatedSwitcher::child() const
{
    if (_entries.isEmpty() || _entries.last()->leaving)
        return nullptr;
    return _entries.last()->widget;
}

QList<QWidget *> AnimatedSwitcher::presentChildren() const
{
    QList<QWidget *> out;
    for (const Entry *e : _entries) {
        if (e->widget)
            out.append(e->widget);
    }
    return out;
}

bool AnimatedSwitcher::isAnimating() const
{
    return std::any_of(_entries.begin(), _entries.end(), [](const Entry *e) {
        return e->in->isAnimating() || (e->out && e->out->isAnimating());
    });
}

void AnimatedSwitcher::setAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    _layout();
}

QSize AnimatedSwitcher::sizeHint() const
{
    // Leaving children count too, so the hint shrinks only when _remove drops them. Children of
    // 100x40 and 60x80 give 100x80.
    QSize size(0, 0);
    for (const QWidget *w : presentChildren())
        size = size.expandedTo(effectiveSizeHint(w));
    return size;
}

QSize AnimatedSwitcher::minimumSizeHint() const
{
    QSize size(0, 0);
    for (const QWidget *w : presentChildren())
        size = size.expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
    return size;
}

bool AnimatedSwitcher::event(QEvent *event)
{
    // The switcher has no QLayout, so it must answer a child's changed size hint itself.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        _layout();
    }
    return QWidget::event(event);
}

void AnimatedSwitcher::resizeEvent(QResizeEvent *)
{
    _layout();
}

AnimatedSwitcher::Entry *AnimatedSwitcher::_makeEntry(QWidget *child, const QVariant &key)
{
    auto *entry = new Entry(child, key, _style);
    child->setParent(this);
    const auto duration = _style.duration();
    entry->in = new AnimationController(duration, this);
    connect(entry->in, &AnimationController::statusChanged, this, [this, entry](AnimationStatus status) {
        // Comes before the check, because _remove frees the entry this lambda has captured.
        entry->curve.setStatus(status);
        if (status == AnimationStatus::dismissed && entry->leaving)
            _remove(entry);
    });
    connect(entry->in, &AnimationController::valueChanged, this, [this, entry] { _apply(*entry); });
    if (_style.outMode == OutMode::secondary) {
        entry->out = new AnimationController(duration, this);
        connect(entry->out, &AnimationController::statusChanged, this, [this, entry](AnimationStatus status) {
            if (status == AnimationStatus::completed && entry->leaving)
                _remove(entry);
        });
        connect(entry->out, &AnimationController::valueChanged, this, [this, entry] { _apply(*entry); });
    }
    return entry;
}

void AnimatedSwitcher::_apply(Entry &entry)
{
    if (!entry.widget)
        return;
    // In secondary mode the raw value is passed on, and the frame function does its own easing.
    const double in = _style.outMode == OutMode::reverse ? entry.curve.transform(entry.in->value()) : entry.in->value();
    const double out = entry.out ? entry.out->value() : 0.0;
    paintTransformOf(entry.widget)->setFrame(_style.frame(in, out));
    // Only the current child takes the pointer and the focus.
    entry.widget->setAttribute(Qt::WA_TransparentForMouseEvents, entry.leaving);
}

void AnimatedSwitcher::_leave(Entry &entry)
{
    // Set before the controller starts: without it the handler at the end would leave the entry in
    // place.
    entry.leaving = true;
    if (entry.widget) {
        entry.widget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        if (entry.widget->isAncestorOf(focusWidget()) || entry.widget == focusWidget())
            entry.widget->clearFocus();
    }
    if (_style.outMode == OutMode::reverse)
        entry.in->reverse();
    else
        entry.out->forward();
}

void AnimatedSwitcher::_remove(Entry *entry)
{
    // An entry no longer in the list has been freed, so a second call must stop before touching
    // it.
    if (!_entries.removeOne(entry))
        return;
    if (QWidget *w = entry->widget) {
        w->hide();
        w->deleteLater();
    }
    // The controllers may be the ones calling: let them finish first, deaf.
    for (AnimationController *c : {entry->in, entry->out}) {
        if (c) {
            // The lambdas hold a bare pointer to the entry, so they are cut off before it is
            // deleted below.
            c->disconnect(this);
            c->deleteLater();
        }
    }
    delete entry;
    updateGeometry();
    _layout();
}

void AnimatedSwitcher::_layout()
{
    for (QWidget *w : presentChildren())
        w->setGeometry(alignedChildRect(w, rect(), _alignment, layoutDirection()));
}

FadeBox::FadeBox(QWidget *child, Qt::Alignment alignment, QWidget *parent)
    : AnimatedSwitcher({.duration = transitionDuration,
                        .curveIn = &curves::easeOut(),
                        .curveOut = &curves::easeIn(),
                        .frame = [](double in, double) { return fadeFrame(in); }},
                       alignment, parent)
{
    // There are no entries yet, so a child given here is shown at once, without a fade.
    if (child)
        setChild(child);
}

FadeScaleBox::FadeScaleBox(QWidget *child, Qt::Alignment alignment, QWidget *parent)
    : AnimatedSwitcher({.duration = transitionDuration,
                        .curveIn = &curves::easeInBack(),
                        .curveOut = &curves::easeOutBack(),
                        .frame = [](double in, double) { return fadeScaleFrame(in); }},
                       alignment, parent)
{
    if (child)
        setChild(child);
}

FadeRotationScaleBox::FadeRotationScaleBox(QWidget *child, Qt::Alignment alignment, QWidget *parent)
    : AnimatedSwitcher({.duration = transitionDuration,
                        .curveIn = &curves::easeOutBack(),
                        .curveOut = &curves::easeInBack(),
                        .frame = [](double in, double) { return fadeRotationScaleFrame(in); }},
                       alignment, parent)
{
    if (child)
        setChild(child);
}

// The curves have no effect on the picture, since _apply skips them in secondary mode, but Entry
// dereferences both pointers, so they must be set.
FadeThroughBox::FadeThroughBox(QWidget *child, Qt::Alignment alignment, QWidget *parent)
    : AnimatedSwitcher({.duration = transitionDuration,
                        .curveIn = &curves::linear(),
                        .curveOut = &curves::linear(),
                        .outMode = OutMode::secondary,
                        .frame = &fadeThroughFrame},
                       alignment, parent)
{
    if (child)
        setChild(child);
}

} // namespace marigold
