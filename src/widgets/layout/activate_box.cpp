#include "widgets/layout/activate_box.h"

#include "widgets/layout/host_child.h"

namespace marigold {

ActivateBox::ActivateBox(QWidget *child, bool active, QWidget *parent) : QWidget(parent), _child(child)
{
    hostChild(this, child);
    setActive(active);
}

void ActivateBox::setActive(bool active)
{
    _active = active;
    // The whole subtree is skipped when the pointer looks for a target.
    _child->setAttribute(Qt::WA_TransparentForMouseEvents, !active);
}

} // namespace marigold
