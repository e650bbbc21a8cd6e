#pragma once

// A mark is a QObject child of a widget that tells the widgets below it
// something (a position in a group, a radio group's value); a widget finds
// the nearest one above it, itself included.

#include <QPointer>
#include <QWidget>

namespace marigold {

template<typename Mark>
[[nodiscard]] Mark *nearestMark(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *mark = w->findChild<Mark *>(QString(), Qt::FindDirectChildrenOnly))
            return mark;
    }
    return nullptr;
}

// Points `held` at the nearest mark above `widget` and moves the watch of
// the mark's `signal` (calling `slot` on `widget`) along with it.
template<typename Mark, typename Widget, typename Signal, typename Slot>
Mark *followMark(QPointer<Mark> &held, Widget *widget, Signal signal, Slot slot)
{
    Mark *mark = nearestMark<Mark>(widget);
    if (mark != held) {
        if (held)
            QObject::disconnect(held, nullptr, widget, nullptr);
        held = mark;
        if (mark)
            QObject::connect(mark, signal, widget, slot);
    }
    return mark;
}

} // namespace marigold
