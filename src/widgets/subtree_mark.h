#pragma once

// A mark is a QObject child of a widget that tells the widgets below it
// something (a position in a group, a radio group's value); a widget finds
// the nearest one above it, itself included.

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

} // namespace marigold
