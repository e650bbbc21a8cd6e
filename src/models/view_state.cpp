#include "models/view_state.h"

namespace marigold {

NavigationState NavigationState::make(PageLabel pageLabel, QList<NavigationItem> items, ViewMode viewMode,
                                      std::optional<QString> locale)
{
    int index = 0;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].label == pageLabel)
            index = int(i);
    return NavigationState{pageLabel, std::move(items), viewMode, std::move(locale), index};
}

} // namespace marigold
