/*
 * The two setters store their value and run one shared step that brings the child's visibility,
 * opacity, input and geometry in line. A placeholder really hides the child and takes over both
 * size hints; an invisible child only drops to zero opacity, so its own hints still hold the room.
 */
#include "widgets/layout/hideable.h"

#include "widgets/accessibility/kit_accessible.h"
#include "widgets/effects/paint_transform.h"
#include "widgets/layout/layout_helpers.h"

namespace marigold {

Hideable::Hideable(QWidget *child, QWidget *parent) : QWidget(parent), _child(child)
{
    _child->setParent(this);
    _apply();
}

void Hideable::setPlaceholderSize(std::optional<QSize> size)
{
    if (size == _placeholder)
        return;
    _placeholder = size;
    _apply();
}

void Hideable::setChildVisible(bool visible)
{
    if (visible == _childVisible)
        return;
    _childVisible = visible;
    _apply();
}

QPixmap Hideable::grabChild() const
{
    // The opacity sits in an effect on the child, so the effect is switched off for the grab and
    // then returned to its earlier state, enabled or not.
    PaintTransformEffect *effect = paintTransformOf(_child);
    const bool faded = effect->isEnabled();
    effect->setEnabled(false);
    const QPixmap picture = _child->grab();
    effect->setEnabled(faded);
    return picture;
}

QSize Hideable::sizeHint() const
{
    return _placeholder ? *_placeholder : effectiveSizeHint(_child);
}

QSize Hideable::minimumSizeHint() const
{
    return _placeholder ? *_placeholder : _child->minimumSizeHint();
}

void Hideable::resizeEvent(QResizeEvent *)
{
    _child->setGeometry(rect());
}

void Hideable::_apply()
{
    _child->setVisible(!_placeholder);
    paintTransformOf(_child)->setFrame({.opacity = _childVisible ? 1.0 : 0.0});
    _child->setAttribute(Qt::WA_TransparentForMouseEvents, !_childVisible);
    if (!_childVisible && (_child->isAncestorOf(focusWidget()) || _child == focusWidget()))
        _child->clearFocus();
    _child->setGeometry(rect());
    updateGeometry();
    announceChildrenChanged(this);
}

} // namespace marigold
